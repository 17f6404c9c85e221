// Runs inside the real browser: draws projects, rasterises them with the
// program's own code and compares images pixel by pixel.
import { saveProjectFile, setThumbnailMaker } from "../document/projectFile";
import type { Project } from "../document/treeModel";
import { installMockTransport } from "../platform/mock";
import { blobToBase64, makeThumbnail, svgSize, svgToPngBlob } from "../drawing/imageExport";
import { type TreeSvgOptions, renderTreeSvg } from "../drawing/treeSvg";

export interface PixelComparison {
  width: number;
  height: number;
  refWidth: number;
  refHeight: number;
  /** Pixels whose largest channel difference exceeds the threshold. */
  differing: number;
  total: number;
}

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

export async function compare(actual: string, reference: string, threshold: number): Promise<PixelComparison> {
  const [a, r] = await Promise.all([loadPng(actual), loadPng(reference)]);
  const out: PixelComparison = {
    width: a.naturalWidth,
    height: a.naturalHeight,
    refWidth: r.naturalWidth,
    refHeight: r.naturalHeight,
    differing: 0,
    total: a.naturalWidth * a.naturalHeight,
  };
  if (out.width !== out.refWidth || out.height !== out.refHeight) return out;
  const pa = pixels(a);
  const pr = pixels(r);
  for (let i = 0; i < pa.length; i += 4) {
    const d = Math.max(
      Math.abs(pa[i] - pr[i]),
      Math.abs(pa[i + 1] - pr[i + 1]),
      Math.abs(pa[i + 2] - pr[i + 2]),
      Math.abs(pa[i + 3] - pr[i + 3]),
    );
    if (d > threshold) out.differing += 1;
  }
  return out;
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
