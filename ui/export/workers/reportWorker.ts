// The report's workers (one script, two roles; see reportProtocol): drawing
// the tree figures and painting them as PNG, and writing the Word
// report from the result, the figures and what the page computed meanwhile.
import type { TreeAnalysis } from "../../document/engineTypes";
import { blobToBase64, CANVAS_CONTEXT_ERROR } from "../../drawing/imageExport";
import { newLayoutCache } from "../../drawing/layoutCache";
import { prepareReport, renderReport, writeReport, type PreparedReport, type ReportInput } from "../report/reportAssemble";
import { arrayBufferToBase64 } from "../base64";
import type { ReportFigure } from "../figures/reportFigure";
import { reportFigurePlan } from "../figures/reportFigureSplit";
import { reportTreeSvg } from "../figures/reportTreeSvg";
import type { FigureDrawing, FromWorker, ToWorker } from "./reportProtocol";
import { paintSvg, parseSvg } from "../../drawing/svgPaint";
import { encodePng } from "../../drawing/pngEncode";
import { warmUpReport } from "./reportWarmUp";
import { unpackIdSets } from "../idSets";

const post = (message: FromWorker) => self.postMessage(message);
const encodes = typeof OffscreenCanvas === "function";

/** Whether text painted on an OffscreenCanvas here shows (a worker's canvas may lack fonts). */
function canPaint(): boolean {
  if (!encodes || typeof Path2D !== "function") return false;
  try {
    const canvas = new OffscreenCanvas(24, 24);
    const ctx = canvas.getContext("2d");
    if (!ctx) return false;
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, 24, 24);
    ctx.fillStyle = "#000";
    ctx.font = "20px sans-serif";
    ctx.fillText("X", 2, 20);
    const data = ctx.getImageData(0, 0, 24, 24).data;
    for (let i = 0; i < data.length; i += 4) if (data[i] < 128) return true;
    return false;
  } catch {
    return false;
  }
}

/** A figure's PNG at scale 1, painted here from its SVG. */
function paintedPng(drawing: FigureDrawing): string {
  const width = Math.max(1, Math.round(drawing.width));
  const height = Math.max(1, Math.round(drawing.height));
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error(CANVAS_CONTEXT_ERROR);
  paintSvg(ctx, parseSvg(drawing.svg), width, height);
  return pngBase64(ctx.getImageData(0, 0, width, height));
}

let opened: Extract<ToWorker, { kind: "open" }> | null = null;
let result: TreeAnalysis | null = null;
const figures: ReportFigure[] = [];
let prepared: PreparedReport | null = null;

/** The PNG as base64, encoded here: the engine's encoder gives a Blob, and reading it back waits on the page's thread. */
const pngBase64 = (pixels: ImageData): string => arrayBufferToBase64(encodePng(pixels));

/**
 * Draws the figures: each SVG, and where this worker can paint, its PNG too
 * (else the page rasterises each drawing and sends the pixels back to encode).
 */
function draw(message: Extract<ToWorker, { kind: "draw" }>): void {
  const { project, parts } = reportFigurePlan(message.project, message.title);
  const paints = canPaint();
  post({ kind: "plan", count: parts.length, encodes, paints });
  // Every figure is a part of one layout: it is made for the first and kept for the others.
  const layoutCache = newLayoutCache();
  const share = message.share ?? { of: 1, index: 0 };
  for (const [index, part] of parts.entries()) {
    if (index % share.of !== share.index) continue;
    const drawn = reportTreeSvg(project, { scope: part.scope, labelMode: message.labelMode, nameInCircle: message.nameInCircle, layoutCache });
    const drawing: FigureDrawing = { ...drawn, caption: part.caption };
    post({ kind: "drawing", index, drawing });
    if (paints) post({ kind: "png", index, pngBase64: paintedPng(drawing) });
  }
}

function encode(message: Extract<ToWorker, { kind: "encode" }>): void {
  post({ kind: "png", index: message.index, pngBase64: pngBase64(message.pixels) });
}

function known(message: Extract<ToWorker, { kind: "known" }>): void {
  if (!opened || !result) throw new Error("report session not opened");
  const { project, meta, title } = opened;
  prepared = prepareReport({ project, result, meta, title, process: message.process, curve: message.curve });
}

async function finish(message: Extract<ToWorker, { kind: "finish" }>): Promise<void> {
  if (!prepared) throw new Error("report session not prepared");
  const drawn = Array.from({ length: message.count }, (_, i) => {
    if (!figures[i]) throw new Error(`figure ${i + 1} has no picture`);
    return figures[i];
  });
  const blob = await writeReport(prepared, drawn, message.conclusion);
  // The blob's base64 through the reader: far quicker here than building the text in script.
  post({ kind: "done", ok: true, b64: await blobToBase64(blob) });
}

/** The whole input at once (the page's other road, `reportBase64`): the report in one go. */
async function renderWhole(input: ReportInput): Promise<void> {
  try {
    const blob = await renderReport(input);
    self.postMessage({ ok: true, b64: arrayBufferToBase64(await blob.arrayBuffer()) });
  } catch (error) {
    self.postMessage({ ok: false, error: error instanceof Error ? error.message : String(error) });
  }
}

self.onmessage = async (event: MessageEvent<ToWorker | ReportInput>) => {
  if (!("kind" in event.data)) return renderWhole(event.data);
  const message = event.data;
  try {
    switch (message.kind) {
      case "warm":
        // Only the real report's failure counts.
        for (let round = 0; round < 2; round++) await renderReport(warmUpReport()).catch(() => undefined);
        break;
      case "draw":
        draw(message);
        break;
      case "open":
        opened = message;
        result = { ...message.result, min_cut_sets: [], min_path_sets: [] };
        break;
      case "sets":
        if (result) result[message.list] = unpackIdSets(message.packed);
        break;
      case "encode":
        encode(message);
        break;
      case "picture":
        figures[message.index] = { ...message.drawing, pngBase64: message.pngBase64 };
        break;
      case "known":
        known(message);
        break;
      case "finish":
        await finish(message);
        break;
    }
  } catch (error) {
    post({ kind: "done", ok: false, error: error instanceof Error ? error.message : String(error) });
  }
};
