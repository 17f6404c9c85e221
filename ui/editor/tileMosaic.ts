// The picture a gesture moves: the tiles of one set around the rested view
// (the view and its margin), copied once into one bitmap while the view
// rests, a few at a time as they are made. A pan or a wheel zoom then moves
// and scales that one element by a CSS transform instead of copying the tiles
// onto a canvas of the view's size in every frame: the web view, painting
// without compositing, then paints one image per frame instead of a copy of
// 40–60 tiles and the paint of the copy.
import type { Camera, SceneBox } from "./canvasHelpers";
import { TILE_H, TILE_W, type TileSet, tileKey, tilePlace, tilesOver } from "./canvasTiles";

/** A block of whole tiles of a set: columns i0..i1, rows j0..j1. */
interface TileRange {
  i0: number;
  j0: number;
  i1: number;
  j1: number;
}

/** What the mosaic copies: a tile's bitmap and where the tile starts in it (as the tile cache keeps them). */
export interface MosaicTile {
  i: number;
  j: number;
  bitmap: CanvasImageSource;
  sx: number;
  stale: boolean;
}

/**
 * The most device pixels a mosaic may hold (64 MB): the view and its margin
 * of a full-HD window at a pixel ratio of 1 hold 5 M; at a ratio of 2 the
 * same window's would hold 20 M, and such a view keeps copying its tiles at
 * every step instead.
 */
export const MOSAIC_MAX_PIXELS = 16_000_000;

/** Whether a mosaic over `range` stays within MOSAIC_MAX_PIXELS. */
export function mosaicFits(set: TileSet, range: TileRange): boolean {
  const cols = range.i1 - range.i0 + 1;
  const rows = range.j1 - range.j0 + 1;
  return cols * TILE_W * rows * TILE_H * set.ratio * set.ratio <= MOSAIC_MAX_PIXELS;
}

/** The tiles that meet a scene box, as one block (null for an empty box). */
export function rangeOver(set: TileSet, box: SceneBox): TileRange | null {
  const tiles = tilesOver(set, box);
  if (tiles.length === 0) return null;
  const [i0, j0] = tiles[0];
  const [i1, j1] = tiles[tiles.length - 1];
  return { i0, j0, i1, j1 };
}

export function sameRange(a: TileRange, b: TileRange): boolean {
  return a.i0 === b.i0 && a.j0 === b.j0 && a.i1 === b.i1 && a.j1 === b.j1;
}

function inRange(r: TileRange, i: number, j: number): boolean {
  return i >= r.i0 && i <= r.i1 && j >= r.j0 && j <= r.j1;
}

/** The part two ranges share, or null. */
export function rangeOverlap(a: TileRange, b: TileRange): TileRange | null {
  const r = { i0: Math.max(a.i0, b.i0), j0: Math.max(a.j0, b.j0), i1: Math.min(a.i1, b.i1), j1: Math.min(a.j1, b.j1) };
  return r.i0 <= r.i1 && r.j0 <= r.j1 ? r : null;
}

/**
 * The CSS transform (origin at the element's top left) that lays a mosaic of
 * `range` over the view at `camera`: its first tile where the live drawing
 * would draw that tile's corner (on a whole device pixel at the set's own
 * zoom, as every tile is), scaled by the camera's zoom over the set's. The
 * element's CSS size is its bitmap's over the pixel ratio.
 */
export function mosaicTransform(set: TileSet, range: TileRange, camera: Camera): string {
  const at = tilePlace(set, range.i0, range.j0, camera);
  const r = at.w / TILE_W;
  return r === 1 ? `translate(${at.x}px, ${at.y}px)` : `translate(${at.x}px, ${at.y}px) scale(${r})`;
}

/**
 * One set's mosaic over a block of tiles. It knows which tile (the very
 * object the cache held) it copied at each place: a place is fresh while the
 * cache still holds that tile and it is not stale.
 */
export class TileMosaic {
  readonly canvas: HTMLCanvasElement;
  private readonly copied = new Map<string, MosaicTile>();

  constructor(
    readonly set: TileSet,
    readonly range: TileRange,
    from: TileMosaic | null = null,
  ) {
    this.canvas = document.createElement("canvas");
    const cols = range.i1 - range.i0 + 1;
    const rows = range.j1 - range.j0 + 1;
    this.canvas.width = Math.round(cols * TILE_W * set.ratio);
    this.canvas.height = Math.round(rows * TILE_H * set.ratio);
    const style = this.canvas.style;
    style.width = `${cols * TILE_W}px`;
    style.height = `${rows * TILE_H}px`;
    style.position = "absolute";
    style.left = "0px";
    style.top = "0px";
    style.transformOrigin = "0 0";
    // the picture of the mosaic the view rested at before: what both hold is carried over in one copy
    const shared = from && from.set === set ? rangeOverlap(from.range, range) : null;
    if (from && shared) {
      const ctx = this.context();
      if (ctx) {
        const [sx, sy] = from.offset(shared.i0, shared.j0);
        const [dx, dy] = this.offset(shared.i0, shared.j0);
        const w = (shared.i1 - shared.i0 + 1) * TILE_W * set.ratio;
        const h = (shared.j1 - shared.j0 + 1) * TILE_H * set.ratio;
        ctx.drawImage(from.canvas, sx, sy, w, h, dx, dy, w, h);
        for (const [key, t] of from.copied) if (inRange(shared, t.i, t.j)) this.copied.set(key, t);
      }
    }
  }

  private context(): CanvasRenderingContext2D | null {
    const ctx = this.canvas.getContext("2d");
    if (ctx) {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.imageSmoothingEnabled = false;
    }
    return ctx;
  }

  /** Where tile (i, j) starts in the bitmap, in device pixels. */
  private offset(i: number, j: number): [number, number] {
    return [Math.round((i - this.range.i0) * TILE_W * this.set.ratio), Math.round((j - this.range.j0) * TILE_H * this.set.ratio)];
  }

  /** Whether the tile at (i, j) is copied here and still the cache's fresh one. */
  fresh(i: number, j: number, held: ReadonlyMap<string, MosaicTile>): boolean {
    const key = tileKey(i, j);
    const t = this.copied.get(key);
    return t !== undefined && !t.stale && held.get(key) === t;
  }

  /** The places ("i,j") whose tile is copied here and still fresh. */
  freshPlaces(held: ReadonlyMap<string, MosaicTile>): Set<string> {
    const out = new Set<string>();
    for (const [key, t] of this.copied) if (!t.stale && held.get(key) === t) out.add(key);
    return out;
  }

  /** Copies a tile of the set into its place (nothing for a tile outside the range). */
  put(t: MosaicTile): void {
    if (!inRange(this.range, t.i, t.j)) return;
    const ctx = this.context();
    if (!ctx) return;
    const [dx, dy] = this.offset(t.i, t.j);
    const w = Math.round(TILE_W * this.set.ratio);
    const h = Math.round(TILE_H * this.set.ratio);
    // a tile replaces what was at its place, transparent parts included
    ctx.clearRect(dx, dy, w, h);
    ctx.drawImage(t.bitmap, Math.round(t.sx * this.set.ratio), 0, w, h, dx, dy, w, h);
    this.copied.set(tileKey(t.i, t.j), t);
  }

  /** The places of the range whose tile the cache holds fresh but this mosaic has not copied, nearest the range's middle first. */
  missing(held: ReadonlyMap<string, MosaicTile>): MosaicTile[] {
    const out: MosaicTile[] = [];
    for (let j = this.range.j0; j <= this.range.j1; j++)
      for (let i = this.range.i0; i <= this.range.i1; i++) {
        const t = held.get(tileKey(i, j));
        if (t && !t.stale && !this.fresh(i, j, held)) out.push(t);
      }
    const ci = (this.range.i0 + this.range.i1) / 2;
    const cj = (this.range.j0 + this.range.j1) / 2;
    return out.sort((a, b) => Math.hypot(a.i - ci, (a.j - cj) * 2) - Math.hypot(b.i - ci, (b.j - cj) * 2));
  }

  /** Whether every tile over a scene box is in the range and fresh here. */
  covers(box: SceneBox, held: ReadonlyMap<string, MosaicTile>): boolean {
    for (const [i, j] of tilesOver(this.set, box)) if (!inRange(this.range, i, j) || !this.fresh(i, j, held)) return false;
    return true;
  }
}
