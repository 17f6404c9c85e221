import {
  INSTANCE_REACH,
  MOUNT_AHEAD_MARGIN,
  MOUNT_KEEP_MARGIN,
  MOUNT_NEED_MARGIN,
  MOUNT_WANT_MARGIN,
  type PlacedInstances,
  instanceInBox,
  viewBox,
} from "./canvasCulling";
import type { Camera } from "./canvasHelpers";
import {
  type MountBoxes,
  type Mounting,
  allMountedIn,
  boxesOf,
  instancesIn,
  mountBehind,
  mountNeeded,
  mountStep,
  prune,
  remount,
  startMounting,
} from "./useMountedInstances";
import type { LayoutInstance } from "../drawing/treeLayout";
import { tileBox, tileSetOf, tilesOver } from "./canvasTiles";
import { TILE_MARGIN } from "./useTiledPicture";

/** A row of instances 100 units apart, in a layer drawn at (dx, 0). */
function row(n: number, dx = 0, prefix = "N"): PlacedInstances {
  const instances: LayoutInstance[] = [];
  for (let i = 0; i < n; i++) instances.push({ path: ["T", `${prefix}${i}`], nodeId: `${prefix}${i}`, x: i * 100, y: 0 });
  return { instances, dx, dy: 0 };
}

const W = 1000;
const H = 500;

function boxes(camera: Camera): MountBoxes {
  return {
    view: viewBox(camera, W, H),
    need: viewBox(camera, W, H, MOUNT_NEED_MARGIN),
    ahead: viewBox(camera, W, H, MOUNT_AHEAD_MARGIN),
    want: viewBox(camera, W, H, MOUNT_WANT_MARGIN),
    keep: viewBox(camera, W, H, MOUNT_KEEP_MARGIN),
  };
}

const ids = (m: Mounting) => [...m.mounted].map((i) => i.nodeId).sort((a, b) => Number(a.slice(1)) - Number(b.slice(1)));
const reaching = (layers: PlacedInstances[], box: ReturnType<typeof viewBox>) =>
  layers
    .flatMap((l) => l.instances.filter((i) => instanceInBox(i, l.dx, l.dy, box)).map((i) => i.nodeId))
    .sort((a, b) => Number(a.slice(1)) - Number(b.slice(1)));

/** Steps until the mounting has nothing left to do for the camera; the number of steps taken. */
function settle(m: Mounting, camera: Camera, budget: number): { m: Mounting; steps: number; sizes: number[] } {
  const sizes: number[] = [];
  let steps = 0;
  while (mountBehind(m, boxes(camera))) {
    const next = mountStep(m, boxes(camera), budget);
    sizes.push(next.mounted.size - m.mounted.size);
    m = next;
    if (++steps > 1000) throw new Error("the mounting never settles");
  }
  return { m, steps, sizes };
}

describe("the instances mounted for a camera", () => {
  const layers = [row(200)];
  const cam: Camera = { tx: 0, ty: 250, k: 1 };

  it("mounts what reaches into the view and its near margin at once, and nothing else", () => {
    const m = mountNeeded(startMounting(layers), boxes(cam).need);
    expect(ids(m)).toEqual(reaching(layers, boxes(cam).need));
    expect(m.complete).toEqual(boxes(cam).need);
  });

  it("fills the margin ahead a budget at a time, the nearest first, then stops", () => {
    const first = mountNeeded(startMounting(layers), boxes(cam).need);
    const { m, sizes } = settle(first, cam, 3);
    expect(ids(m)).toEqual(reaching(layers, boxes(cam).want));
    expect(Math.max(...sizes)).toBeLessThanOrEqual(3);
    // The first step takes the instances nearest the view: those just past its right edge (the row starts at its left edge).
    const step = mountStep(first, boxes(cam), 3);
    const lastMounted = Math.max(...[...first.mounted].map((i) => i.x));
    expect(lastMounted).toBe(Math.floor((boxes(cam).need.x1 + INSTANCE_REACH) / 100) * 100);
    const added = [...step.mounted]
      .filter((i) => !first.mounted.has(i))
      .map((i) => i.x)
      .sort((a, b) => a - b);
    expect(added).toEqual([lastMounted + 100, lastMounted + 200, lastMounted + 300]);
    // Once the view has settled, a small pan within the complete part mounts nothing.
    expect(mountNeeded(m, boxes({ ...cam, tx: -50 }).need)).toBe(m);
    expect(mountBehind(m, boxes({ ...cam, tx: -50 }))).toBe(false);
  });

  it("follows a pan: mounts what comes into view, keeps the way back, and takes out what is far behind", () => {
    let m = settle(mountNeeded(startMounting(layers), boxes(cam).need), cam, 4).m;
    const before = new Set(m.mounted);
    for (let tx = 0; tx >= -6000; tx -= 40) {
      const c = { ...cam, tx };
      m = mountNeeded(m, boxes(c).need);
      // Whatever reaches into the view is mounted at every step.
      for (const id of reaching(layers, boxes(c).view)) expect(ids(m)).toContain(id);
      m = mountStep(m, boxes(c), 4);
    }
    const end = { ...cam, tx: -6000 };
    m = settle(m, end, 4).m;
    for (const id of reaching(layers, boxes(end).want)) expect(ids(m)).toContain(id);
    for (const id of ids(m)) expect(reaching(layers, boxes(end).keep)).toContain(id);
    expect([...before].some((i) => m.mounted.has(i))).toBe(false);
  });

  it("takes out at rest what lies past the keep margin, and keeps the complete part honest", () => {
    const wide = settle(mountNeeded(startMounting(layers), boxes({ tx: 0, ty: 250, k: 0.25 }).need), { tx: 0, ty: 250, k: 0.25 }, 50).m;
    const close: Camera = { tx: 0, ty: 250, k: 2 };
    const m = prune(wide, boxes(close).keep);
    expect(ids(m)).toEqual(reaching(layers, boxes(close).keep).filter((id) => ids(wide).includes(id)));
    for (const id of reaching(layers, m.complete!)) expect(ids(m)).toContain(id);
  });

  it("after an edit, mounts every instance of the new layers in the complete part, across layers", () => {
    const m = settle(mountNeeded(startMounting(layers), boxes(cam).need), cam, 10).m;
    const edited = [row(201), row(3, 300, "B")];
    const r = remount(m, edited);
    expect(r.layers).toBe(edited);
    expect(ids(r)).toEqual(reaching(edited, m.complete!));
    expect(ids(r)).toContain("B0");
  });

  it("tells whether a box is wholly drawn while the margin fills, and how many instances reach into it", () => {
    const start = mountNeeded(startMounting(layers), boxes(cam).need);
    const need = boxes(cam).need;
    const beyond = { ...need, x0: need.x1, x1: need.x1 + 400 };
    expect(allMountedIn(start, need)).toBe(true);
    expect(allMountedIn(start, beyond)).toBe(false);
    // the part ahead fills nearest first: a box just past the need margin is whole before the want margin is
    let m = start;
    for (let n = 0; n < 200 && !allMountedIn(m, beyond); n++) m = mountStep(m, boxes(cam), 4);
    expect(allMountedIn(m, beyond)).toBe(true);
    expect(instancesIn(m, beyond)).toBe(reaching(layers, beyond).length);
    // an empty stretch of the scene is wholly drawn with nothing in it
    const empty = { x0: -5000, y0: -5000, x1: -4000, y1: -4000 };
    expect([allMountedIn(start, empty), instancesIn(start, empty)]).toEqual([true, 0]);
  });
});

describe("the margin the mounting fills at rest, for the picture's tiles", () => {
  /** A grid of instances 60 units apart, as dense as a wide tree's rows. */
  function grid(cols: number, rows: number): PlacedInstances {
    const instances: LayoutInstance[] = [];
    for (let r = 0; r < rows; r++) for (let c = 0; c < cols; c++) instances.push({ path: ["T", `G${r}_${c}`], nodeId: `G${r}_${c}`, x: c * 60, y: r * 60 });
    return { instances, dx: 0, dy: 0 };
  }
  const layers = [grid(160, 120)];

  // a small window at the least labelled zoom (tiles a third of the view tall), full HD, odd pixel phases
  it.each([
    { w: 816, h: 392, camera: { tx: -1500, ty: -900, k: 0.402 } },
    { w: 816, h: 392, camera: { tx: -1537.3, ty: -911.8, k: 0.402 } },
    { w: 1636, h: 752, camera: { tx: -1200.5, ty: -700.25, k: 0.402 } },
    { w: 600, h: 300, camera: { tx: -2000, ty: -1500, k: 1 } },
  ])("mounts every node reaching into the tiles around a $w × $h view", ({ w, h, camera }) => {
    const b = boxesOf(camera, w, h);
    let m = mountNeeded(startMounting(layers), b.need);
    for (let n = 0; n < 5000 && mountBehind(m, b); n++) m = mountStep(m, b, 40);
    expect(mountBehind(m, b)).toBe(false);
    const set = tileSetOf(camera, 1);
    const tiles = tilesOver(set, viewBox(camera, w, h, TILE_MARGIN));
    const undrawn = tiles.filter(([i, j]) => !allMountedIn(m, tileBox(set, i, j)));
    expect(undrawn).toEqual([]);
    // and what the rest keeps is no less than what it filled
    expect(prune(m, b.keep).mounted.size).toBe(m.mounted.size);
  });
});
