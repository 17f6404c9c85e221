// Rasterising SVG markup to a PNG without holding the page's thread for
// seconds: the drawing is painted onto its canvas in one piece, as ever (a
// painting in bands comes out different where they meet), then copied to a
// worker a band of rows at a time, each band in a task of its own (the page
// draws frames in between), and the worker encodes the PNG with the web
// view's own encoder, which is most of the time. The file is byte for byte
// the one the canvas would encode itself.
import { CANVAS_CONTEXT_ERROR, PNG_ENCODE_ERROR, blobToBase64, loadSvgImage, rasterSize, svgSize, svgToPngBlob } from "./imageExport";
import type { FromPngWorker, ToPngWorker } from "./pngBandProtocol";

/** How long the copy of one band may hold the page's thread, in ms; the band's height follows the copying's pace. */
const BAND_MS = 8;
const FIRST_BAND_ROWS = 64;
const MIN_BAND_ROWS = 8;
const MAX_BAND_ROWS = 2048;

/** Whether this web view offers what the banded road needs. */
function paintsInBands(): boolean {
  return typeof Worker === "function" && typeof OffscreenCanvas === "function" && typeof createImageBitmap === "function";
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** The next band's height: as many rows as fit in BAND_MS at the pace of the last band. */
function nextBandRows(rows: number, ms: number): number {
  const paced = ms > 0 ? Math.floor((rows * BAND_MS) / ms) : rows * 2;
  return Math.max(MIN_BAND_ROWS, Math.min(MAX_BAND_ROWS, paced, rows * 2));
}

function startWorker(): Worker {
  return new Worker(new URL("./pngBandWorker.ts", import.meta.url), { type: "module" });
}

/** The PNG of the markup at the scale (within the size cap) as base64, encoded off the page's thread. */
export async function svgToPngBase64(svgText: string, scale = 1, signal?: AbortSignal): Promise<string> {
  if (!paintsInBands()) return blobToBase64(await svgToPngBlob(svgText, scale));
  const { width, height } = svgSize(svgText);
  const px = rasterSize(width, height, scale);
  const img = await loadSvgImage(svgText);
  const canvas = document.createElement("canvas");
  canvas.width = px.width;
  canvas.height = px.height;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error(CANVAS_CONTEXT_ERROR);
  const worker = startWorker();
  try {
    const answer = new Promise<string>((resolve, reject) => {
      worker.onmessage = (event: MessageEvent<FromPngWorker>) => {
        const m = event.data;
        if (m.kind === "done") resolve(m.b64);
        else reject(new Error(m.code === "context" ? CANVAS_CONTEXT_ERROR : PNG_ENCODE_ERROR));
      };
      worker.onerror = () => reject(new Error(PNG_ENCODE_ERROR));
    });
    // a failure before the end is read there
    answer.catch(() => undefined);
    const send = (message: ToPngWorker, transfer: Transferable[] = []) => worker.postMessage(message, transfer);
    send({ kind: "start", width: px.width, height: px.height });
    ctx.drawImage(img, 0, 0, px.width, px.height);
    let rows = FIRST_BAND_ROWS;
    for (let y = 0; y < px.height;) {
      if (signal?.aborted) throw new DOMException("cancelled", "AbortError");
      const band = Math.min(rows, px.height - y);
      const t0 = performance.now();
      const bitmap = await createImageBitmap(canvas, 0, y, px.width, band);
      send({ kind: "band", y, bitmap }, [bitmap]);
      rows = nextBandRows(band, performance.now() - t0);
      y += band;
      await nextTask();
    }
    send({ kind: "finish" });
    return await answer;
  } finally {
    worker.terminate();
  }
}
