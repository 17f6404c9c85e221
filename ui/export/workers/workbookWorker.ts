// Builds the workbook off the page's thread: the gathered input in (its
// typed arrays moved, not copied), the file's bytes as standard base64 out
// (or the failure's text). Started while the tree is computed, it first
// writes a small made-up workbook that nobody sees: the writer's loops are
// then compiled by the time the real sets arrive.
import { WorkbookWriter, writeWorkbook } from "../workbook/workbookWrite";
import { arrayBufferToBase64 } from "../base64";
import { warmUpInput, type WorkbookRequest } from "./workbookWarmUp";
import { receivedIdSets } from "../workbook/workbookSets";

/** The bytes as base64 through the engine's own reader where there is one (far quicker than in script). */
type SyncReader = new () => { readAsDataURL(blob: Blob): string };
const SyncReader = (self as unknown as { FileReaderSync?: SyncReader }).FileReaderSync;

function base64Of(bytes: Uint8Array): string {
  if (typeof SyncReader === "function") {
    const url = new SyncReader().readAsDataURL(new Blob([bytes as BlobPart]));
    return url.slice(url.indexOf(",") + 1);
  }
  return arrayBufferToBase64(bytes);
}

/** The workbook being written: the cut sets' sheet is written as soon as they arrive. */
let writer: WorkbookWriter | null = null;
let failed: string | null = null;

self.onmessage = (event: MessageEvent<WorkbookRequest>) => {
  const request = event.data;
  if (request.kind === "warm") {
    try {
      for (let round = 0; round < 3; round++) base64Of(writeWorkbook(warmUpInput()));
    } catch {
      // Only the real build's failure counts.
    }
    return;
  }
  try {
    if (request.kind === "cuts") {
      writer = new WorkbookWriter();
      writer.cuts(receivedIdSets(request.cutSets), request.cutProbabilities, request.cutNote);
      return;
    }
    if (!writer) throw new Error("workbook: the rest came before the cut sets");
    const bytes = writer.rest(receivedIdSets(request.pathSets), request.importance, request.events, request.notes);
    writer = null;
    self.postMessage({ ok: true, b64: base64Of(bytes) });
  } catch (error) {
    writer = null;
    failed ??= error instanceof Error ? error.message : String(error);
  }
  // A failure while writing the cut sets is told with the answer to the rest.
  if (failed !== null && request.kind === "rest") {
    self.postMessage({ ok: false, error: failed });
    failed = null;
  }
};
