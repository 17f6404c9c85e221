// The sequence of each export: what is computed, which file dialog is shown
// with which default name, and which native command writes the file.
import { dialog, invoke, type FileFilter } from "../../platform";
import { dialogFolder, inFolder, startingIn } from "../../document/dialogFolder";
import { useDocumentStore } from "../../document/documentStore";
import { analyzeCurve, analyzeProcess, buildAnalysisRequest, type CurvePoint, type ProcessView, type TreeAnalysis } from "../../document/analysisClient";
import type { Project, ReportInfo } from "../../document/treeModel";
import { hasDynamicGates, hasRateEvents } from "../../document/treeClassify";
import { blobToBase64, svgToPngBlob } from "../../drawing/imageExport";
import { svgToPngBase64 } from "../../drawing/pngBands";
import { layoutTree } from "../../drawing/treeLayout";
import { renderTreeSvg, type LabelMode, type TreeSvgScope } from "../../drawing/treeSvg";
import { useUiStore } from "../../shell/uiStore";
import { requestAiConclusion } from "../report/aiConclusion";
import { curveSvg } from "../figures/curveSvg";
import { sanitizeFileName } from "./fileNames";
import { toGalileoDft } from "../galileo/galileoDft";
import type { ReportFigure } from "../figures/reportFigure";
import { READ_FAULT, readFault } from "../../document/fileErrors";
import { reportFigurePlan } from "../figures/reportFigureSplit";
import { reportTreeSvg } from "../figures/reportTreeSvg";
import { dropWorkbookStart, reportBase64, workbookBase64, type WorkbookStart } from "../workers/workbookBuild";
import { openReportSession, type ReportSession } from "../workers/reportSession";
import { enterStep, nextFrame, stopIfCancelled, unlessCancelled, type ExportRun } from "../exportProgress";
import { writeBase64File } from "./fileWrite";

const FILTERS = {
  svg: { name: "SVG 图", extensions: ["svg"] },
  png: { name: "PNG 图", extensions: ["png"] },
  xlsx: { name: "Excel 工作簿", extensions: ["xlsx"] },
  docx: { name: "Word 文档", extensions: ["docx"] },
  dft: { name: "Galileo DFT", extensions: ["dft"] },
} satisfies Record<string, FileFilter>;

export type ImageFormat = "png" | "svg";

interface TreeImageOptions {
  format: ImageFormat;
  scale: number;
  labelMode: LabelMode;
  perBlock: boolean;
  caption?: string;
  baseName: string;
  /** Asked once, with the names of the files that already exist in the chosen folder. */
  confirmOverwrite?: (existing: string[]) => Promise<boolean>;
}

interface ReportOptions {
  meta: ReportInfo;
  title: string;
  labelMode: LabelMode;
  useAi: boolean;
  baseName: string;
}

type GalileoExport = { status: "ok" } | { status: "cancelled" } | { status: "refused"; errors: string[] };

const writeText = (path: string, contents: string) => invoke<null>("write_file", { path, contents });
const writeBase64 = (path: string, b64: string, signal?: AbortSignal) => writeBase64File(path, b64, signal);

function projectName(project: Project): string {
  return project.meta.name;
}

function layoutOf(project: Project) {
  return layoutTree(project, "full", project.layoutMode ?? "standard");
}

function drawing(project: Project, scope: TreeSvgScope, labelMode: LabelMode, caption?: string): string {
  return renderTreeSvg(project, { scope, labelMode, caption, nameInCircle: useUiStore.getState().nameInCircle });
}

async function imageData(svg: string, format: ImageFormat, scale: number): Promise<{ text: string } | { b64: string }> {
  if (format === "svg") return { text: svg };
  // painted in bands and encoded in a worker: a large drawing at 3× would hold the window for seconds
  return { b64: await svgToPngBase64(svg, scale) };
}

async function writeImage(path: string, data: { text: string } | { b64: string }): Promise<void> {
  if ("text" in data) await writeText(path, data.text);
  else await writeBase64(path, data.b64);
}

/** True when something is already at the path (a file the program could read, a binary file or a folder). */
async function pathTaken(path: string): Promise<boolean> {
  try {
    await invoke("read_file", { path });
    return true;
  } catch (error) {
    // A binary file reads as invalid UTF-8, a large one as too large; a folder or a special file is
    // there too. Anything else (no such file, no permission) is left for the write to report.
    const code = readFault(error)?.code;
    return code === READ_FAULT.notUtf8 || code === READ_FAULT.tooLarge || code === READ_FAULT.folder || code === READ_FAULT.notRegular;
  }
}

/** A save dialog's default path: the file name in the folder of the project worked on. */
function inDialogFolder(name: string): string {
  return inFolder(dialogFolder(useDocumentStore.getState()), name);
}

export async function exportTreeImage(project: Project, options: TreeImageOptions): Promise<boolean> {
  const base = sanitizeFileName(options.baseName.trim() === "" ? projectName(project) : options.baseName);
  const ext = options.format;
  if (!options.perBlock) {
    const path = await dialog.save({ defaultPath: inDialogFolder(`${base}.${ext}`), filters: [FILTERS[ext]] });
    if (!path) return false;
    const svg = drawing(project, "merged", options.labelMode, options.caption);
    await writeImage(path, await imageData(svg, ext, options.scale));
    return true;
  }
  const folder = await dialog.open({ directory: true, multiple: false, ...startingIn(dialogFolder(useDocumentStore.getState())) });
  if (typeof folder !== "string" || folder === "") return false;
  const images: { name: string; scope: TreeSvgScope }[] = [
    { name: `${base}_主图.${ext}`, scope: "main" },
    ...layoutOf(project).blocks.map((b) => ({ name: `${base}_${b.n}.${ext}`, scope: { blockId: b.nodeId } })),
  ];
  const dir = folder.replace(/\/+$/, "");
  const pathOf = (name: string) => `${dir}/${name}`;
  const existing: string[] = [];
  for (const image of images) if (await pathTaken(pathOf(image.name))) existing.push(image.name);
  if (existing.length > 0 && !(await (options.confirmOverwrite ?? (async () => true))(existing))) return false;
  for (const image of images) {
    const svg = drawing(project, image.scope, options.labelMode, options.caption);
    await writeImage(pathOf(image.name), await imageData(svg, ext, options.scale));
  }
  return true;
}

/**
 * The workbook is built while the save dialog is open (it needs no path), and
 * written once both are done; a cancelled dialog ends the build. `started` is
 * the export's worker and prelude, made while the tree was computed.
 */
export async function exportWorkbook(project: Project, result: TreeAnalysis, baseName: string, run?: ExportRun, started?: WorkbookStart): Promise<boolean> {
  const base = sanitizeFileName(baseName.trim() === "" ? projectName(project) : baseName);
  const building = new AbortController();
  const stop = () => building.abort();
  run?.signal?.addEventListener("abort", stop, { once: true });
  try {
    const made = workbookBase64(project, result, building.signal, started);
    made.catch(() => undefined);
    const path = await dialog.save({ defaultPath: inDialogFolder(`${base}_数据表.xlsx`), filters: [FILTERS.xlsx] });
    if (!path) return false;
    enterStep(run, "生成工作簿");
    const b64 = await unlessCancelled(made, run);
    enterStep(run, "写入文件");
    await writeBase64(path, b64, run?.signal);
    return true;
  } finally {
    run?.signal?.removeEventListener("abort", stop);
    // Nothing more is wanted of the build: a worker still at it (or never used) ends.
    building.abort();
    dropWorkbookStart(started);
  }
}

async function reportTreeFigure(project: Project, scope: TreeSvgScope, labelMode: LabelMode, caption: string): Promise<ReportFigure> {
  const { svg, width, height } = reportTreeSvg(project, { scope, labelMode, nameInCircle: useUiStore.getState().nameInCircle });
  return { svg, pngBase64: await blobToBase64(await svgToPngBlob(svg, 1)), width, height, caption };
}

async function reportCurveFigure(points: readonly CurvePoint[], mttf: number | null, caption: string): Promise<ReportFigure | null> {
  const image = curveSvg(points, mttf);
  if (!image) return null;
  return { svg: image.svg, pngBase64: await blobToBase64(await svgToPngBlob(image.svg, 1)), width: 520, height: 300, caption };
}

async function treeFigures(whole: Project, title: string, labelMode: LabelMode, run?: ExportRun): Promise<ReportFigure[]> {
  // A tree too wide for the page is drawn in parts joined by transfer symbols.
  const { project, parts } = reportFigurePlan(whole, title);
  const figures: ReportFigure[] = [];
  // One figure per frame: each is rasterised on the page's canvas.
  for (const [i, part] of parts.entries()) {
    enterStep(run, parts.length > 1 ? `绘制事故树图（${i + 1}/${parts.length}）` : "绘制事故树图");
    await nextFrame();
    figures.push(await reportTreeFigure(project, part.scope, labelMode, part.caption));
  }
  return figures;
}

/** The report's two analyses besides the tree's, asked as the export starts: they need the project, not the result. */
export interface ReportAnalyses {
  process: Promise<ProcessView | null>;
  /** The curve's points, or null when the curve could not be computed. */
  points: Promise<readonly CurvePoint[] | null>;
}

export function startReportAnalyses(project: Project): ReportAnalyses {
  const request = buildAnalysisRequest(project);
  // The report's calculation chapter lists the events and the totals, never the sets themselves.
  const process = analyzeProcess(request, undefined, { withoutCutSets: true }).catch(() => null);
  // With fixed probabilities only and no dynamic gate F(t) means nothing: the report leaves it out and says why.
  const timed = hasRateEvents(project) || hasDynamicGates(project);
  const points = timed ? analyzeCurve(request).catch(() => null) : Promise.resolve(null);
  return { process, points };
}

/** The drawn tree figures, the derivation view and the curve, and the .docx file written from them. */
async function reportBody(
  project: Project,
  result: TreeAnalysis,
  options: ReportOptions,
  title: string,
  run: ExportRun | undefined,
  onSession: (session: ReportSession) => void,
  ahead: ReportAnalyses,
): Promise<string> {
  // The native side computes the derivation view and the curve while the figures are drawn.
  const processing = ahead.process;
  const mttf = result.quantitative?.mttf.kind === "finite" ? result.quantitative.mttf.value : null;
  const curving = ahead.points
    .then(async (points) => {
      if (points === null) return null;
      await nextFrame();
      return reportCurveFigure(points, mttf, "");
    })
    .catch(() => null);
  enterStep(run, "绘制事故树图");
  const opening = openReportSession({
    project,
    result,
    meta: options.meta,
    title,
    labelMode: options.labelMode,
    nameInCircle: useUiStore.getState().nameInCircle,
    onFigure: (i, n) => enterStep(run, n > 1 ? `绘制事故树图（${i + 1}/${n}）` : "绘制事故树图"),
  });
  // A session that opens after a stop is ended at once.
  void opening.then((s) => {
    if (!s) return;
    onSession(s);
    if (run?.signal?.aborted) s.close();
  });
  const session = await unlessCancelled(opening, run);
  // The writer makes the model and the tables as soon as these two are in, beside the figures.
  if (session) void Promise.all([processing, curving]).then(([process, curve]) => session.know(process, curve));
  // Without a worker the figures are drawn and encoded here.
  const figures = session ? [] : await treeFigures(project, title, options.labelMode, run);
  if (session) await unlessCancelled(session.figuresDone, run);
  enterStep(run, "计算推导过程");
  const process: ProcessView | null = await unlessCancelled(processing, run);
  enterStep(run, "计算不可靠度曲线");
  const curve: ReportFigure | null = await unlessCancelled(curving, run);
  let conclusion: string[] | null = null;
  if (options.useAi) {
    enterStep(run, "AI 撰写结论与建议");
    conclusion = await unlessCancelled(
      requestAiConclusion(project, result).catch(() => null),
      run,
    );
  }
  enterStep(run, "撰写报告");
  if (session) {
    session.know(process, curve);
    return unlessCancelled(session.finish(conclusion), run);
  }
  const input = { project, result, meta: options.meta, title, process, figures, curve, conclusion };
  return unlessCancelled(reportBase64(input, run?.signal), run);
}

/** The report's title: the one given, else the project's name, else "事故树". */
export const reportTitle = (project: Project, title: string): string => (title.trim() || project.meta.name.trim() || "事故树").trim();

/** `ahead`: the derivation view and the curve, asked while the tree was computed (else asked now). */
export async function exportReport(project: Project, result: TreeAnalysis, options: ReportOptions, run?: ExportRun, ahead?: ReportAnalyses): Promise<boolean> {
  const title = reportTitle(project, options.title);
  let session: ReportSession | null = null;
  let b64: string;
  try {
    b64 = await reportBody(project, result, options, title, run, (s) => (session = s), ahead ?? startReportAnalyses(project));
  } finally {
    // A stop or a failure ends the worker too.
    (session as ReportSession | null)?.close();
  }
  stopIfCancelled(run);
  const base = sanitizeFileName(options.baseName.trim() === "" ? `${title}_事故树分析报告` : options.baseName);
  const path = await dialog.save({ defaultPath: inDialogFolder(`${base}.docx`), filters: [FILTERS.docx] });
  if (!path) return false;
  enterStep(run, "写入文件");
  await writeBase64(path, b64);
  return true;
}

export async function exportGalileo(project: Project): Promise<GalileoExport> {
  const made = toGalileoDft(project);
  if (!made.ok) return { status: "refused", errors: made.errors };
  const path = await dialog.save({
    defaultPath: inDialogFolder(`${sanitizeFileName(project.meta.name)}.dft`),
    filters: [FILTERS.dft],
  });
  if (!path) return { status: "cancelled" };
  await writeText(path, made.text);
  return { status: "ok" };
}
