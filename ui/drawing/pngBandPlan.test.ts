import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { type RasterBand, bandRows, planBands } from "./pngBandPlan";
import { type MarkupPart, markupParts } from "./svgPieces";

const piece = (top: number, bottom: number, clipSafe = false): MarkupPart => ({ kind: "piece", text: "", top, bottom, clipSafe });
const frame: MarkupPart = { kind: "frame", text: "<g>" };

/** Each row of the image is in exactly one band, in order. */
function expectRowsOnce(bands: RasterBand[], height: number): void {
  const seen = new Array<number>(height).fill(0);
  for (const b of bands) for (let y = b.y; y < b.y + b.rows; y++) seen[y]++;
  expect(seen.every((n) => n === 1)).toBe(true);
  expect(bands.map((b) => b.y)).toEqual([...bands.map((b) => b.y)].sort((a, b) => a - b));
}

describe("the bands of an image", () => {
  it.each([
    [100, 512],
    [3720, 512],
    [7440, 281],
    [11160, 187],
    [16000, 131],
    [1e6, 16],
  ])("an image %i pixels wide is painted %i rows at a time", (width, rows) => {
    expect(bandRows(width)).toBe(rows);
  });

  it.each([
    [1, 256],
    [255, 256],
    [256, 256],
    [257, 256],
    [2333, 281],
    [3498, 187],
  ])("an image of %i rows in bands of %i: every row once", (height, rows) => {
    const bands = planBands([piece(0, 1)], { viewTop: 0, viewHeight: height, rasterHeight: height, rows });
    expectRowsOnce(bands, height);
    expect(bands.length).toBe(Math.ceil(height / rows));
  });

  it("puts a piece reaching into two bands in both, and paints each band within rows that hold its pieces whole", () => {
    // drawing units 0..100 onto 400 rows: 4 rows a unit; bands of 100 rows are 25 units each
    const parts = [frame, piece(-10, 110, true), piece(35, 45), piece(60, 70), frame];
    const bands = planBands(parts, { viewTop: -10, viewHeight: 100, rasterHeight: 400, rows: 100 });
    expectRowsOnce(bands, 400);
    // 35..45 units are rows 180..220, with two of antialiasing each side: bands 1 and 2; 60..70 are bands 2 and 3;
    // the ground (clip-safe) is in every band and holds none of them taller
    expect(bands.map((b) => b.pieces)).toEqual([[1], [1, 2], [1, 2, 3], [1, 3]]);
    expect(bands.map((b) => [b.from, b.to])).toEqual([
      [0, 100],
      [100, 222],
      [178, 322],
      [278, 400],
    ]);
  });

  it("takes the whole image for a piece that paints everywhere, and no piece for bands it does not reach", () => {
    const bands = planBands([piece(-Infinity, Infinity), piece(0, 1)], { viewTop: 0, viewHeight: 10, rasterHeight: 1000, rows: 300 });
    expect(bands.map((b) => [b.from, b.to, b.pieces])).toEqual([
      [0, 1000, [0, 1]],
      [0, 1000, [0]],
      [0, 1000, [0]],
      [0, 1000, [0]],
    ]);
  });

  it("holds every piece of a real drawing in each band it reaches, at a scale that is not a whole number", () => {
    const markup = fs.readFileSync(path.join(__dirname, "references", "all-gates-merged.svg"), "utf8");
    const parts = markupParts(markup)!;
    const [, top, , height] = /viewBox="([^"]+)"/.exec(markup)![1].split(" ").map(Number);
    const rasterHeight = Math.round(height * 2.37);
    const bands = planBands(parts, { viewTop: top, viewHeight: height, rasterHeight, rows: 64 });
    expectRowsOnce(bands, rasterHeight);
    const perUnit = rasterHeight / height;
    parts.forEach((part, index) => {
      if (part.kind !== "piece") return;
      const [r0, r1] = [(part.top - top) * perUnit, (part.bottom - top) * perUnit];
      const holders = bands.filter((b) => b.pieces.includes(index));
      // in every band whose rows it reaches, and in none more than a few rows of antialiasing away
      const reached = (pad: number) => bands.filter((b) => r0 - pad < b.y + b.rows && r1 + pad > b.y).map((b) => b.y);
      expect(holders.map((b) => b.y)).toEqual(expect.arrayContaining(reached(0)));
      expect(reached(4)).toEqual(expect.arrayContaining(holders.map((b) => b.y)));
      if (!part.clipSafe) for (const b of holders) expect(b.from <= Math.max(0, r0) && b.to >= Math.min(rasterHeight, r1)).toBe(true);
    });
  });
});
