// The export dialog's choices and what its two buttons run.
import { useEffect, useMemo, useRef, useState } from "react";
import { useDocumentStore } from "../../document/documentStore";
import type { Project, ReportInfo } from "../../document/treeModel";
import { layoutTree } from "../../drawing/treeLayout";
import { renderTreeSvg, type LabelMode, type TreeSvgScope } from "../../drawing/treeSvg";
import { beginForegroundWork } from "../../shell/foregroundWork";
import { useUiStore } from "../../shell/uiStore";
import { aiConclusionAvailable } from "../report/aiConclusion";
import {
  exportGalileo,
  exportReport,
  exportTreeImage,
  exportWorkbook,
  reportTitle,
  startReportAnalyses,
  type ImageFormat,
  type ReportAnalyses,
} from "./exportActions";
import { dropReportWorkers, warmReportWorkers } from "../workers/reportSession";
import { dropWorkbookStart, startWorkbook, type WorkbookStart } from "../workers/workbookBuild";
import { exportErrorText } from "./exportErrors";
import { pngScaleNoteOf } from "./pngScaleNote";
import { enterStep, isExportCancelled, nextFrame, unlessCancelled, type ExportRun } from "../exportProgress";
import { createStepStore } from "./exportStep";

export type ContentKind = "tree" | "table" | "report";

interface ReportFields {
  subject: string;
  boundary: string;
  author: string;
  date: string;
}

/** The line at the dialog's foot: what was written, or why nothing was. */
interface ExportMessage {
  kind: "written" | "problem";
  text: string;
}

const problem = (text: string): ExportMessage => ({ kind: "problem", text });

interface OverwriteQuestion {
  names: string[];
  answer: (yes: boolean) => void;
}

function reportInfoOf(fields: ReportFields): ReportInfo {
  const info: ReportInfo = {};
  for (const key of ["subject", "boundary", "author", "date"] as const) {
    const value = fields[key].trim();
    if (value !== "") info[key] = value;
  }
  return info;
}

export function useExportDialogState(docId: string, project: Project, onClose: () => void) {
  const [kind, setKind] = useState<ContentKind>("tree");
  const [format, setFormat] = useState<ImageFormat>("png");
  const [scale, setScale] = useState(2);
  const [labelMode, setLabelMode] = useState<LabelMode>("full");
  const [perBlock, setPerBlock] = useState(false);
  const [caption, setCaption] = useState("");
  const [fileName, setFileName] = useState(project.meta.name || "未命名");
  const [previewBlock, setPreviewBlock] = useState("main");
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<ExportMessage | null>(null);
  /** The step a workbook or report build is at, while it runs (its own store: see exportStep). */
  const [steps] = useState(createStepStore);
  /** A workbook or report is being built: a step is shown. */
  const [building, setBuilding] = useState(false);
  const setStep = (text: string | null) => {
    steps.set(text);
    setBuilding(text !== null);
  };
  const [fields, setFields] = useState<ReportFields>({
    subject: project.report?.subject ?? "",
    boundary: project.report?.boundary ?? "",
    author: project.report?.author ?? "",
    date: project.report?.date ?? "",
  });
  const [aiWanted, setAiWanted] = useState(false);
  const [aiConfigured] = useState(aiConclusionAvailable);
  const [overwrite, setOverwrite] = useState<OverwriteQuestion | null>(null);

  const blocks = useMemo(() => layoutTree(project, "full", project.layoutMode ?? "standard").blocks, [project]);
  const shownBlock = blocks.some((b) => b.nodeId === previewBlock) ? previewBlock : "main";
  const nameInCircle = useUiStore((u) => u.nameInCircle);
  // Said before exporting: a drawing too large for the chosen PNG scale is reduced.
  const scaleNote = useMemo(() => {
    if (kind !== "tree" || format !== "png") return null;
    const scopes: TreeSvgScope[] = perBlock ? ["main", ...blocks.map((b) => ({ blockId: b.nodeId }))] : ["merged"];
    const cap = caption.trim() === "" ? undefined : caption;
    return pngScaleNoteOf(
      scopes.map((scope) => renderTreeSvg(project, { scope, labelMode, caption: cap, nameInCircle })),
      scale,
    );
  }, [kind, format, perBlock, blocks, project, labelMode, caption, nameInCircle, scale]);

  const confirmOverwrite = (names: string[]) =>
    new Promise<boolean>((resolve) =>
      setOverwrite({
        names,
        answer: (yes) => {
          setOverwrite(null);
          resolve(yes);
        },
      }),
    );

  // Closing the dialog gives up a workbook or report still being built: nothing is written.
  const running = useRef<AbortController | null>(null);
  useEffect(() => () => running.current?.abort(), []);
  // The report's workers load their scripts (and the writer warms up) as soon as the report is chosen, not
  // with the click: loading them took the host's main thread for 0.1–0.4 s, holding the page's frames.
  useEffect(() => {
    if (kind === "report") warmReportWorkers();
  }, [kind]);
  // Workers no report took end with the dialog.
  useEffect(() => () => dropReportWorkers(), []);

  /** Stops the workbook or report being built; the dialog stays open with its choices. */
  function cancelRun() {
    running.current?.abort();
    running.current = null;
    setStep(null);
    setBusy(false);
  }

  async function runMain() {
    running.current?.abort();
    const controller = new AbortController();
    running.current = controller;
    // background warm-ups wait until the export is done
    const endWork = beginForegroundWork();
    const run: ExportRun = {
      signal: controller.signal,
      onStep: (text) => {
        if (!controller.signal.aborted) setStep(text);
      },
    };
    setBusy(true);
    setMessage(null);
    setStep(null);
    let workbook: WorkbookStart | undefined;
    let analyses: ReportAnalyses | undefined;
    try {
      if (kind === "tree") {
        const done = await exportTreeImage(project, {
          format,
          scale,
          labelMode,
          perBlock,
          caption: caption.trim() === "" ? undefined : caption,
          baseName: fileName,
          confirmOverwrite,
        });
        if (done) onClose();
        return;
      }
      const store = useDocumentStore.getState;
      // The report's workers load while the tree is computed (the writer warms up on a made-up
      // report); the figures, the derivation view and the curve wait for the compute: run beside it
      // they made it 50–100 % longer (das9201) and the report no sooner.
      if (kind === "report") warmReportWorkers();
      // The workbook's worker warms up and the project's part of its input is made while the tree is computed.
      if (kind === "table") workbook = startWorkbook(project);
      // Always computed afresh, also when a result is there.
      enterStep(run, "计算事故树");
      await unlessCancelled(store().compute(docId), run);
      const doc = store().docs[docId];
      if (!doc?.result) {
        const errors = doc?.computeError ?? [];
        setMessage(problem("先修正并计算事故树：" + (errors.length > 0 ? errors.join("；") : "计算未通过")));
        return;
      }
      // The document's views draw the new result in a frame of their own before the export goes on.
      await unlessCancelled(nextFrame(), run);
      if (kind === "report") {
        // They need only the project: started now, they run beside each other.
        analyses = startReportAnalyses(project);
        // The report's start is spread over frames: the two requests, the figures' drawing request, the
        // writer's opening and the sets each take a task after a frame of their own.
        await unlessCancelled(nextFrame(), run);
        warmReportWorkers({
          project,
          title: reportTitle(project, reportInfoOf(fields).subject ?? project.meta.name),
          labelMode,
          nameInCircle: useUiStore.getState().nameInCircle,
        });
        await unlessCancelled(nextFrame(), run);
        const info = reportInfoOf(fields);
        store().setReportInfo(docId, info);
        const current = store().docs[docId]?.project ?? doc.project;
        const done = await exportReport(
          current,
          doc.result,
          {
            meta: info,
            title: info.subject ?? current.meta.name,
            labelMode,
            useAi: aiWanted && aiConfigured,
            baseName: fileName,
          },
          run,
          analyses,
        );
        if (done) onClose();
        return;
      }
      if (await exportWorkbook(doc.project, doc.result, fileName, run, workbook)) onClose();
    } catch (error) {
      if (controller.signal.aborted || isExportCancelled(error)) return;
      setMessage(problem("导出失败：" + exportErrorText(error)));
    } finally {
      endWork();
      dropWorkbookStart(workbook);
      // A cancelled run has handed the dialog back already (a newer run may be going).
      if (running.current === controller) {
        running.current = null;
        setStep(null);
        setBusy(false);
      }
    }
  }

  async function runGalileo() {
    setBusy(true);
    setMessage(null);
    try {
      const outcome = await exportGalileo(project);
      if (outcome.status === "refused") setMessage(problem("无法导出 .dft：" + outcome.errors.join("；")));
      else if (outcome.status === "ok") setMessage({ kind: "written", text: "已导出 Galileo .dft" });
    } catch (error) {
      setMessage(problem("导出 .dft 失败：" + exportErrorText(error)));
    } finally {
      setBusy(false);
    }
  }

  return {
    kind,
    setKind,
    format,
    setFormat,
    scale,
    setScale,
    labelMode,
    setLabelMode,
    perBlock,
    setPerBlock,
    caption,
    setCaption,
    scaleNote,
    fileName,
    setFileName,
    previewBlock: shownBlock,
    setPreviewBlock,
    blocks,
    busy,
    steps,
    building,
    cancelRun,
    message,
    fields,
    setFields,
    aiWanted,
    setAiWanted,
    aiConfigured,
    overwrite,
    runMain,
    runGalileo,
  };
}

export type ExportDialogState = ReturnType<typeof useExportDialogState>;
