// The workbook and the Word report built in workers, so that a large one does
// not hold the page; where no worker can start (or its script fails to load)
// they are built here instead.
import type { TreeAnalysis } from "../document/analysisClient";
import type { Project } from "../document/treeModel";
import { blobToBase64 } from "../drawing/imageExport";
import { arrayBufferToBase64 } from "./base64";
import type { ReportInput } from "./reportAssemble";
import { gatherWorkbookInput, runSliced, transferablesOf, workbookPrelude, type WorkbookInput, type WorkbookPrelude } from "./workbookInput";
import type { WorkbookRequest } from "./workbookWarmUp";

type Answer = { ok: true; b64: string } | { ok: false; error: string };

/** The page's turn between slices of packing the sets, in ms. */
const GATHER_SLICE_MS = 8;

async function buildHere(input: WorkbookInput): Promise<string> {
  const { writeWorkbook } = await import("./workbookWrite");
  return arrayBufferToBase64(writeWorkbook(input));
}

/** The worker's answer to one request, or null when the worker could not start or load. */
function inWorker(
  start: () => Worker | null,
  request: unknown,
  signal?: AbortSignal,
  transfer: Transferable[] = [],
): Promise<Answer | null> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(new DOMException("cancelled", "AbortError"));
      return;
    }
    if (typeof Worker === "undefined") {
      resolve(null);
      return;
    }
    let worker: Worker | null;
    try {
      worker = start();
    } catch {
      worker = null;
    }
    if (!worker) {
      resolve(null);
      return;
    }
    const w = worker;
    w.onmessage = (event: MessageEvent<Answer>) => {
      w.terminate();
      resolve(event.data);
    };
    // The worker's script could not load or run: null, and the page builds it.
    w.onerror = (event) => {
      event.preventDefault();
      w.terminate();
      resolve(null);
    };
    // Closing the dialog stops the build: the worker ends and nothing is written.
    signal?.addEventListener("abort", () => {
      w.terminate();
      reject(new DOMException("cancelled", "AbortError"));
    });
    w.postMessage(request, transfer);
  });
}

const startWorkbookWorker = () => new Worker(new URL("./workbookWorker.ts", import.meta.url), { type: "module" });

/** A workbook export's start, made while its tree is computed: the worker warming up and what the project alone gives. */
export interface WorkbookStart {
  prelude: WorkbookPrelude;
  worker: Worker | null;
  /** The worker's script failed to load meanwhile. */
  failed: boolean;
}

/**
 * Starts a workbook export before its result is in: the worker starts and
 * warms up on made-up sets, and the event list and id table are made.
 */
export function startWorkbook(project: Project): WorkbookStart {
  const start: WorkbookStart = { prelude: workbookPrelude(project), worker: null, failed: false };
  if (typeof Worker === "undefined") return start;
  try {
    const worker = startWorkbookWorker();
    worker.onerror = (event) => {
      event.preventDefault();
      start.failed = true;
    };
    worker.postMessage({ kind: "warm" } satisfies WorkbookRequest);
    start.worker = worker;
  } catch {
    start.failed = true;
  }
  return start;
}

/** Ends a started worker that no build took over (a failed compute, a cancelled save dialog). */
export function dropWorkbookStart(start: WorkbookStart | undefined): void {
  start?.worker?.terminate();
  if (start) start.worker = null;
}

/**
 * The workbook's bytes as standard base64. The worker gets only what the
 * sheets show, the sets as typed arrays it takes over without a copy (so a
 * build here after a worker that failed to load gathers them again).
 */
export async function workbookBase64(project: Project, result: TreeAnalysis, signal?: AbortSignal, started?: WorkbookStart): Promise<string> {
  const prelude = started?.prelude ?? workbookPrelude(project);
  const gather = () => runSliced(gatherWorkbookInput(prelude, result), GATHER_SLICE_MS, signal);
  const input = await gather();
  if (signal?.aborted) throw new DOMException("cancelled", "AbortError");
  const warm = started && !started.failed ? started.worker : null;
  if (started?.failed) dropWorkbookStart(started);
  if (started) started.worker = null;
  const request: WorkbookRequest = { kind: "build", input };
  const answer = await inWorker(() => warm ?? startWorkbookWorker(), request, signal, transferablesOf(input));
  if (answer === null) return buildHere(await gather());
  if (!answer.ok) throw new Error(answer.error);
  return answer.b64;
}

/** The Word report's bytes as standard base64. */
export async function reportBase64(input: ReportInput, signal?: AbortSignal): Promise<string> {
  const answer = await inWorker(() => new Worker(new URL("./reportWorker.ts", import.meta.url), { type: "module" }), input, signal);
  if (answer === null) {
    const { renderReport } = await import("./reportAssemble");
    return blobToBase64(await renderReport(input));
  }
  if (!answer.ok) throw new Error(answer.error);
  return answer.b64;
}
