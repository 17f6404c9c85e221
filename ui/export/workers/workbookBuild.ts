// The workbook and the Word report built in workers, so that a large one does
// not hold the page; where no worker can start (or its script fails to load)
// they are built here instead.
import type { TreeAnalysis } from "../../document/analysisClient";
import type { Project } from "../../document/treeModel";
import { blobToBase64 } from "../../drawing/imageExport";
import { arrayBufferToBase64 } from "../base64";
import type { ReportInput } from "../report/reportAssemble";
import {
  gatherWorkbookInput,
  gatherWorkbookParts,
  runSliced,
  transferablesOf,
  workbookPrelude,
  type WorkbookInput,
  type WorkbookPrelude,
} from "../workbook/workbookInput";
import type { WorkbookRequest } from "./workbookWarmUp";

type Answer = { ok: true; b64: string } | { ok: false; error: string };

/** The page's turn between slices of packing the sets, in ms. */
const GATHER_SLICE_MS = 8;

async function buildHere(input: WorkbookInput): Promise<string> {
  const { writeWorkbook } = await import("../workbook/workbookWrite");
  return arrayBufferToBase64(writeWorkbook(input));
}

const cancelled = () => new DOMException("cancelled", "AbortError");

/** The answer of a started worker, or null when its script could not load or run; a stop ends it and rejects. */
function answerOf(worker: Worker, signal?: AbortSignal): Promise<Answer | null> {
  return new Promise((resolve, reject) => {
    worker.onmessage = (event: MessageEvent<Answer>) => {
      worker.terminate();
      resolve(event.data);
    };
    // The worker's script could not load or run: null, and the page builds it.
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      resolve(null);
    };
    // Closing the dialog stops the build: the worker ends and nothing is written.
    signal?.addEventListener("abort", () => {
      worker.terminate();
      reject(cancelled());
    });
  });
}

/** A new worker, or null where none can start. */
function started(start: () => Worker): Worker | null {
  if (typeof Worker === "undefined") return null;
  try {
    return start();
  } catch {
    return null;
  }
}

/** The worker's answer to one request, or null when the worker could not start or load. */
async function inWorker(start: () => Worker, request: unknown, signal?: AbortSignal): Promise<Answer | null> {
  if (signal?.aborted) throw cancelled();
  const worker = started(start);
  if (!worker) return null;
  const answer = answerOf(worker, signal);
  worker.postMessage(request);
  return answer;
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
 * sheets show, the sets as typed arrays it takes over without a copy, the cut
 * sets as soon as they are packed (it writes their sheet while the path sets
 * are packed here), then the rest. A build here after a worker that failed to
 * load gathers them again.
 */
export async function workbookBase64(project: Project, result: TreeAnalysis, signal?: AbortSignal, start?: WorkbookStart): Promise<string> {
  const prelude = start?.prelude ?? workbookPrelude(project);
  const warm = start && !start.failed ? start.worker : null;
  if (start?.failed) dropWorkbookStart(start);
  if (start) start.worker = null;
  if (signal?.aborted) {
    warm?.terminate();
    throw cancelled();
  }
  const worker = warm ?? started(startWorkbookWorker);
  const gather = () => runSliced(gatherWorkbookInput(prelude, result), GATHER_SLICE_MS, signal);
  if (!worker) return buildHere(await gather());
  const answer = answerOf(worker, signal);
  answer.catch(() => undefined);
  const post = (request: WorkbookRequest, transfer: Transferable[]) => worker.postMessage(request, transfer);
  const rest = await runSliced(
    gatherWorkbookParts(prelude, result, (cuts) => post({ kind: "cuts", ...cuts }, transferablesOf(cuts))),
    GATHER_SLICE_MS,
    signal,
  ).catch((error: unknown) => {
    worker.terminate();
    throw error;
  });
  post({ kind: "rest", ...rest }, transferablesOf(rest));
  const answered = await answer;
  if (answered === null) return buildHere(await gather());
  if (!answered.ok) throw new Error(answered.error);
  return answered.b64;
}

/** The Word report's bytes as standard base64. */
export async function reportBase64(input: ReportInput, signal?: AbortSignal): Promise<string> {
  const answer = await inWorker(() => new Worker(new URL("./reportWorker.ts", import.meta.url), { type: "module" }), input, signal);
  if (answer === null) {
    const { renderReport } = await import("../report/reportAssemble");
    return blobToBase64(await renderReport(input));
  }
  if (!answer.ok) throw new Error(answer.error);
  return answer.b64;
}
