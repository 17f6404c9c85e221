// Puts the tiles the page painted together on a canvas of its own and
// encodes it as PNG with the web view's encoder (the one the page's canvas
// uses), away from the page's thread.
import { arrayBufferToBase64 } from "../export/base64";
import type { FromPngWorker, ToPngWorker } from "./pngBandProtocol";

const post = (message: FromPngWorker) => self.postMessage(message);
let ctx: OffscreenCanvasRenderingContext2D | null = null;
let canvas: OffscreenCanvas | null = null;

self.onmessage = async (event: MessageEvent<ToPngWorker>) => {
  const message = event.data;
  try {
    if (message.kind === "start") {
      canvas = new OffscreenCanvas(message.width, message.height);
      ctx = canvas.getContext("2d");
      if (!ctx) post({ kind: "failed", code: "context", message: "no 2D context" });
    } else if (message.kind === "tile") {
      ctx?.drawImage(message.bitmap, message.x, message.y);
      message.bitmap.close();
    } else if (canvas && ctx) {
      const blob = await canvas.convertToBlob({ type: "image/png" });
      post({ kind: "done", b64: arrayBufferToBase64(await blob.arrayBuffer()) });
    }
  } catch (error) {
    post({ kind: "failed", code: "encode", message: error instanceof Error ? error.message : String(error) });
  }
};
