import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import {
  type Camera,
  centreOn,
  chargeAnchor,
  easeOutCubic,
  fitBox,
  fitBoxWith,
  FRAME_WITH_ZOOM_MIN,
  instancesBox,
  instancesInRect,
  isInhibitFull,
  keepInView,
  kindNames,
  lerpCamera,
  nearestSizeGroup,
  outlinePath,
  pillRect,
  resizeAnchor,
  roundedRectPath,
  sizeGroups,
} from "./canvasHelpers";

describe("outlines and anchors", () => {
  it("draws rounded rectangles from the top edge clockwise", () => {
    expect(roundedRectPath(0, 0, 10, 5, 2)).toBe("M-8 -5 H8 A2 2 0 0 1 10 -3 V3 A2 2 0 0 1 8 5 H-8 A2 2 0 0 1 -10 3 V-3 A2 2 0 0 1 -8 -5 Z");
  });

  it.each([
    ["intermediate", { boxW: 100 }, roundedRectPath(0, 0, 50, 24, 4)],
    ["conditional", {}, roundedRectPath(0, 0, 56, 16, 16)],
    ["undeveloped", { radius: 20 }, "M0 -20 L26 0 L0 20 L-26 0 Z"],
    ["house", {}, "M0 -28 L22 -8 L22 28 L-22 28 L-22 -8 Z"],
    ["basic", { radius: 10 }, "M-10 0 A10 10 0 1 0 10 0 A10 10 0 1 0 -10 0 Z"],
  ] as const)("outline of %s", (kind, sizes, want) => {
    expect(outlinePath(kind, 0, 0, sizes)).toBe(want);
  });

  it("places the resize handle and the long-press ring", () => {
    expect(resizeAnchor("undeveloped", 0, 0, 28)).toEqual({ x: 17, y: 14 });
    expect(resizeAnchor("house", 0, 0, 56)).toEqual({ x: 44, y: 20 });
    expect(resizeAnchor("basic", 0, 0, 100)).toEqual({ x: 71, y: 71 });
    expect(chargeAnchor("top", 0, 0, { boxW: 112 })).toEqual({ x: 69, y: -33 });
    const a = 39 * Math.SQRT1_2;
    expect(chargeAnchor("basic", 0, 0, {})).toEqual({ x: a, y: -a });
    // Undeveloped: 11 along the upper-right edge's outward normal from its middle.
    const p = chargeAnchor("undeveloped", 0, 0, { radius: 28 });
    const mid = { x: 17, y: -14 };
    expect(Math.hypot(p.x - mid.x, p.y - mid.y)).toBeCloseTo(11);
    // The normal is perpendicular to the edge from (0, -28) to (34, 0).
    expect((p.x - mid.x) * 34 + (p.y - mid.y) * 28).toBeCloseTo(0);
    expect(pillRect(10, 20, 56, 4)).toEqual({ x: -50, y: 0, width: 120, height: 40, rx: 20, ry: 20 });
  });
});

describe("selection and sizes", () => {
  it("selects instances whose anchor lies in the screen rectangle, edges included", () => {
    const inst = [
      { path: ["T"], nodeId: "T", x: 0, y: 0 },
      { path: ["T", "X1"], nodeId: "X1", x: 100, y: 100 },
      { path: ["T", "X2"], nodeId: "X2", x: 101, y: 100 },
    ];
    const camera: Camera = { tx: 10, ty: 20, k: 2 };
    expect(instancesInRect(inst, { x0: 210, y0: 220, x1: 10, y1: 20 }, camera)).toEqual([["T"], ["T", "X1"]]);
  });

  it("groups sizes by family in order of first appearance", () => {
    const p = project([
      top("T", "or", ["M1", "X1", "X2", "C1", "H1"]),
      gate("M1", "or", [], { width: 140 }),
      basic("X1", { radius: 36 }),
      basic("X2"),
      leaf("conditional", "C1"),
      leaf("house", "H1", { radius: 36 }),
    ]);
    expect(sizeGroups(p, "rect", "T", "standard")).toEqual([
      { size: 140, ids: ["M1"] },
      { size: 112, ids: ["C1"] },
    ]);
    expect(sizeGroups(p, "circle", null, "standard")).toEqual([
      { size: 36, ids: ["X1", "H1"] },
      { size: 28, ids: ["X2"] },
    ]);
  });

  it("matches the nearest size group within the threshold", () => {
    const g = (size: number) => ({ size, ids: [String(size)] });
    expect(nearestSizeGroup(117, [g(112)], 5)?.size).toBe(112);
    expect(nearestSizeGroup(117, [g(123)], 5)).toBeNull();
    expect(nearestSizeGroup(112, [g(114), g(110)], 5)?.size).toBe(114);
  });

  it("knows when an INHIBIT gate has its input", () => {
    expect(isInhibitFull(gate("M1", "inhibit", ["C1"], { condition: "C1" }))).toBe(false);
    expect(isInhibitFull(gate("M1", "inhibit", ["C1", "X1"], { condition: "C1" }))).toBe(true);
    expect(isInhibitFull(gate("M1", "and", ["X1"]))).toBe(false);
    expect(kindNames.house).toBe("屋形事件");
  });
});

describe("camera", () => {
  const cam: Camera = { tx: 0, ty: 0, k: 0.5 };

  it("centres on a point at zoom 1 or more", () => {
    expect(centreOn(800, 600, { x: 100, y: 50 }, cam)).toEqual({ tx: 300, ty: 250, k: 1 });
    expect(centreOn(800, 600, { x: 100, y: 50 }, { tx: 0, ty: 0, k: 2 })).toEqual({ tx: 200, ty: 200, k: 2 });
  });

  it("keeps a point inside the margins, the same camera when nothing moves", () => {
    const c: Camera = { tx: 0, ty: 0, k: 1 };
    expect(keepInView(800, 600, { x: 400, y: 300 }, c)).toBe(c);
    expect(keepInView(800, 600, { x: 10, y: 700 }, c)).toEqual({ tx: 70, ty: -180, k: 1 });
    // Too small a view: left and top win.
    expect(keepInView(100, 100, { x: 500, y: 500 }, c)).toEqual({ tx: -420, ty: -420, k: 1 });
  });

  it("fits a box: zoom out and centre when too large, else move just enough", () => {
    const c: Camera = { tx: 0, ty: 0, k: 1 };
    expect(fitBox(800, 600, { x0: 0, y0: 0, x1: 1280, y1: 220 }, c)).toEqual({ tx: 80, ty: 245, k: 0.5 });
    expect(fitBox(800, 600, { x0: 0, y0: 0, x1: 100000, y1: 10 }, c).k).toBe(0.3);
    expect(fitBox(800, 600, { x0: 0, y0: 0, x1: 100000, y1: 10 }, { tx: 0, ty: 0, k: 0.25 }).k).toBe(0.3);
    expect(fitBox(800, 600, { x0: 10, y0: 100, x1: 110, y1: 200 }, c)).toEqual({ tx: 70, ty: 0, k: 1 });
    expect(fitBox(800, 600, { x0: 700, y0: 100, x1: 800, y1: 540 }, c)).toEqual({ tx: -80, ty: -20, k: 1 });
    expect(fitBox(800, 600, { x0: 100, y0: 100, x1: 200, y1: 200 }, c)).toBe(c);
  });

  it("frames a node with the top event when both fit, else the node with the view reaching towards the top", () => {
    const inView = (b: { x0: number; y0: number; x1: number; y1: number }, c: Camera, w: number, h: number) =>
      c.tx + c.k * b.x0 >= -1e-6 && c.ty + c.k * b.y0 >= -1e-6 && c.tx + c.k * b.x1 <= w + 1e-6 && c.ty + c.k * b.y1 <= h + 1e-6;
    const topEvent = { x0: -40, y0: -50, x1: 40, y1: 30 };
    // A deep node of a small tree, with the camera centred on it at zoom 1.5: the top was cut off.
    const node = { x0: 260, y0: 560, x1: 340, y1: 640 };
    const zoomed: Camera = { tx: 550 - 1.5 * 300, ty: 360 - 1.5 * 600, k: 1.5 };
    const both = fitBoxWith(1100, 720, node, topEvent, zoomed);
    expect(inView(topEvent, both, 1100, 720) && inView(node, both, 1100, 720)).toBe(true);
    expect(both.k).toBeGreaterThanOrEqual(FRAME_WITH_ZOOM_MIN);
    // The canvas of the default window (490 × 392): a branch five levels deep at 57 % still fits with its top.
    const fifth = { x0: -40, y0: 620, x1: 40, y1: 700 };
    const small = fitBoxWith(490, 392, fifth, topEvent, { tx: 245, ty: -200, k: 0.57 });
    expect(inView(topEvent, small, 490, 392) && inView(fifth, small, 490, 392)).toBe(true);

    // Too far apart for a readable zoom: the node stays at the present zoom,
    // at the edge of the view nearest the top event, the branch filling the rest.
    const cases = [
      { what: "far below", node: { x0: -40, y0: 1560, x1: 40, y1: 1640 }, edge: (c: Camera) => c.ty + c.k * 1640, at: 392 - 28 },
      { what: "far right", node: { x0: 3000, y0: 100, x1: 3080, y1: 180 }, edge: (c: Camera) => c.tx + c.k * 3080, at: 490 - 28 },
      { what: "far above", node: { x0: -40, y0: -1640, x1: 40, y1: -1560 }, edge: (c: Camera) => c.ty + c.k * -1640, at: 28 },
    ];
    const camera: Camera = { tx: 0, ty: 0, k: 1 };
    for (const c of cases) {
      const framed = fitBoxWith(490, 392, c.node, topEvent, camera);
      expect(inView(c.node, framed, 490, 392), c.what).toBe(true);
      expect(framed.k, c.what).toBe(1);
      expect(c.edge(framed), c.what).toBeCloseTo(c.at, 6);
    }
    // A node larger than the view: zoomed out to it and centred.
    const wide = fitBoxWith(490, 392, { x0: 0, y0: 2000, x1: 1200, y1: 2100 }, topEvent, camera);
    expect(wide.k).toBeCloseTo((490 - 56) / 1200, 6);
    expect(wide.tx + wide.k * 600).toBeCloseTo(245, 6);
    expect(fitBoxWith(1100, 720, node, null, zoomed)).toEqual(fitBox(1100, 720, node, zoomed));
  });

  it("boxes instances and eases", () => {
    expect(
      instancesBox(
        [
          { x: 0, y: 0 },
          { x: 100, y: 50 },
        ],
        { radius: 28, boxH: 24, barGap: 10 },
      ),
    ).toEqual({
      x0: -48,
      x1: 148,
      y0: -24,
      y1: 88,
    });
    expect(instancesBox([], { radius: 28, boxH: 24, barGap: 10 })).toBeNull();
    expect(easeOutCubic(0.5)).toBe(0.875);
    expect(lerpCamera({ tx: 0, ty: 10, k: 1 }, { tx: 10, ty: 20, k: 2 }, 0.5)).toEqual({ tx: 5, ty: 15, k: 1.5 });
  });
});
