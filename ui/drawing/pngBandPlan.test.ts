import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { type RasterGeometry, type RasterTile, bandRows, planTiles } from "./pngBandPlan";
import { type MarkupPart, markupParts } from "./svgPieces";

const piece = (top: number, bottom: number, { left = 0, right = 1, clipSafe = false } = {}): MarkupPart => ({
  kind: "piece",
  text: "",
  left,
  right,
  top,
  bottom,
  clipSafe,
});
const frame: MarkupPart = { kind: "frame", text: "<g>" };
/** A drawing of `w` × `h` units from (0, 0) onto an image of the same size times `k`, in bands of `rows`. */
const geometry = (w: number, h: number, k: number, rows: number): RasterGeometry => ({
  view: { left: 0, top: 0, width: w, height: h },
  raster: { width: Math.round(w * k), height: Math.round(h * k) },
  rows,
});

/** Each pixel of the image is in exactly one tile. */
function expectPixelsOnce(tiles: RasterTile[], width: number, height: number): void {
  const seen = new Uint8Array(width * height);
  for (const t of tiles) for (let y = t.rows.from; y < t.rows.to; y++) for (let x = t.columns.from; x < t.columns.to; x++) seen[y * width + x]++;
  expect(seen.every((n) => n === 1)).toBe(true);
}

describe("the tiles of an image", () => {
  it.each([
    [100, 512],
    [3720, 281],
    [7440, 140],
    [11160, 93],
    [16000, 65],
    [1e6, 16],
  ])("an image %i pixels wide is painted %i rows at a time", (width, rows) => {
    expect(bandRows(width)).toBe(rows);
  });

  it.each([
    [1, 1, 256],
    [300, 255, 256],
    [300, 256, 256],
    [300, 257, 256],
    [7440, 2333, 281],
    [997, 3498, 187],
  ])("an image of %i × %i pixels in bands of %i rows: every pixel once", (width, height, rows) => {
    const tiles = planTiles([piece(0, 1)], geometry(width, height, 1, rows));
    expectPixelsOnce(tiles, width, height);
    expect(tiles.length).toBe(Math.ceil(height / rows));
  });

  it("puts a piece reaching into two bands in both, and paints each band within rows that hold its pieces whole", () => {
    // 100 units onto 400 rows: 4 rows a unit; bands of 100 rows are 25 units each
    const parts = [frame, piece(-10, 110, { right: 100, clipSafe: true }), piece(45, 55), piece(70, 80), frame];
    const tiles = planTiles(parts, geometry(100, 100, 4, 100));
    expectPixelsOnce(tiles, 400, 400);
    // 45..55 units are rows 180..220, with two of antialiasing each side: bands 1 and 2; 70..80 are bands 2 and 3;
    // the ground (clip-safe) is in every band and holds none of them taller
    expect(tiles.map((t) => t.pieces)).toEqual([[1], [1, 2], [1, 2, 3], [1, 3]]);
    expect(tiles.map((t) => [t.clip.rows.from, t.clip.rows.to])).toEqual([
      [0, 100],
      [100, 222],
      [178, 322],
      [278, 400],
    ]);
  });

  it("splits a band of many pieces into columns, each with the pieces that reach into it, held whole", () => {
    // a row of 400 pieces of 10 units across (and one wide line under them all), 1,000 units onto 2,000 columns
    const parts = Array.from({ length: 400 }, (_, i) => piece(10, 20, { left: i * 2.5, right: i * 2.5 + 10 }));
    parts.push(piece(30, 31, { left: 0, right: 1000 }));
    const tiles = planTiles(parts, geometry(1000, 100, 2, 200));
    expectPixelsOnce(tiles, 2000, 200);
    expect(tiles.length).toBe(4);
    for (const t of tiles) {
      expect(t.pieces).toContain(400);
      expect([t.clip.columns.from, t.clip.columns.to]).toEqual([0, 2000]);
    }
    // without the wide line, each column's clip holds only its own pieces
    const narrow = planTiles(parts.slice(0, 400), geometry(1000, 100, 2, 200));
    expect(narrow.map((t) => [t.columns.from, t.columns.to])).toEqual([
      [0, 500],
      [500, 1000],
      [1000, 1500],
      [1500, 2000],
    ]);
    // the piece at 247.5..257.5 units (columns 495..515, 493..517 with antialiasing) is in the first two
    expect(narrow.filter((t) => t.pieces.includes(99)).map((t) => t.columns.from)).toEqual([0, 500]);
    expect([narrow[1].clip.columns.from, narrow[1].clip.columns.to]).toEqual([478, 1022]);
  });

  it("takes the whole image for a piece that paints everywhere, and no piece for bands it does not reach", () => {
    const tiles = planTiles([piece(-Infinity, Infinity, { left: -Infinity, right: Infinity }), piece(0, 1)], geometry(1, 10, 100, 300));
    expect(tiles.map((t) => [t.clip.rows.from, t.clip.rows.to, t.clip.columns.to, t.pieces])).toEqual([
      [0, 1000, 100, [0, 1]],
      [0, 1000, 100, [0]],
      [0, 1000, 100, [0]],
      [0, 1000, 100, [0]],
    ]);
  });

  it("holds every piece of a real drawing in each tile it reaches, at a scale that is not a whole number", () => {
    const markup = fs.readFileSync(path.join(__dirname, "references", "all-gates-merged.svg"), "utf8");
    const parts = markupParts(markup)!;
    const [left, top, width, height] = /viewBox="([^"]+)"/.exec(markup)![1].split(" ").map(Number);
    const raster = { width: Math.round(width * 2.37), height: Math.round(height * 2.37) };
    const tiles = planTiles(parts, { view: { left, top, width, height }, raster, rows: 64 });
    expectPixelsOnce(tiles, raster.width, raster.height);
    const [perColumn, perRow] = [raster.width / width, raster.height / height];
    parts.forEach((part, index) => {
      if (part.kind !== "piece") return;
      const columns = { from: (part.left - left) * perColumn, to: (part.right - left) * perColumn };
      const rows = { from: (part.top - top) * perRow, to: (part.bottom - top) * perRow };
      const reaches = (t: RasterTile, pad: number) =>
        columns.from - pad < t.columns.to && columns.to + pad > t.columns.from && rows.from - pad < t.rows.to && rows.to + pad > t.rows.from;
      // in every tile it reaches, and in none more than a few pixels of antialiasing away
      for (const t of tiles) {
        if (reaches(t, 0)) expect(t.pieces).toContain(index);
        if (!reaches(t, 4)) expect(t.pieces).not.toContain(index);
        if (!part.clipSafe && t.pieces.includes(index)) {
          expect(t.clip.columns.from <= Math.max(0, columns.from) && t.clip.columns.to >= Math.min(raster.width, columns.to)).toBe(true);
          expect(t.clip.rows.from <= Math.max(0, rows.from) && t.clip.rows.to >= Math.min(raster.height, rows.to)).toBe(true);
        }
      }
    });
  });
});
