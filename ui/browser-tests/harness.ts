// Runs inside the real browser: draws projects, rasterises them with the
// program's own code and compares images as drawings (imageCompare).
import { saveProjectFile, setThumbnailMaker } from "../document/projectFile";
import type { Project } from "../document/treeModel";
import { installMockTransport } from "../platform/mock";
import { blobToBase64, makeThumbnail, svgSize, svgToPngBlob } from "../drawing/imageExport";
import { type TreeSvgOptions, renderTreeSvg } from "../drawing/treeSvg";
import { type Rgba, type Tolerance, compareImages, drawingChange } from "./imageCompare";

function loadPng(b64: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error("PNG decode failed"));
    img.src = "data:image/png;base64," + b64;
  });
}

function pixels(img: HTMLImageElement): Uint8ClampedArray {
  const canvas = document.createElement("canvas");
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  const ctx = canvas.getContext("2d")!;
  ctx.drawImage(img, 0, 0);
  return ctx.getImageData(0, 0, canvas.width, canvas.height).data;
}

export function svg(project: Project, options: TreeSvgOptions): string {
  return renderTreeSvg(project, options);
}

export async function png(markup: string, scale: number): Promise<string> {
  return blobToBase64(await svgToPngBlob(markup, scale));
}

export async function pngFailure(markup: string, scale: number): Promise<string> {
  try {
    await svgToPngBlob(markup, scale);
    return "";
  } catch (e) {
    return e instanceof Error ? e.message : String(e);
  }
}

export async function pngSize(b64: string): Promise<{ width: number; height: number }> {
  const img = await loadPng(b64);
  return { width: img.naturalWidth, height: img.naturalHeight };
}

export interface DrawingComparison {
  /** Null when the images count as the same drawing, else what differs. */
  change: string | null;
  differing: number;
  total: number;
  largestPatch: number;
  /** The actual image with the differing pixels in red, when they are a change. */
  diffPng: string | null;
}

function rgbaOf(img: HTMLImageElement): Rgba {
  return { width: img.naturalWidth, height: img.naturalHeight, data: pixels(img) };
}

async function diffImage(actual: Rgba, mask: Uint8Array): Promise<string> {
  const canvas = document.createElement("canvas");
  canvas.width = actual.width;
  canvas.height = actual.height;
  const ctx = canvas.getContext("2d")!;
  const out = ctx.createImageData(actual.width, actual.height);
  for (let i = 0; i < mask.length; i++) {
    const grey = (actual.data[i * 4] + actual.data[i * 4 + 1] + actual.data[i * 4 + 2]) / 3;
    const faded = 255 - (255 - grey) * 0.25 * (actual.data[i * 4 + 3] / 255);
    out.data.set(mask[i] ? [230, 0, 0, 255] : [faded, faded, faded, 255], i * 4);
  }
  ctx.putImageData(out, 0, 0);
  const blob = await new Promise<Blob>((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("PNG encode failed"))), "image/png"));
  return blobToBase64(blob);
}

/** Compares two PNGs as drawings: rasteriser noise passes, a changed drawing does not. */
export async function compare(actual: string, reference: string, tolerance?: Tolerance): Promise<DrawingComparison> {
  const [a, r] = (await Promise.all([loadPng(actual), loadPng(reference)])).map(rgbaOf);
  const diff = compareImages(a, r, tolerance);
  const change = drawingChange(diff);
  return {
    change,
    differing: diff.differing,
    total: a.width * a.height,
    largestPatch: diff.largest?.pixels ?? 0,
    diffPng: change && diff.mask.length > 0 ? await diffImage(a, diff.mask) : null,
  };
}

export async function thumbnail(project: Project): Promise<{ svg: string; png: string | null; size: { width: number; height: number } } | null> {
  const t = await makeThumbnail(project);
  if (!t) return null;
  const markup = new TextDecoder().decode(Uint8Array.from(atob(t.svg), (c) => c.charCodeAt(0)));
  return { svg: t.svg, png: t.png, size: svgSize(markup) };
}

/** Saves the project through the project file writer (to a mock host) and returns the file's members. */
export async function savedFile(project: Project, path: string): Promise<Record<string, unknown>> {
  const host = installMockTransport();
  let written = "";
  host.on("write_file", (args) => {
    written = String(args.contents);
    return null;
  });
  setThumbnailMaker(makeThumbnail);
  try {
    await saveProjectFile(project, path);
  } finally {
    setThumbnailMaker(null);
  }
  return JSON.parse(written) as Record<string, unknown>;
}
