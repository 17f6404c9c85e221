// Rasterising the tree drawing to a PNG without holding the page's thread:
// the image is painted in bands of whole rows, each in tasks of its own (the
// page draws frames in between), from a document of only the drawing's pieces
// that reach into the band, through a clip that holds each of them whole (see
// pngBandPlan), so every band has the pixels of the one-piece painting. Each
// band is handed to a worker, which puts them together and encodes the PNG
// with the web view's own encoder: the file is byte for byte the one the
// canvas of the one-piece painting would encode itself.
import { CANVAS_CONTEXT_ERROR, PNG_ENCODE_ERROR, blobToBase64, loadSvgImage, rasterSize, svgSize, svgToPngBlob } from "./imageExport";
import { type RasterBand, bandRows, planBands } from "./pngBandPlan";
import type { FromPngWorker, ToPngWorker } from "./pngBandProtocol";
import { type MarkupPart, markupParts, partsMarkup } from "./svgPieces";

/** Whether this web view offers what the banded road needs. */
function paintsInBands(): boolean {
  return typeof Worker === "function" && typeof OffscreenCanvas === "function" && typeof createImageBitmap === "function";
}

/** Most a step waits for a frame (a hidden page draws none). */
const FRAME_WAIT_MS = 100;

/** Resolves in a task after the page's next frame, so that the steps of a band are each a frame's work of their own. */
function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    let waiting = true;
    const go = () => {
      if (!waiting) return;
      waiting = false;
      setTimeout(resolve, 0);
    };
    requestAnimationFrame(go);
    setTimeout(go, FRAME_WAIT_MS);
  });
}

function startWorker(): Worker {
  return new Worker(new URL("./pngBandWorker.ts", import.meta.url), { type: "module" });
}

/** The viewBox's top and height when it spans the root's width and height (how the drawing is written); else null. */
function viewRows(svgText: string, width: number, height: number): { top: number; height: number } | null {
  const tag = /<svg\b[^>]*>/i.exec(svgText)?.[0] ?? "";
  const box = /\sviewBox\s*=\s*"([^"]*)"/
    .exec(tag)?.[1]
    .trim()
    .split(/[\s,]+/)
    .map(Number);
  if (!box || box.length !== 4 || !box.every(Number.isFinite) || box[2] !== width || box[3] !== height) return null;
  return { top: box[1], height: box[3] };
}

/** The bands and the markup each is painted from; one band of the whole markup when it cannot be cut. */
function rasterBands(svgText: string, scale: number): { width: number; height: number; bands: { band: RasterBand; markup: () => string }[] } {
  const { width, height } = svgSize(svgText);
  const px = rasterSize(width, height, scale);
  const view = width > 0 && height > 0 ? viewRows(svgText, width, height) : null;
  const parts: MarkupPart[] | null = view ? markupParts(svgText) : null;
  if (!view || !parts) {
    const whole: RasterBand = { y: 0, rows: px.height, from: 0, to: px.height, pieces: [] };
    return { ...px, bands: [{ band: whole, markup: () => svgText }] };
  }
  const bands = planBands(parts, { viewTop: view.top, viewHeight: view.height, rasterHeight: px.height, rows: bandRows(px.width) });
  return {
    ...px,
    bands: bands.map((band) => {
      const held = new Set(band.pieces);
      return { band, markup: () => partsMarkup(parts, (index) => held.has(index)) };
    }),
  };
}

/** The PNG of the markup at the scale (within the size cap) as base64, painted in bands and encoded off the page's thread. */
export async function svgToPngBase64(svgText: string, scale = 1, signal?: AbortSignal): Promise<string> {
  if (!paintsInBands()) return blobToBase64(await svgToPngBlob(svgText, scale));
  const { width, height, bands } = rasterBands(svgText, scale);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  // each band's rows copied out of the whole, as they are: the copy holds no view of the whole
  // canvas (a view of it would make the next band's painting copy all of it first)
  const rowsCanvas = document.createElement("canvas");
  rowsCanvas.width = width;
  const rowsCtx = rowsCanvas.getContext("2d");
  if (!ctx || !rowsCtx) throw new Error(CANVAS_CONTEXT_ERROR);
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
    send({ kind: "start", width, height });
    const cancelled = () => {
      if (signal?.aborted) throw new DOMException("cancelled", "AbortError");
    };
    for (const { band, markup } of bands) {
      cancelled();
      const img = await loadSvgImage(markup());
      await afterNextFrame();
      cancelled();
      // Painted where it lies in the whole image, so that every point lands on the device pixel it
      // lands on in the one-piece painting (a canvas moved by whole rows rounds them differently),
      // within the rows that hold the band's pieces.
      ctx.save();
      ctx.beginPath();
      ctx.rect(0, band.from, width, band.to - band.from);
      ctx.clip();
      ctx.clearRect(0, band.from, width, band.to - band.from);
      ctx.drawImage(img, 0, 0, width, height);
      ctx.restore();
      await afterNextFrame();
      rowsCanvas.height = band.rows;
      rowsCtx.globalCompositeOperation = "copy";
      rowsCtx.imageSmoothingEnabled = false;
      rowsCtx.drawImage(canvas, 0, band.y, width, band.rows, 0, 0, width, band.rows);
      const bitmap = await createImageBitmap(rowsCanvas);
      send({ kind: "band", y: band.y, bitmap }, [bitmap]);
      await afterNextFrame();
    }
    send({ kind: "finish" });
    return await answer;
  } finally {
    worker.terminate();
  }
}
