import { describe, expect, it } from "vitest";
import { pngScaleNote } from "./pngScaleNote";

describe("pngScaleNote", () => {
  it.each([
    ["a drawing that fits at 3×", [{ width: 2000, height: 900 }], 3, null],
    ["a 1,142-node drawing reduced from 3× to 0.27×", [{ width: 59000, height: 1200 }], 3, "将按 0.27× 输出，而非所选的 3×"],
    [
      "the largest of several per-block images decides",
      [
        { width: 400, height: 300 },
        { width: 10000, height: 500 },
      ],
      2,
      "将按 1.60× 输出，而非所选的 2×",
    ],
    ["a size it cannot read leaves the scale alone", [{ width: 0, height: 0 }], 2, null],
  ])("%s", (_, sizes, scale, note) => {
    const text = pngScaleNote(sizes, scale);
    if (note === null) expect(text).toBeNull();
    else expect(text).toContain(note);
  });
});
