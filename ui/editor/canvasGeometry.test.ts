import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import { ZOOM_MAX, ZOOM_MIN } from "./canvasHelpers";
import {
  backgroundMenuPosition,
  blockDropPosition,
  fitCamera,
  freeDragEnd,
  freeDragRelease,
  freeDragStep,
  type FreeDragInput,
  nodeMenuPosition,
  occurrenceCounts,
  resizeStep,
  sceneBounds,
  shiftedPositions,
  wireTargetAt,
  zoomAbout,
  zoomToRect,
} from "./canvasGeometry";
import { type LayoutInstance, allInstances, layoutTree } from "../drawing/treeLayout";

const inst = (path: string[], x: number, y: number, extra: Partial<LayoutInstance> = {}): LayoutInstance => ({
  path,
  nodeId: path[path.length - 1],
  x,
  y,
  ...extra,
});

describe("scene bounds and fitting", () => {
  it("fits an empty scene to the bounds -90..90 and -50..50", () => {
    const empty = layoutTree(project([]));
    expect(sceneBounds(empty)).toEqual({ x0: -90, y0: -50, x1: 90, y1: 50 });
    const cam = fitCamera(1000, 700, sceneBounds(empty));
    expect(cam.k).toBe(1.3);
    // The scene's centre lies in the view's centre.
    expect(cam.tx).toBe(500);
    expect(cam.ty).toBe(350);
  });

  it("widens the bounds by every block and floating gate", () => {
    const p = project([top("T", "or", ["M1", "X1"]), gate("M1", "and", ["X2"]), basic("X1"), basic("X2"), gate("F1", "fdep", ["X1"])], {
      breaks: { M1: { x: 600, y: 0, n: 1 } },
      floatingRoots: { F1: { x: 0, y: 900 } },
    });
    const tree = layoutTree(p);
    const b = sceneBounds(tree);
    const block = tree.blocks[0];
    expect(b.x1).toBeGreaterThanOrEqual(600 + block.layout.width + 90);
    expect(b.y1).toBeGreaterThanOrEqual(900 + tree.floatingFDEPs[0].layout.height + 50);
  });

  it("fits the whole scene centred, however wide, within the zoom range", () => {
    // [scene width, scene height, the fit's zoom]
    const cases: [number, number, number][] = [
      [2800, 600, 1000 / 2800], // wide: whole at 0.36, both sides in view
      [700, 500, 1.3], // small: whole at 1.43 → 1.3
      [1000 / 0.6, 500, 0.6],
      [1000, 1400, 0.5], // tall: the height decides
      [10000, 500, 0.1], // wider than the wheel's least zoom shows: whole, further out
    ];
    for (const [sw, sh, want] of cases) {
      const cam = fitCamera(1000, 700, { x0: 0, y0: 100, x1: sw, y1: 100 + sh });
      expect([sw, cam.k]).toEqual([sw, want]);
      expect([sw, cam.tx]).toEqual([sw, 500 - (cam.k * sw) / 2]);
      expect(cam.ty).toBeCloseTo(350 - cam.k * (100 + sh / 2), 9);
      // both sides and both ends of the scene lie inside the view
      expect(cam.tx).toBeGreaterThanOrEqual(-1e-9);
      expect(cam.tx + cam.k * sw).toBeLessThanOrEqual(1000 + 1e-9);
      expect(cam.ty + cam.k * 100).toBeGreaterThanOrEqual(-1e-9);
      expect(cam.ty + cam.k * (100 + sh)).toBeLessThanOrEqual(700 + 1e-9);
    }
  });

  it("never fits above 1.3; from a fit below the wheel's least zoom a wheel step never jumps the other way", () => {
    expect(fitCamera(1000, 700, { x0: 0, y0: 0, x1: 100, y1: 100 }).k).toBe(1.3);
    const huge = fitCamera(1000, 700, { x0: 0, y0: 0, x1: 100000, y1: 100 });
    expect(huge.k).toBeCloseTo(0.01, 12);
    // a step out stays, a step in lands at the least zoom, where the wheel's range begins
    expect(zoomAbout(huge, 1 / 1.1, 500, 350)).toBe(huge);
    expect(zoomAbout(huge, 1.1, 500, 350).k).toBe(ZOOM_MIN);
    // inside the range both directions clamp as before
    expect(zoomAbout({ tx: 0, ty: 0, k: ZOOM_MIN }, 1 / 1.1, 0, 0).k).toBe(ZOOM_MIN);
    expect(zoomAbout({ tx: 0, ty: 0, k: ZOOM_MAX }, 1.1, 0, 0).k).toBe(ZOOM_MAX);
  });
});

describe("zooming", () => {
  it("keeps the point under the cursor still and stays at 2.5", () => {
    const cam = { tx: 30, ty: -20, k: 1 };
    const next = zoomAbout(cam, 1.1, 400, 300);
    const before = { x: (400 - cam.tx) / cam.k, y: (300 - cam.ty) / cam.k };
    expect(next.tx + next.k * before.x).toBeCloseTo(400, 9);
    expect(next.ty + next.k * before.y).toBeCloseTo(300, 9);
    const top = { tx: 0, ty: 0, k: ZOOM_MAX };
    expect(zoomAbout(top, 1.1, 10, 10)).toBe(top);
  });

  it("zooms to a Shift rectangle only when both sides exceed 12 pixels", () => {
    const cam = { tx: 0, ty: 0, k: 1 };
    expect(zoomToRect(1000, 700, { x0: 0, y0: 0, x1: 10, y1: 300 }, cam)).toBeNull();
    expect(zoomToRect(1000, 700, { x0: 0, y0: 0, x1: 300, y1: 12 }, cam)).toBeNull();
    const z = zoomToRect(1000, 700, { x0: 100, y0: 100, x1: 300, y1: 240 }, cam)!;
    expect(z.k).toBe(2.5);
    // The rectangle's centre (200, 170) is drawn in the view's centre.
    expect(z.tx + z.k * 200).toBeCloseTo(500, 9);
    expect(z.ty + z.k * 170).toBeCloseTo(350, 9);
    expect(zoomToRect(1000, 700, { x0: 0, y0: 0, x1: 2000, y1: 1400 }, cam)!.k).toBe(0.5);
  });
});

describe("hit tests", () => {
  const p = project([top("T", "or", ["M1", "X1"]), gate("M1", "and", ["X1"]), basic("X1")]);
  const nodes = p.tree.nodes;
  const list = [inst(["T"], 0, 0), inst(["T", "M1"], 200, 130), inst(["T", "X1"], -200, 130), inst(["T", "M1", "X1"], 200, 260, { transfer: true })];
  const valid = new Set(["M1", "X1"]);

  it("finds a gate within its box and an event within r + 8 across and r up and down", () => {
    expect(wireTargetAt(list, { x: 255, y: 150 }, valid, nodes, "standard")?.nodeId).toBe("M1");
    expect(wireTargetAt(list, { x: 257, y: 130 }, valid, nodes, "standard")).toBeNull();
    expect(wireTargetAt(list, { x: -200 + 36, y: 130 }, valid, nodes, "standard")?.nodeId).toBe("X1");
    expect(wireTargetAt(list, { x: -200 + 37, y: 130 }, valid, nodes, "standard")).toBeNull();
    expect(wireTargetAt(list, { x: -200, y: 130 + 29 }, valid, nodes, "standard")).toBeNull();
  });

  it("never offers a stub or an invalid id (the source gate itself)", () => {
    expect(wireTargetAt(list, { x: 200, y: 260 }, valid, nodes, "standard")).toBeNull();
    expect(wireTargetAt(list, { x: 0, y: 0 }, valid, nodes, "standard")).toBeNull();
  });

  it("counts occurrences without transfer-out stubs", () => {
    const counts = occurrenceCounts([...list, inst(["T", "M1"], 200, 130, { xfer: "out" })]);
    expect(counts.get("X1")).toBe(2);
    expect(counts.get("M1")).toBe(1);
  });
});

describe("menus", () => {
  it("keeps the node menu and the background menu inside the canvas", () => {
    expect(nodeMenuPosition(990, 690, 1000, 700, 356)).toEqual({ left: 788, top: 340 });
    expect(nodeMenuPosition(-5, -5, 1000, 700, 400)).toEqual({ left: 4, top: 4 });
    expect(backgroundMenuPosition(990, 690, 1000, 700)).toEqual({ left: 800, top: 640 });
  });
});

describe("resizing", () => {
  const groups = [
    { size: 112, ids: ["M1"] },
    { size: 140, ids: ["M2"] },
  ];
  it("doubles the pointer's movement for a width, rounds to even and snaps within 5", () => {
    expect(resizeStep("width", 112, 3, 0, [])).toEqual({ size: 118, group: null });
    expect(resizeStep("width", 112, 13, 0, groups)).toEqual({ size: 140, group: groups[1] });
    expect(resizeStep("width", 112, 500, 0, [])).toEqual({ size: 280, group: null });
  });
  it("takes the mean of both axes for a radius, clamped to 18..60", () => {
    expect(resizeStep("radius", 28, 4, 4, [])).toEqual({ size: 32, group: null });
    expect(resizeStep("radius", 28, -100, -100, [])).toEqual({ size: 18, group: null });
  });
});

describe("free-layout drag", () => {
  const p = project([top("T", "or", ["M1", "X2"]), gate("M1", "and", ["X1"]), basic("X1"), basic("X2"), leaf("conditional", "C1")], {
    layoutMode: "free",
  });
  const instances = allInstances(layoutTree(p));
  const of = (id: string) => instances.find((i) => i.nodeId === id)!;
  const base = (pressed: LayoutInstance, moving: string[], dx: number, dy: number): FreeDragInput => ({
    instances,
    nodes: p.tree.nodes,
    preset: "standard",
    pressed,
    movingKeys: moving,
    dx,
    dy,
    zoom: 1,
    outside: false,
  });

  it("cannot go above its parent's symbol", () => {
    const m1 = of("M1");
    const t = of("T");
    const step = freeDragStep(base(m1, ["T/M1", "T/M1/X1"], 0, -1000));
    // parent y + 84 + 8 + half height of a gate (24)
    expect(m1.y + step.dy).toBe(t.y + 84 + 8 + 24);
  });

  it("dragged alone stays above its children; with its subtree it goes down freely", () => {
    const m1 = of("M1");
    const x1 = of("X1");
    const alone = freeDragStep(base(m1, ["T/M1"], 0, 1000));
    expect(m1.y + alone.dy).toBe(x1.y - 28 - 8 - 84);
    const whole = freeDragStep(base(m1, ["T/M1", "T/M1/X1"], 0, 1000));
    expect(whole.dy).toBe(1000);
  });

  it("snaps x to the alignment line of a node that does not move, within 6 screen pixels", () => {
    const x2 = of("X2");
    const x1 = of("X1");
    const dx = x1.x - x2.x + 5;
    const step = freeDragStep(base(x2, ["T/X2"], dx, 0));
    expect(step.guideX).toBe(x1.x);
    expect(x2.x + step.dx).toBe(x1.x);
    // Zoomed in 2×, 5 scene units are 10 screen pixels: no snap.
    const far = freeDragStep({ ...base(x2, ["T/X2"], dx, 0), zoom: 2 });
    expect(far.guideX).toBeNull();
  });

  it("on release puts an axis that did not snap on the 20 grid, and a click that moves nothing gives no offset", () => {
    const x2 = of("X2");
    const input = base(x2, ["T/X2"], 7, 0);
    const step = freeDragStep(input);
    const end = freeDragRelease(input, step);
    expect((x2.x + end.dx) % 20).toBe(0);
    const still = freeDragRelease(base(x2, ["T/X2"], 0, 0), freeDragStep(base(x2, ["T/X2"], 0, 0)));
    if (x2.x % 20 === 0 && x2.y % 20 === 0) expect(still).toEqual({ dx: 0, dy: 0 });
  });

  it("stores nothing for a click, off the grid or on it, nor for a drag back to where it started", () => {
    const x2 = of("X2");
    const offGrid = { ...x2, x: x2.x + 7, y: x2.y + 3 };
    // [pressed instance, pointer offset, moved, what is stored]
    const cases: [LayoutInstance, number, boolean, "nothing" | "offset"][] = [
      [offGrid, 0, false, "nothing"], // a click on a node off the grid leaves it there
      [x2, 0, false, "nothing"],
      [offGrid, 40, true, "offset"],
      [offGrid, 0, true, "offset"], // pressed, moved and brought back: the release aligns it
    ];
    for (const [pressed, dx, moved, want] of cases) {
      const input = base(pressed, ["T/X2"], dx, 0);
      const end = freeDragEnd(moved, input, freeDragStep(input));
      expect([pressed.x, dx, moved, end === null ? "nothing" : "offset"]).toEqual([pressed.x, dx, moved, want]);
    }
    if (x2.x % 20 === 0 && x2.y % 20 === 0) {
      const back = base(x2, ["T/X2"], 0, 0);
      expect(freeDragEnd(true, back, freeDragStep(back))).toBeNull();
    }
  });

  it("shifts the stored positions of the moving keys", () => {
    const moved = shiftedPositions(instances, ["T/M1", "T/M1/X1"], 10, -20);
    expect(Object.keys(moved)).toEqual(["T/M1", "T/M1/X1"]);
    expect(moved["T/M1"]).toEqual({ x: of("M1").x + 10, y: of("M1").y - 20 });
  });
});

describe("block drop", () => {
  it("rounds an axis without a guide to the nearest multiple of 20 and keeps a snapped one", () => {
    expect(blockDropPosition({ x: 607, y: 3 }, { x: 607, y: 3, guideV: null, guideH: null })).toEqual({ x: 600, y: 0 });
    expect(blockDropPosition({ x: 607, y: 3 }, { x: 605, y: 0, guideV: 605, guideH: null })).toEqual({ x: 605, y: 0 });
  });
});
