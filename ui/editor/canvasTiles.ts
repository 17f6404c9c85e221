// The grid of tiles that a picture of the drawing is made of. A tile set
// belongs to one zoom and one pixel phase of the camera: its tiles are
// squares of the drawing at that zoom, their edges on whole device pixels of
// the view for every camera that differs from the set's by whole pixels
// (every pan), so that a tile copied to the view lands on the pixels the live
// drawing would have painted.
import type { Camera, SceneBox } from "./canvasHelpers";

/**
 * A tile's size, in pixels of the view: low, so that the tiles wholly drawn
 * reach close to the edge of the part of the drawing that is in the DOM.
 */
export const TILE_W = 256;
export const TILE_H = 128;

/** The zoom and pixel phase a tile set is drawn at. */
export interface TileSet {
  k: number;
  /** The camera's translation modulo one device pixel, in pixels of the view. */
  fx: number;
  fy: number;
  ratio: number;
  key: string;
}

/** How finely the phase is told apart: a 64th of a device pixel cannot be seen. */
const PHASE_STEPS = 64;

function phase(t: number, ratio: number): number {
  const d = t * ratio;
  const f = Math.round((d - Math.floor(d)) * PHASE_STEPS) / PHASE_STEPS;
  return (f >= 1 ? 0 : f) / ratio;
}

/** The tile set of a camera at a device pixel ratio. */
export function tileSetOf(camera: Camera, ratio: number): TileSet {
  const r = Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  const fx = phase(camera.tx, r);
  const fy = phase(camera.ty, r);
  // zooms equal up to rounding (six wheel clicks in and six out) share a set
  const k = Number(camera.k.toPrecision(10));
  return { k, fx, fy, ratio: r, key: `${k}|${fx}|${fy}|${r}` };
}

/** The camera that draws tile (i, j) of the set into a bitmap of TILE_W × TILE_H pixels with the tile's corner at its origin. */
export function tileCamera(set: TileSet, i: number, j: number): Camera {
  return { tx: set.fx - i * TILE_W, ty: set.fy - j * TILE_H, k: set.k };
}

/** The part of the scene tile (i, j) shows. */
export function tileBox(set: TileSet, i: number, j: number): SceneBox {
  const c = tileCamera(set, i, j);
  return { x0: -c.tx / c.k, y0: -c.ty / c.k, x1: (TILE_W - c.tx) / c.k, y1: (TILE_H - c.ty) / c.k };
}

/** The tiles whose squares meet a scene box, as [i, j] pairs. */
export function tilesOver(set: TileSet, box: SceneBox): [number, number][] {
  const i0 = Math.floor((box.x0 * set.k - set.fx) / TILE_W);
  const i1 = Math.ceil((box.x1 * set.k - set.fx) / TILE_W) - 1;
  const j0 = Math.floor((box.y0 * set.k - set.fy) / TILE_H);
  const j1 = Math.ceil((box.y1 * set.k - set.fy) / TILE_H) - 1;
  const out: [number, number][] = [];
  for (let j = j0; j <= j1; j++) for (let i = i0; i <= i1; i++) out.push([i, j]);
  return out;
}

/**
 * Where tile (i, j) lies in the view at `camera`, in pixels of the view. At
 * the set's own zoom its corner is put on a whole device pixel: a pan moves
 * the camera by whole pixels, so this is where the live drawing lies.
 */
export function tilePlace(set: TileSet, i: number, j: number, camera: Camera): { x: number; y: number; w: number; h: number } {
  const c = tileCamera(set, i, j);
  const r = camera.k / set.k;
  const x = camera.tx - r * c.tx;
  const y = camera.ty - r * c.ty;
  if (Math.abs(r - 1) < 1e-9) {
    const snap = (v: number) => Math.round(v * set.ratio) / set.ratio;
    return { x: snap(x), y: snap(y), w: TILE_W, h: TILE_H };
  }
  return { x, y, w: r * TILE_W, h: r * TILE_H };
}

/** Whether two scene boxes meet. */
/** The key of tile (i, j) of a set, as the tile cache and the mosaic hold their tiles by. */
export const tileKey = (i: number, j: number): string => `${i},${j}`;

export function boxesMeet(a: SceneBox, b: SceneBox): boolean {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

/**
 * The tiles of `needed` ordered by how far they lie outside `near` (the
 * view), the nearest first: every tile that meets the view before any of the
 * margin, and the margin in rings around it (by the distance of the tile's
 * centre past the view's edge, in pixels); within the view and on a ring, by
 * the distance from the view's centre. A gesture shows the picture only once
 * the tiles of its whole view are there, so the view's own come first, its
 * corners and sides included.
 */
export function nearestFirst(set: TileSet, needed: [number, number][], near: SceneBox): [number, number][] {
  const x0 = near.x0 * set.k;
  const x1 = near.x1 * set.k;
  const y0 = near.y0 * set.k;
  const y1 = near.y1 * set.k;
  const cx = (x0 + x1) / 2;
  const cy = (y0 + y1) / 2;
  const order = ([i, j]: [number, number]): [number, number] => {
    // the tile's square overlaps the view (a tile that only touches its edge shows nothing of it)
    const b = tileBox(set, i, j);
    const meets = b.x0 < near.x1 && near.x0 < b.x1 && b.y0 < near.y1 && near.y0 < b.y1;
    const x = (i + 0.5) * TILE_W + set.fx;
    const y = (j + 0.5) * TILE_H + set.fy;
    const ox = x < x0 ? x0 - x : x > x1 ? x - x1 : 0;
    const oy = y < y0 ? y0 - y : y > y1 ? y - y1 : 0;
    return [meets ? 0 : ox * ox + oy * oy + 1, (x - cx) ** 2 + (y - cy) ** 2];
  };
  return needed
    .map((t) => ({ t, o: order(t) }))
    .sort((a, b) => a.o[0] - b.o[0] || a.o[1] - b.o[1])
    .map((e) => e.t);
}
