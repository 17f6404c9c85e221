// Which instances of the scene are in the DOM. They follow the camera, not
// the drawing: what reaches into the view is mounted in the same render as
// the camera step that shows it, the margin ahead of the view is filled a
// few instances per frame, the nearest first, and what the view has left far
// behind is taken out. So a pan never mounts a whole window of nodes in one
// commit, and the rest after a pan changes no node at all.
import { useEffect, useRef, useState } from "react";
import type { Camera, SceneBox } from "./canvasHelpers";
import type { LayoutInstance } from "../drawing/treeLayout";
import {
  FULL_DETAIL_COST,
  MOUNT_AHEAD_MARGIN,
  MOUNT_BUDGET,
  MOUNT_KEEP_MARGIN,
  MOUNT_NEED_MARGIN,
  MOUNT_WANT_MARGIN,
  type PlacedInstances,
  boxInside,
  boxIntersection,
  instanceInBox,
  missingIn,
  mountedOutside,
  viewBox,
} from "./canvasCulling";
import { TILE_H, TILE_W } from "./canvasTiles";

export interface Mounting {
  layers: readonly PlacedInstances[];
  mounted: ReadonlySet<LayoutInstance>;
  /** Every instance that reaches into this box is mounted; null before the first view. */
  complete: SceneBox | null;
  /** Whether mounted instances past the keep margin are still to be taken out. */
  excess: boolean;
  /** Whether the margin ahead of the view is being filled. */
  filling: boolean;
  /** Whether the camera was at rest when this was made. */
  still: boolean;
}

export function startMounting(layers: readonly PlacedInstances[]): Mounting {
  return { layers, mounted: new Set(), complete: null, excess: false, filling: false, still: false };
}

/** The mounting of new layers (after an edit): every instance in the complete box, old or new. */
export function remount(m: Mounting, layers: readonly PlacedInstances[]): Mounting {
  const mounted = new Set<LayoutInstance>();
  if (m.complete) for (const l of layers) for (const i of l.instances) if (instanceInBox(i, l.dx, l.dy, m.complete)) mounted.add(i);
  return { ...m, layers, mounted, excess: false };
}

/** Whether every instance that reaches into `box` is mounted. */
export function allMountedIn(m: Mounting, box: SceneBox): boolean {
  if (m.complete && boxInside(box, m.complete)) return true;
  for (const l of m.layers) for (const i of l.instances) if (!m.mounted.has(i) && instanceInBox(i, l.dx, l.dy, box)) return false;
  return true;
}

/** How many instances reach into `box`. */
export function instancesIn(m: Mounting, box: SceneBox): number {
  let n = 0;
  for (const l of m.layers) for (const i of l.instances) if (instanceInBox(i, l.dx, l.dy, box)) n++;
  return n;
}

/** Mounts at once whatever reaches into `need` and is missing, unless the complete box holds `need`. */
export function mountNeeded(m: Mounting, need: SceneBox): Mounting {
  if (m.complete && boxInside(need, m.complete)) return m;
  const missing = missingIn(m.layers, m.mounted, need, need);
  const mounted = missing.length > 0 ? new Set([...m.mounted, ...missing]) : m.mounted;
  return { ...m, mounted, complete: need };
}

/** Takes out at most `limit` mounted instances that no longer reach into `keep`. */
export function prune(m: Mounting, keep: SceneBox, limit = Infinity): Mounting {
  const out = mountedOutside(m.layers, m.mounted, keep);
  if (out.length === 0) return m.excess ? { ...m, excess: false } : m;
  const mounted = new Set(m.mounted);
  for (const i of out.slice(0, limit)) mounted.delete(i);
  return { ...m, mounted, complete: m.complete && boxIntersection(m.complete, keep), excess: out.length > limit };
}

/** The boxes of a camera's view that the mounting works with (see the margins in canvasCulling). */
export interface MountBoxes {
  view: SceneBox;
  need: SceneBox;
  ahead: SceneBox;
  want: SceneBox;
  keep: SceneBox;
}

/** Whether the mounting has work left for this view: a margin to fill or instances to take out. */
export function mountBehind(m: Mounting, b: MountBoxes): boolean {
  return m.filling || m.excess || !m.complete || !boxInside(b.ahead, m.complete);
}

/**
 * One frame's step: once the view and its ahead margin leave the complete
 * box, up to `budget` of the instances missing in `want`, the nearest to the
 * view first, until none is missing and `want` is complete; then a step
 * takes out what lies past `keep`. Returns `m` itself when there is nothing to do.
 */
export function mountStep(m: Mounting, b: MountBoxes, budget: number): Mounting {
  if (!mountBehind(m, b)) return m;
  if (!m.filling && m.complete && boxInside(b.ahead, m.complete)) return prune(m, b.keep, 4 * budget);
  const missing = missingIn(m.layers, m.mounted, b.want, b.view);
  if (missing.length > budget) {
    const mounted = new Set(m.mounted);
    for (const i of missing.slice(0, budget)) mounted.add(i);
    return { ...m, mounted, filling: true };
  }
  const mounted = missing.length > 0 ? new Set([...m.mounted, ...missing]) : m.mounted;
  return { ...m, mounted, complete: b.want, filling: false, excess: true };
}

/** `box` grown by px × py pixels of the view on each side. */
function grown(box: SceneBox, px: number, py: number, k: number): SceneBox {
  return { x0: box.x0 - px / k, y0: box.y0 - py / k, x1: box.x1 + px / k, y1: box.y1 + py / k };
}

/**
 * The boxes of a camera's view that the mounting works with. The wanted and
 * kept parts reach one tile past their margins: the picture's tiles cover the
 * half view around the view in whole tiles, and a tile is made only once every
 * node reaching into it is mounted, so in a small window the tiles at the
 * margin's edge (a third of the view tall) would otherwise never be made.
 */
export function boxesOf(camera: Camera, w: number, h: number): MountBoxes {
  return {
    view: viewBox(camera, w, h),
    need: viewBox(camera, w, h, MOUNT_NEED_MARGIN),
    ahead: viewBox(camera, w, h, MOUNT_AHEAD_MARGIN),
    want: grown(viewBox(camera, w, h, MOUNT_WANT_MARGIN), TILE_W, TILE_H, camera.k),
    keep: grown(viewBox(camera, w, h, MOUNT_KEEP_MARGIN), TILE_W, TILE_H, camera.k),
  };
}

/**
 * The instances of `layers` to draw for `camera` in a view of w × h pixels.
 * `still` is true while the camera rests; `detail` whether nodes are drawn in
 * full (they cost more to mount, so fewer are mounted per frame).
 */
export function useMountedInstances(layers: readonly PlacedInstances[], camera: Camera, w: number, h: number, still: boolean, detail: boolean): Mounting {
  const [state, setState] = useState(() => startMounting(layers));
  const boxes = boxesOf(camera, w, h);
  let m = state;
  if (m.layers !== layers) m = remount(m, layers);
  // At rest, what lies far away goes at once: a zoom's rest may redraw every mounted node in full detail.
  if (still !== m.still) m = still ? { ...prune(m, boxes.keep), still } : { ...m, still };
  m = mountNeeded(m, boxes.need);
  if (m !== state) setState(m);

  const latest = useRef({ camera, w, h, detail });
  latest.current = { camera, w, h, detail };
  const behind = mountBehind(m, boxes);
  useEffect(() => {
    if (!behind) return;
    const frame = requestAnimationFrame(() => {
      const { camera, w, h, detail } = latest.current;
      const budget = detail ? Math.max(1, Math.floor(MOUNT_BUDGET / FULL_DETAIL_COST)) : MOUNT_BUDGET;
      setState((cur) => mountStep(cur, boxesOf(camera, w, h), budget));
    });
    return () => cancelAnimationFrame(frame);
  }, [behind, state, camera, w, h]);
  return m;
}
