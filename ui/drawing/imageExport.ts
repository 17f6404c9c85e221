// Rasterising SVG markup to PNG in the web view, and the two thumbnail values
// that every saved project file carries.
import type { Project } from "../document/treeModel";
import { renderTreeSvg } from "./treeSvg";

/** Longest side, in pixels, of any rasterised image. */
export const RASTER_CAP = 16000;
/** Longer side, in pixels, of a project thumbnail. */
const THUMBNAIL_SIDE = 512;

export const CANVAS_CONTEXT_ERROR = "无法获取 canvas 上下文";
export const PNG_ENCODE_ERROR = "PNG 编码失败（图过大）";
export const SVG_LOAD_ERROR = "SVG 载入失败";
const BLOB_READ_ERROR = "读取 Blob 失败";

/**
 * The width and height of the document's root element (the first `<svg`
 * start tag), each 0 when absent or not a plain number.
 */
export function svgSize(svgText: string): { width: number; height: number } {
  const tag = /<svg\b[^>]*>/i.exec(svgText)?.[0] ?? "";
  const attr = (name: string): number => {
    const m = new RegExp(`\\s${name}\\s*=\\s*(?:"([\\d.]+)"|'([\\d.]+)')`).exec(tag);
    const v = m ? Number(m[1] ?? m[2]) : NaN;
    return Number.isFinite(v) ? v : 0;
  };
  return { width: attr("width"), height: attr("height") };
}

export function capScale(width: number, height: number, scale: number, cap = RASTER_CAP): number {
  if (!(width > 0) || !(height > 0)) return scale;
  const longer = Math.max(width, height);
  return longer * scale > cap ? cap / longer : scale;
}

export function thumbnailScale(width: number, height: number): number {
  const longer = Math.max(width, height);
  return Number.isFinite(longer) && longer > 0 ? THUMBNAIL_SIDE / longer : 1;
}

/** Pixel size of the canvas a drawing of this size is rasterised onto. */
export function rasterSize(width: number, height: number, scale: number): { width: number; height: number } {
  const s = capScale(width, height, scale);
  return { width: Math.max(1, Math.round(width * s)), height: Math.max(1, Math.round(height * s)) };
}

/** The markup loaded as an image, the way the rasteriser loads it. */
export function loadSvgImage(svgText: string): Promise<HTMLImageElement> {
  return loadImage("data:image/svg+xml;charset=utf-8," + encodeURIComponent(svgText));
}

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(SVG_LOAD_ERROR));
    img.src = src;
  });
}

/** Rasterises SVG markup to a PNG blob at the given scale, within the size cap. */
export async function svgToPngBlob(svgText: string, scale = 1): Promise<Blob> {
  const { width, height } = svgSize(svgText);
  const px = rasterSize(width, height, scale);
  const img = await loadSvgImage(svgText);
  const canvas = document.createElement("canvas");
  canvas.width = px.width;
  canvas.height = px.height;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error(CANVAS_CONTEXT_ERROR);
  ctx.drawImage(img, 0, 0, px.width, px.height);
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error(PNG_ENCODE_ERROR))), "image/png");
  });
}

/** The blob's bytes as plain base64 text (no data-URL prefix). */
export function blobToBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = typeof reader.result === "string" ? reader.result : "";
      const comma = url.indexOf(",");
      resolve(comma < 0 ? "" : url.slice(comma + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error(BLOB_READ_ERROR));
    reader.readAsDataURL(blob);
  });
}

/** Base64 (standard alphabet, padded) of the text's UTF-8 bytes. */
export function textToBase64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

interface Thumbnail {
  /** Base64 of the SVG markup's UTF-8 bytes (the file's `thumbnailSvg`). */
  svg: string;
  /** Base64 of the PNG (the file's `thumbnail`), or null when it failed or was too slow. */
  png: string | null;
}

interface ThumbnailOptions {
  /** Draw event names inside their circles (the canvas setting). */
  nameInCircle?: boolean;
  /** Rasteriser, replaceable where no canvas exists. */
  rasterise?: (svgText: string, scale: number) => Promise<Blob>;
}

/** The stored canvas setting, read the way the UI store reads it ("1" only means on). */
export function storedNameInCircle(): boolean {
  try {
    return globalThis.localStorage?.getItem("kolve.canvas.nameincircle") === "1";
  } catch {
    return false;
  }
}

let nameInCircleSource: () => boolean = storedNameInCircle;

/** Tells the thumbnail where the current "names in circles" setting lives (the UI store). */
export function setThumbnailNameInCircleSource(source: () => boolean): void {
  nameInCircleSource = source;
}

/**
 * The thumbnail values of a project: the merged drawing as SVG and as a PNG
 * whose longer side is 512 pixels. Null when the drawing cannot be made; the
 * PNG alone is dropped when it fails or takes longer than `timeout` ms.
 */
export async function makeThumbnail(project: Project, timeout = 4000, options: ThumbnailOptions = {}): Promise<Thumbnail | null> {
  let markup: string;
  try {
    const nameInCircle = options.nameInCircle ?? nameInCircleSource();
    markup = renderTreeSvg(project, { scope: "merged", labelMode: "full", margin: 48, nameInCircle });
  } catch {
    return null;
  }
  const rasterise = options.rasterise ?? svgToPngBlob;
  const { width, height } = svgSize(markup);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const png = await Promise.race<string | null>([
    (async () => {
      try {
        return await blobToBase64(await rasterise(markup, thumbnailScale(width, height)));
      } catch {
        return null;
      }
    })(),
    new Promise<null>((resolve) => {
      timer = setTimeout(() => resolve(null), timeout);
    }),
  ]);
  if (timer !== undefined) clearTimeout(timer);
  return { svg: textToBase64(markup), png };
}
