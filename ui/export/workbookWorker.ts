// Builds the workbook off the page's thread: the gathered input in (its
// typed arrays moved, not copied), the file's bytes as standard base64 out
// (or the failure's text).
import { writeWorkbook } from "./workbookWrite";
import { arrayBufferToBase64 } from "./base64";
import type { WorkbookInput } from "./workbookSets";

self.onmessage = (event: MessageEvent<WorkbookInput>) => {
  try {
    const b64 = arrayBufferToBase64(writeWorkbook(event.data));
    self.postMessage({ ok: true, b64 });
  } catch (error) {
    self.postMessage({ ok: false, error: error instanceof Error ? error.message : String(error) });
  }
};
