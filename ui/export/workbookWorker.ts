// Builds the workbook off the page's thread: the project and result in, the
// file's bytes as standard base64 out (or the failure's text).
import { buildWorkbook } from "./workbook";
import { arrayBufferToBase64 } from "./base64";

type Request = { project: Parameters<typeof buildWorkbook>[0]; result: Parameters<typeof buildWorkbook>[1] };

self.onmessage = (event: MessageEvent<Request>) => {
  try {
    const b64 = arrayBufferToBase64(buildWorkbook(event.data.project, event.data.result));
    self.postMessage({ ok: true, b64 });
  } catch (error) {
    self.postMessage({ ok: false, error: error instanceof Error ? error.message : String(error) });
  }
};
