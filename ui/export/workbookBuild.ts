// The workbook built in a worker, so that a large one does not hold the page;
// where no worker can start (or it fails to load) it is built here instead.
import type { TreeAnalysis } from "../document/analysisClient";
import type { Project } from "../document/treeModel";
import { arrayBufferToBase64 } from "./base64";

type Answer = { ok: true; b64: string } | { ok: false; error: string };

async function buildHere(project: Project, result: TreeAnalysis): Promise<string> {
  const { buildWorkbook } = await import("./workbook");
  return arrayBufferToBase64(buildWorkbook(project, result));
}

function buildInWorker(project: Project, result: TreeAnalysis): Promise<Answer | null> {
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL("./workbookWorker.ts", import.meta.url), { type: "module" });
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
    worker.postMessage({ project, result });
  });
}

/** The workbook's bytes as standard base64. */
export async function workbookBase64(project: Project, result: TreeAnalysis): Promise<string> {
  const answer = typeof Worker === "undefined" ? null : await buildInWorker(project, result);
  if (answer === null) return buildHere(project, result);
  if (!answer.ok) throw new Error(answer.error);
  return answer.b64;
}
