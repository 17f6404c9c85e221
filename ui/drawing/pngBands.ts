// Rasterising the tree drawing to a PNG without holding the page's thread:
// the image is painted in tiles (bands of whole rows, split into columns where
// they hold many pieces), each step of a tile in a frame of its own, from a
// document of only the drawing's pieces that reach into the tile, through a
// clip that holds each of them whole (see pngBandPlan), so every tile has the
// pixels of the one-piece painting. Each tile is handed to a worker, which puts
// them together and encodes the PNG with the web view's own encoder: the file
// is byte for byte the one the canvas of the one-piece painting would encode.
import { CANVAS_CONTEXT_ERROR, PNG_ENCODE_ERROR, blobToBase64, loadSvgImage, rasterSize, svgSize, svgToPngBlob } from "./imageExport";
import { type RasterTile, bandRows, planTiles } from "./pngBandPlan";
import type { FromPngWorker, ToPngWorker } from "./pngBandProtocol";
import { type MarkupPart, markupParts, partsMarkup } from "./svgPieces";

/** Whether this web view offers what the banded road needs. */
function paintsInBands(): boolean {
  return typeof Worker === "function" && typeof OffscreenCanvas === "function" && typeof createImageBitmap === "function";
}

/** Most a step waits for a frame (a hidden page draws none). */
const FRAME_WAIT_MS = 100;

/** Resolves in a task after the page's next frame, so that the steps of a tile are each a frame's work of their own. */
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

/** The viewBox when it spans the root's width and height (how the drawing is written); else null. */
function viewBoxOf(svgText: string, width: number, height: number): { left: number; top: number; width: number; height: number } | null {
  const tag = /<svg\b[^>]*>/i.exec(svgText)?.[0] ?? "";
  const box = /\sviewBox\s*=\s*"([^"]*)"/
    .exec(tag)?.[1]
    .trim()
    .split(/[\s,]+/)
    .map(Number);
  if (!box || box.length !== 4 || !box.every(Number.isFinite) || box[2] !== width || box[3] !== height) return null;
  return { left: box[0], top: box[1], width, height };
}

/** The tiles and the markup each is painted from; one tile of the whole markup when it cannot be cut. */
function rasterTiles(svgText: string, scale: number): { width: number; height: number; tiles: { tile: RasterTile; markup: () => string }[] } {
  const { width, height } = svgSize(svgText);
  const raster = rasterSize(width, height, scale);
  const view = width > 0 && height > 0 ? viewBoxOf(svgText, width, height) : null;
  const parts: MarkupPart[] | null = view ? markupParts(svgText) : null;
  if (!view || !parts) {
    const all = { columns: { from: 0, to: raster.width }, rows: { from: 0, to: raster.height } };
    return { ...raster, tiles: [{ tile: { ...all, clip: all, pieces: [] }, markup: () => svgText }] };
  }
  const tiles = planTiles(parts, { view, raster, rows: bandRows(raster.width) });
  return {
    ...raster,
    tiles: tiles.map((tile) => {
      const held = new Set(tile.pieces);
      return { tile, markup: () => partsMarkup(parts, (index) => held.has(index)) };
    }),
  };
}

/** The PNG of the markup at the scale (within the size cap) as base64, painted in bands and encoded off the page's thread. */
export async function svgToPngBase64(svgText: string, scale = 1, signal?: AbortSignal): Promise<string> {
  if (!paintsInBands()) return blobToBase64(await svgToPngBlob(svgText, scale));
  const { width, height, tiles } = rasterTiles(svgText, scale);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  // each tile's pixels copied out of the whole, as they are: the copy holds no view of the whole
  // canvas (a view of it would make the next tile's painting copy all of it first)
  const tileCanvas = document.createElement("canvas");
  const tileCtx = tileCanvas.getContext("2d");
  if (!ctx || !tileCtx) throw new Error(CANVAS_CONTEXT_ERROR);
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
    for (const { tile, markup } of tiles) {
      cancelled();
      const img = await loadSvgImage(markup());
      await afterNextFrame();
      cancelled();
      // Painted where it lies in the whole image, so that every point lands on the device pixel it
      // lands on in the one-piece painting (a canvas moved by whole pixels rounds them differently),
      // within a clip that holds the tile's pieces whole.
      const { columns, rows } = tile.clip;
      ctx.save();
      ctx.beginPath();
      ctx.rect(columns.from, rows.from, columns.to - columns.from, rows.to - rows.from);
      ctx.clip();
      ctx.clearRect(columns.from, rows.from, columns.to - columns.from, rows.to - rows.from);
      ctx.drawImage(img, 0, 0, width, height);
      ctx.restore();
      await afterNextFrame();
      const w = tile.columns.to - tile.columns.from;
      const h = tile.rows.to - tile.rows.from;
      // a new size clears the tile's canvas
      tileCanvas.width = w;
      tileCanvas.height = h;
      tileCtx.globalCompositeOperation = "copy";
      tileCtx.imageSmoothingEnabled = false;
      tileCtx.drawImage(canvas, tile.columns.from, tile.rows.from, w, h, 0, 0, w, h);
      const bitmap = await createImageBitmap(tileCanvas);
      send({ kind: "tile", x: tile.columns.from, y: tile.rows.from, bitmap }, [bitmap]);
      await afterNextFrame();
    }
    send({ kind: "finish" });
    return await answer;
  } finally {
    worker.terminate();
  }
}
