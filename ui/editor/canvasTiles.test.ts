import { describe, expect, it } from "vitest";
import { TILE_H, TILE_W, nearestFirst, tileBox, tileCamera, tilePlace, tileSetOf, tilesOver } from "./canvasTiles";
import { viewBox } from "./canvasCulling";
import { runOf } from "./tileCache";

describe("the tiles of the picture", () => {
  it.each([
    [{ tx: 0, ty: 0, k: 1 }, 1],
    [{ tx: 123.375, ty: -40.6, k: 0.4241 }, 1],
    [{ tx: -7.25, ty: 19.8, k: 1.7 }, 2],
  ])("at camera %o and pixel ratio %d a pan by whole pixels puts every tile on the device pixels the drawing lies on", (camera, ratio) => {
    const set = tileSetOf(camera, ratio);
    for (const [dx, dy] of [
      [0, 0],
      [37, -260],
      [-181, 159],
    ]) {
      const at = { ...camera, tx: camera.tx + dx, ty: camera.ty + dy };
      for (const [i, j] of [
        [0, 0],
        [-3, 2],
        [5, -4],
      ]) {
        const place = tilePlace(set, i, j, at);
        // the tile's corner is where the live camera draws the tile's corner of the scene
        const box = tileBox(set, i, j);
        expect(place.x).toBeCloseTo(at.tx + at.k * box.x0, 1);
        expect(place.y).toBeCloseTo(at.ty + at.k * box.y0, 1);
        // on whole device pixels, one tile's size
        expect(Math.abs(place.x * ratio - Math.round(place.x * ratio))).toBeLessThan(1e-6);
        expect(Math.abs(place.y * ratio - Math.round(place.y * ratio))).toBeLessThan(1e-6);
        expect([place.w, place.h]).toEqual([TILE_W, TILE_H]);
      }
      // a pan keeps the tile set
      expect(tileSetOf(at, ratio).key).toBe(set.key);
    }
  });

  it("at a pixel ratio of a fraction puts a panned tile within half a device pixel of the drawing", () => {
    const camera = { tx: 1000.5, ty: 3.125, k: 0.2 };
    const set = tileSetOf(camera, 1.25);
    const at = { ...camera, tx: camera.tx + 37, ty: camera.ty - 11 };
    const box = tileBox(set, -2, 3);
    const place = tilePlace(set, -2, 3, at);
    expect(Math.abs(place.x - (at.tx + at.k * box.x0)) * 1.25).toBeLessThanOrEqual(0.5 + 1e-9);
    expect(Math.abs(place.y - (at.ty + at.k * box.y0)) * 1.25).toBeLessThanOrEqual(0.5 + 1e-9);
    expect(Math.abs(place.x * 1.25 - Math.round(place.x * 1.25))).toBeLessThan(1e-6);
  });

  it("shares a set between zooms equal up to rounding and tells other zooms and phases apart", () => {
    const c = { tx: 10.5, ty: 20.25, k: 0.42 };
    let k = c.k;
    for (let n = 0; n < 6; n++) k *= 1.1;
    for (let n = 0; n < 6; n++) k /= 1.1;
    expect(k).not.toBe(c.k);
    expect(tileSetOf({ ...c, k }, 1).key).toBe(tileSetOf(c, 1).key);
    expect(tileSetOf({ ...c, k: 0.42 * 1.1 }, 1).key).not.toBe(tileSetOf(c, 1).key);
    expect(tileSetOf({ ...c, tx: 10.75 }, 1).key).not.toBe(tileSetOf(c, 1).key);
  });

  it("scales a tile with the zoom about the set's camera, and lists the tiles that cover a view without gaps", () => {
    const camera = { tx: 33.3, ty: -12.7, k: 0.5 };
    const set = tileSetOf(camera, 1);
    const zoomed = { tx: -100, ty: 40, k: 0.8 };
    const place = tilePlace(set, 2, 1, zoomed);
    const box = tileBox(set, 2, 1);
    expect(place.x).toBeCloseTo(zoomed.tx + zoomed.k * box.x0, 9);
    expect(place.y).toBeCloseTo(zoomed.ty + zoomed.k * box.y0, 9);
    expect(place.w).toBeCloseTo(TILE_W * 1.6, 9);
    const view = viewBox(zoomed, 1636, 752);
    const tiles = tilesOver(set, view);
    const boxes = tiles.map(([i, j]) => tileBox(set, i, j));
    expect(Math.min(...boxes.map((b) => b.x0))).toBeLessThanOrEqual(view.x0);
    expect(Math.max(...boxes.map((b) => b.x1))).toBeGreaterThanOrEqual(view.x1);
    expect(Math.min(...boxes.map((b) => b.y0))).toBeLessThanOrEqual(view.y0);
    expect(Math.max(...boxes.map((b) => b.y1))).toBeGreaterThanOrEqual(view.y1);
    // and none that lies outside it
    for (const b of boxes) expect(b.x1 > view.x0 && b.x0 < view.x1 && b.y1 > view.y0 && b.y0 < view.y1).toBe(true);
    // the tile camera draws the tile's box into the bitmap's own square
    const c = tileCamera(set, 2, 1);
    expect(c.tx + c.k * box.x0).toBeCloseTo(0, 9);
    expect(c.ty + c.k * box.y1).toBeCloseTo(TILE_H, 9);
  });

  it.each([
    // empty neighbours join up to the run's length
    [3, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10], () => 0, [3, 10]],
    [9, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], () => 0, [2, 9]],
    // a heavy tile stands alone
    [3, [2, 3, 4], (i: number) => (i === 3 ? 40 : 0), [3, 3]],
    // the run grows towards the lighter side and stops where the weight would pass the limit
    [5, [3, 4, 5, 6, 7], (i: number) => [0, 0, 0, 20, 2, 10, 5, 30][i], [4, 6]],
    // only tiles still to be made join
    [5, [5, 7], () => 0, [5, 5]],
  ])("a run from tile %d among %o", (i, todo, weight, run) => {
    expect(runOf(i, new Set(todo), weight)).toEqual(run);
  });

  it.each([
    ["a full-HD canvas at 40 %", { tx: 123.375, ty: -40.6, k: 0.4019 }, 1636, 752],
    ["a small canvas at 40 %", { tx: -7.25, ty: 19.8, k: 0.4019 }, 816, 392],
    ["a tall canvas at 100 %", { tx: 0, ty: 0, k: 1 }, 400, 900],
  ])("makes the tiles of the view before any of its margin, then the margin ring by ring: %s", (_what, camera, w, h) => {
    const set = tileSetOf(camera, 1);
    const view = viewBox(camera, w, h);
    const own = new Set(tilesOver(set, view).map(([i, j]) => `${i},${j}`));
    const order = nearestFirst(set, tilesOver(set, viewBox(camera, w, h, 0.5)), view);
    // every tile of the view (its sides and corners too) first
    expect(new Set(order.slice(0, own.size).map(([i, j]) => `${i},${j}`))).toEqual(own);
    // then by how far past the view's edge: the first ring outside before the second
    const rest = order.slice(own.size);
    const past = ([i, j]: [number, number]) => {
      const b = tileBox(set, i, j);
      const ox = Math.max(0, view.x0 - (b.x0 + b.x1) / 2, (b.x0 + b.x1) / 2 - view.x1);
      const oy = Math.max(0, view.y0 - (b.y0 + b.y1) / 2, (b.y0 + b.y1) / 2 - view.y1);
      return Math.hypot(ox, oy);
    };
    for (let n = 1; n < rest.length; n++) expect(past(rest[n])).toBeGreaterThanOrEqual(past(rest[n - 1]) - 1e-9);
    // the view's own from its centre out
    const c = { x: (view.x0 + view.x1) / 2, y: (view.y0 + view.y1) / 2 };
    const fromCentre = ([i, j]: [number, number]) => {
      const b = tileBox(set, i, j);
      return Math.hypot((b.x0 + b.x1) / 2 - c.x, (b.y0 + b.y1) / 2 - c.y);
    };
    expect(fromCentre(order[0])).toBeLessThanOrEqual(Math.hypot(TILE_W, TILE_H) / camera.k);
  });
});
