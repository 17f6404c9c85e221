// Writes the Word report off the page's thread: the model and figures in,
// the .docx file as standard base64 out (or the failure's text).
import { renderReportBlob } from "./reportDocx";
import { arrayBufferToBase64 } from "./base64";

type Request = { model: Parameters<typeof renderReportBlob>[0]; figures: Parameters<typeof renderReportBlob>[1]; curve: Parameters<typeof renderReportBlob>[2] };

self.onmessage = async (event: MessageEvent<Request>) => {
  try {
    const { model, figures, curve } = event.data;
    const blob = await renderReportBlob(model, figures, curve);
    self.postMessage({ ok: true, b64: arrayBufferToBase64(await blob.arrayBuffer()) });
  } catch (error) {
    self.postMessage({ ok: false, error: error instanceof Error ? error.message : String(error) });
  }
};
