// A picture of the drawn canvas for a pan or zoom: the live SVG, with a
// margin around the view, painted once into a bitmap, then only copied,
// moved and scaled while the gesture lasts. A web view that paints without
// compositing repaints every node and text of the SVG on every camera step;
// a bitmap costs a copy.
import type { Camera } from "./canvasHelpers";

/** How far the picture reaches past each edge of the view, in views. */
export const SNAPSHOT_MARGIN = 0.5;

export interface Snapshot {
  bitmap: HTMLCanvasElement;
  /** The camera the picture was drawn with. */
  camera: Camera;
  /** The picture's place at that camera, in pixels of the view. */
  x0: number;
  y0: number;
  w: number;
  h: number;
}

/**
 * The markup of a picture of the live drawing `svg` (w × h pixels) with the
 * margin: its own content as it stands (the moving marks taken off, so the
 * nodes keep their shadows), in the page's font, inside a box of its own;
 * of the nodes, those `pictured` keeps (by their layer and key).
 */
export function snapshotMarkup(
  svg: SVGSVGElement,
  w: number,
  h: number,
  font: { family: string; size: string; lineHeight: string; color: string },
  pictured: (layer: string, key: string) => boolean,
): { markup: string; x0: number; y0: number; w: number; h: number } {
  const x0 = -Math.round(SNAPSHOT_MARGIN * w);
  const y0 = -Math.round(SNAPSHOT_MARGIN * h);
  const width = Math.round(w) - 2 * x0;
  const height = Math.round(h) - 2 * y0;
  const clone = svg.cloneNode(true) as SVGSVGElement;
  clone.removeAttribute("data-moving");
  clone.removeAttribute("style");
  clone.setAttribute("width", String(width));
  clone.setAttribute("height", String(height));
  clone.setAttribute("viewBox", `${x0} ${y0} ${width} ${height}`);
  // by its longhands: a web view may give no value for the computed shorthand
  clone.setAttribute(
    "style",
    `font-family: ${font.family}; font-size: ${font.size}; line-height: ${font.lineHeight}; color: ${font.color}; text-rendering: optimizeLegibility`,
  );
  // only the nodes that reach into the picture: the image lays out and paints every element it holds
  for (const el of clone.querySelectorAll<SVGElement>("[data-key][data-layer]")) {
    if (!pictured(el.dataset.layer ?? "", el.dataset.key ?? "")) el.remove();
  }
  // entering nodes are pictured as they end (an image runs no animation of the page's style sheet)
  for (const el of clone.querySelectorAll(".kolve-enter, .kolve-enter-fade, .kolve-node-glow")) el.removeAttribute("class");
  // the serializer names the namespace itself (an xmlns attribute of our own would come out twice)
  return { markup: new XMLSerializer().serializeToString(clone), x0, y0, w: width, h: height };
}

/** Paints the markup into a bitmap of its size at the pixel ratio. */
export async function paintSnapshot(markup: string, w: number, h: number, ratio: number): Promise<HTMLCanvasElement | null> {
  const img = new Image();
  img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(markup);
  try {
    await img.decode();
  } catch {
    return null;
  }
  const bitmap = document.createElement("canvas");
  bitmap.width = Math.max(1, Math.round(w * ratio));
  bitmap.height = Math.max(1, Math.round(h * ratio));
  const ctx = bitmap.getContext("2d");
  if (!ctx) return null;
  ctx.drawImage(img, 0, 0, bitmap.width, bitmap.height);
  return bitmap;
}

/** Where the picture lies in the view at `camera`: the picture's box carried from its camera to this one. */
export function snapshotPlace(snap: Pick<Snapshot, "camera" | "x0" | "y0" | "w" | "h">, camera: Camera): { x: number; y: number; w: number; h: number } {
  const r = camera.k / snap.camera.k;
  return { x: camera.tx + r * (snap.x0 - snap.camera.tx), y: camera.ty + r * (snap.y0 - snap.camera.ty), w: r * snap.w, h: r * snap.h };
}

/** Whether the picture, carried to `camera`, covers the whole view of w × h pixels. */
export function snapshotCovers(snap: Pick<Snapshot, "camera" | "x0" | "y0" | "w" | "h">, camera: Camera, w: number, h: number): boolean {
  const at = snapshotPlace(snap, camera);
  return at.x <= 0 && at.y <= 0 && at.x + at.w >= w && at.y + at.h >= h;
}
