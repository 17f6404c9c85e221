// The workbook and the Word report built in workers, so that a large one does
// not hold the page; where no worker can start (or its script fails to load)
// they are built here instead.
import type { TreeAnalysis } from "../document/analysisClient";
import type { Project } from "../document/treeModel";
import { blobToBase64 } from "../drawing/imageExport";
import { arrayBufferToBase64 } from "./base64";
import type { ReportInput } from "./reportAssemble";
import { transferablesOf, workbookInput } from "./workbookInput";

type Answer = { ok: true; b64: string } | { ok: false; error: string };

async function buildHere(input: ReturnType<typeof workbookInput>): Promise<string> {
  const { writeWorkbook } = await import("./workbookWrite");
  return arrayBufferToBase64(writeWorkbook(input));
}

/** The worker's answer to one request, or null when the worker could not start or load. */
function inWorker(start: () => Worker, request: unknown, signal?: AbortSignal, transfer: Transferable[] = []): Promise<Answer | null> {
  return new Promise((resolve, reject) => {
    if (typeof Worker === "undefined") {
      resolve(null);
      return;
    }
    let worker: Worker;
    try {
      worker = start();
    } catch {
      resolve(null);
      return;
    }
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
      reject(new DOMException("cancelled", "AbortError"));
    });
    worker.postMessage(request, transfer);
  });
}

/**
 * The workbook's bytes as standard base64. The worker gets only what the
 * sheets show, the sets as typed arrays it takes over without a copy (so a
 * build here after a worker that failed to load gathers them again).
 */
export async function workbookBase64(project: Project, result: TreeAnalysis, signal?: AbortSignal): Promise<string> {
  const input = workbookInput(project, result);
  const answer = await inWorker(
    () => new Worker(new URL("./workbookWorker.ts", import.meta.url), { type: "module" }),
    input,
    signal,
    transferablesOf(input),
  );
  if (answer === null) return buildHere(workbookInput(project, result));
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
