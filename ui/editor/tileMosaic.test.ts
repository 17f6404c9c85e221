// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TILE_H, TILE_W, tilePlace, tileSetOf } from "./canvasTiles";
import { MOSAIC_MAX_PIXELS, type MosaicTile, TileMosaic, mosaicFits, mosaicTransform, rangeOver, rangeOverlap } from "./tileMosaic";

/** The 2-D contexts' calls, by canvas (the test's document paints nothing). */
let calls: Map<HTMLCanvasElement, unknown[][]>;

beforeEach(() => {
  calls = new Map();
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
    const log = calls.get(this) ?? [];
    calls.set(this, log);
    return {
      setTransform: () => {},
      clearRect: (...a: unknown[]) => log.push(["clearRect", ...a]),
      drawImage: (...a: unknown[]) => log.push(["drawImage", ...a]),
    } as unknown as CanvasRenderingContext2D;
  } as never);
});
afterEach(() => vi.restoreAllMocks());

function transformOf(s: string): { x: number; y: number; r: number } {
  const m = /^translate\(([-\d.e]+)px, ([-\d.e]+)px\)(?: scale\(([-\d.e]+)\))?$/.exec(s);
  if (!m) throw new Error(`not a mosaic transform: ${s}`);
  return { x: Number(m[1]), y: Number(m[2]), r: m[3] === undefined ? 1 : Number(m[3]) };
}

describe("the mosaic's place over the view", () => {
  const rest = { tx: 123.375, ty: -40.6, k: 0.4021 };
  const set = tileSetOf(rest, 1);
  const range = { i0: -3, j0: -2, i1: 4, j1: 5 };
  it.each([
    ["the rested camera", rest],
    ["a pan by whole pixels", { ...rest, tx: rest.tx + 217, ty: rest.ty - 93 }],
    ["a wheel click in about a point", { tx: rest.tx * 1.1 - 80, ty: rest.ty * 1.1 - 37, k: rest.k * 1.1 }],
    ["three wheel clicks out", { tx: rest.tx / 1.331 + 300, ty: rest.ty / 1.331 + 140, k: rest.k / 1.331 }],
  ])("at %s lays every tile where the tiles are put one by one", (_what, camera) => {
    const t = transformOf(mosaicTransform(set, range, camera));
    for (const [i, j] of [
      [range.i0, range.j0],
      [0, 0],
      [range.i1, range.j1],
      [2, -1],
    ]) {
      const one = tilePlace(set, i, j, camera);
      expect(t.x + t.r * (i - range.i0) * TILE_W).toBeCloseTo(one.x, 6);
      expect(t.y + t.r * (j - range.j0) * TILE_H).toBeCloseTo(one.y, 6);
      expect(t.r * TILE_W).toBeCloseTo(one.w, 6);
    }
    // at the set's own zoom, whole pixels and no scale: the live drawing's pixels
    if (camera.k === rest.k) {
      expect(t.r).toBe(1);
      expect([t.x, t.y].every(Number.isInteger)).toBe(true);
    }
  });

  it.each([
    [
      { i0: 0, j0: 0, i1: 5, j1: 3 },
      { i0: 2, j0: -4, i1: 9, j1: 1 },
      { i0: 2, j0: 0, i1: 5, j1: 1 },
    ],
    [
      { i0: 0, j0: 0, i1: 5, j1: 3 },
      { i0: 5, j0: 3, i1: 6, j1: 4 },
      { i0: 5, j0: 3, i1: 5, j1: 3 },
    ],
    [{ i0: 0, j0: 0, i1: 5, j1: 3 }, { i0: 6, j0: 0, i1: 8, j1: 3 }, null],
    [
      { i0: -4, j0: -4, i1: 4, j1: 4 },
      { i0: -1, j0: -1, i1: 1, j1: 1 },
      { i0: -1, j0: -1, i1: 1, j1: 1 },
    ],
  ])("ranges %o and %o share %o", (a, b, shared) => {
    expect(rangeOverlap(a, b)).toEqual(shared);
    expect(rangeOverlap(b, a)).toEqual(shared);
  });

  it.each([
    // the view and its margin of a 1636 × 752 canvas: 14 × 13 tiles
    ["a full-HD canvas at a pixel ratio of 1", 1, { i0: 0, j0: 0, i1: 13, j1: 12 }, true],
    ["the same at a pixel ratio of 2", 2, { i0: 0, j0: 0, i1: 13, j1: 12 }, false],
    ["a small canvas at a pixel ratio of 2", 2, { i0: -3, j0: -3, i1: 4, j1: 3 }, true],
  ])("a mosaic for %s fits: %s", (_what, ratio, range, fits) => {
    const s = tileSetOf({ tx: 0, ty: 0, k: 0.4 }, ratio);
    expect(mosaicFits(s, range)).toBe(fits);
    const px = (range.i1 - range.i0 + 1) * TILE_W * (range.j1 - range.j0 + 1) * TILE_H * ratio * ratio;
    expect(px <= MOSAIC_MAX_PIXELS).toBe(fits);
  });

  it("covers a box by the block of every tile that meets it", () => {
    const s = tileSetOf({ tx: 0, ty: 0, k: 1 }, 1);
    // a box from the middle of tile (0, 0) to the first pixel of tile (2, 1)
    expect(rangeOver(s, { x0: 100, y0: 60, x1: 2 * TILE_W + 1, y1: TILE_H + 1 })).toEqual({ i0: 0, j0: 0, i1: 2, j1: 1 });
    // a box turned inside out (a view of no size) meets none
    expect(rangeOver(s, { x0: 300, y0: 10, x1: 10, y1: 40 })).toBeNull();
  });
});

describe("the mosaic's tiles", () => {
  const set = tileSetOf({ tx: 0, ty: 0, k: 1 }, 1);
  const bitmap = document.createElement("canvas");
  const tile = (i: number, j: number, sx = 0): MosaicTile => ({ i, j, bitmap, sx, stale: false });
  const held = (...tiles: MosaicTile[]) => new Map(tiles.map((t) => [`${t.i},${t.j}`, t]));

  it("copies each tile to its place, its row's bitmap from the tile's start, replacing what was there", () => {
    const m = new TileMosaic(set, { i0: -1, j0: 2, i1: 3, j1: 4 });
    expect([m.canvas.width, m.canvas.height]).toEqual([5 * TILE_W, 3 * TILE_H]);
    m.put(tile(1, 3, 2 * TILE_W));
    m.put(tile(9, 3));
    expect(calls.get(m.canvas)).toEqual([
      ["clearRect", 2 * TILE_W, TILE_H, TILE_W, TILE_H],
      ["drawImage", bitmap, 2 * TILE_W, 0, TILE_W, TILE_H, 2 * TILE_W, TILE_H, TILE_W, TILE_H],
    ]);
  });

  it("holds a place fresh only while the cache keeps the very tile copied there, unstale", () => {
    const m = new TileMosaic(set, { i0: 0, j0: 0, i1: 2, j1: 0 });
    const [a, b, c] = [tile(0, 0), tile(1, 0), tile(2, 0)];
    for (const t of [a, b, c]) m.put(t);
    const view = { x0: 10, y0: 10, x1: 3 * TILE_W - 10, y1: 20 };
    expect(m.covers(view, held(a, b, c))).toBe(true);
    // made again since (a new tile at the place): the copy is of the old one
    const b2 = tile(1, 0);
    expect(m.covers(view, held(a, b2, c))).toBe(false);
    expect(m.missing(held(a, b2, c))).toEqual([b2]);
    // a stale tile, or one the cache dropped
    c.stale = true;
    expect(m.covers({ ...view, x0: 2 * TILE_W + 1 }, held(a, b, c))).toBe(false);
    expect([...m.freshPlaces(held(a, b, c))]).toEqual(["0,0", "1,0"]);
    expect(m.covers({ ...view, x1: TILE_W - 1 }, held(b, c))).toBe(false);
    // a view past the range
    expect(m.covers({ ...view, x1: 3 * TILE_W + 5 }, held(a, b, c))).toBe(false);
  });

  it("lists the tiles it lacks nearest its middle first", () => {
    const m = new TileMosaic(set, { i0: 0, j0: 0, i1: 4, j1: 2 });
    const all = [];
    for (let j = 0; j <= 2; j++) for (let i = 0; i <= 4; i++) all.push(tile(i, j));
    m.put(all[7]);
    const order = m.missing(held(...all)).map((t) => [t.i, t.j]);
    expect(order).toHaveLength(14);
    expect(order.slice(0, 3)).toEqual([
      [1, 1],
      [3, 1],
      [2, 0],
    ]);
    expect(order.slice(-4).every(([i]) => i === 0 || i === 4)).toBe(true);
  });

  it.each([
    // the shared block: columns 2..4 and rows 1..2 of the last one, at the new one's top left
    [
      "a pan of the same set carries the shared block over in one copy",
      set,
      { i0: 2, j0: 1, i1: 7, j1: 4 },
      [2 * TILE_W, TILE_H, 3 * TILE_W, 2 * TILE_H],
      ["3,2", "4,1"],
    ],
    ["a view past the last one carries nothing", set, { i0: 6, j0: 0, i1: 9, j1: 2 }, null, []],
    ["another zoom carries nothing", tileSetOf({ tx: 0, ty: 0, k: 1.1 }, 1), { i0: 0, j0: 0, i1: 4, j1: 2 }, null, []],
  ])("%s", (_what, nextSet, range, shift, carried) => {
    const last = new TileMosaic(set, { i0: 0, j0: 0, i1: 4, j1: 2 });
    const tiles = [tile(0, 0), tile(3, 2), tile(4, 1)];
    for (const t of tiles) last.put(t);
    const next = new TileMosaic(nextSet, range, last);
    const log = calls.get(next.canvas) ?? [];
    if (shift) {
      const [sx, sy, w, h] = shift;
      expect(log).toEqual([["drawImage", last.canvas, sx, sy, w, h, 0, 0, w, h]]);
    } else expect(log).toEqual([]);
    expect([...next.freshPlaces(held(...tiles))].sort()).toEqual(carried);
  });

  it("at a pixel ratio of 2 keeps device pixels in the bitmap and view pixels in its size", () => {
    const set2 = tileSetOf({ tx: 0.25, ty: 0, k: 0.5 }, 2);
    const m = new TileMosaic(set2, { i0: 0, j0: 0, i1: 1, j1: 0 });
    expect([m.canvas.width, m.canvas.height, m.canvas.style.width]).toEqual([4 * TILE_W, 2 * TILE_H, `${2 * TILE_W}px`]);
    m.put(tile(1, 0, TILE_W));
    expect(calls.get(m.canvas)?.[1]).toEqual(["drawImage", bitmap, 2 * TILE_W, 0, 2 * TILE_W, 2 * TILE_H, 2 * TILE_W, 0, 2 * TILE_W, 2 * TILE_H]);
  });
});
