import type { LayoutInstance } from "../drawing/layoutInstance";
import { pathKey } from "../drawing/layoutKeys";
import { alignmentLines, equalGapCandidates, keepBelow, nearestWithin, snapBlockPosition, subtreeKeys } from "./dragSnapping";

describe("drag helpers", () => {
  const inst = (path: string, x: number, y: number, out = false): LayoutInstance => {
    const p = path.split("/");
    return { path: p, nodeId: p[p.length - 1], x, y, ...(out ? { xfer: "out" as const } : {}) };
  };
  const scene = [inst("T", 100, 0), inst("T/M1", 0, 120), inst("T/M1/X1", 0, 240), inst("T/M10", 200, 120), inst("T/M1", 50, 120, true)];

  it("finds the keys of a subtree without its name-alikes", () => {
    expect(subtreeKeys(scene, ["T", "M1"])).toEqual(["T/M1", "T/M1/X1", "T/M1::out"]);
    expect(pathKey(["T", "M1", "X3"])).toBe("T/M1/X3");
  });

  it("offers alignment lines of the instances that do not move", () => {
    expect(alignmentLines(scene, ["T/M1", "T/M1/X1"])).toEqual({ xs: [100, 200, 50], ys: [0, 120] });
  });

  it("snaps to the nearest candidate within the threshold, the first on ties", () => {
    expect(nearestWithin(10, [4, 16, 30], 6)).toBe(4);
    expect(nearestWithin(10, [17, 30], 6)).toBeNull();
    expect(keepBelow(10, 24, 0)).toBe(24);
    expect(keepBelow(50, 24, 0)).toBe(50);
  });

  it("repeats sibling spacings for equal-gap snapping", () => {
    const sibs = [inst("T", 0, 0), inst("T/A", 0, 100), inst("T/B", 100, 100), inst("T/C", 250, 100), inst("T/D", 999, 100)];
    const got = equalGapCandidates(sibs, ["T", "D"], ["T/D"], () => 10, 20);
    // Gaps 100 (A,B) and 150 (B,C); two candidates per sibling and gap.
    expect(got).toHaveLength(12);
    expect(got[0]).toEqual({
      x: 100,
      dragSide: "R",
      gap: 100,
      newL: 10,
      newR: 80,
      newY: 100,
      refL: 10,
      refR: 90,
      refY: 100,
      refLy: 100,
      refRy: 100,
    });
    expect(got[1]).toMatchObject({ x: -100, dragSide: "L", newL: -80, newR: -10 });
    expect(equalGapCandidates(sibs, ["T"], [], () => 10, 20)).toEqual([]);
  });

  it("snaps a dragged block to other blocks and the main drawing", () => {
    const others = [{ x: 500, y: 40, width: 200 }];
    // x 497 is 3 from the other block's left edge (its right edge 597 ties and comes later).
    expect(snapBlockPosition(497, 43, 100, others, { width: 300 }, 24, 6)).toEqual({ x: 500, y: 40, guideV: 500, guideH: 16 });
    expect(snapBlockPosition(1000, 300, 100, others, null, 24, 6)).toEqual({ x: 1000, y: 300, guideV: null, guideH: null });
    // The main drawing offers 0, its middle and its width; the top offset aligns tops.
    expect(snapBlockPosition(-4, 2, 100, [], { width: 300 }, 24, 6)).toEqual({ x: 0, y: 0, guideV: 0, guideH: -24 });
  });
});
