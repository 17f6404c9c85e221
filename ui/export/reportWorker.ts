// Builds and writes the Word report off the page's thread: what the page
// gathered in, the .docx file as standard base64 out (or the failure's text).
import { renderReport, type ReportInput } from "./reportAssemble";
import { arrayBufferToBase64 } from "./base64";

self.onmessage = async (event: MessageEvent<ReportInput>) => {
  try {
    const blob = await renderReport(event.data);
    self.postMessage({ ok: true, b64: arrayBufferToBase64(await blob.arrayBuffer()) });
  } catch (error) {
    self.postMessage({ ok: false, error: error instanceof Error ? error.message : String(error) });
  }
};
