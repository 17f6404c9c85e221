// Which part of the scene the canvas draws: the camera's view, widened by
// margins that are filled ahead of a pan (see useMountedInstances); and the
// zoom below which nodes are drawn as plain shapes.
import type { Camera, SceneBox } from "./canvasHelpers";
import type { LayoutInstance } from "../drawing/treeLayout";

/** How far, in scene units, an instance's drawing reaches from its anchor (the widest box, labels under events, badges). */
export const INSTANCE_REACH = 160;

/**
 * The smallest on-screen size, in device pixels, at which the nodes' labels (11 units) are drawn;
 * below it labels, ids and badges cannot be read and nodes are drawn as plain shapes without text
 * or effects. At one device pixel per CSS pixel this is the zoom 0.4.
 */
const DETAIL_TEXT_MIN_PX = 4.4;
const LABEL_SIZE = 11;

/** The scene rectangle shown through a camera in a view of w × h pixels, widened by `margin` of the view on each side. */
export function viewBox(camera: Camera, w: number, h: number, margin = 0): SceneBox {
  const mx = margin * w;
  const my = margin * h;
  return {
    x0: (-mx - camera.tx) / camera.k,
    y0: (-my - camera.ty) / camera.k,
    x1: (w + mx - camera.tx) / camera.k,
    y1: (h + my - camera.ty) / camera.k,
  };
}

/** Whether the view of `camera` lies inside `box`. */
export function viewInside(camera: Camera, w: number, h: number, box: SceneBox): boolean {
  const v = viewBox(camera, w, h);
  return v.x0 >= box.x0 && v.y0 >= box.y0 && v.x1 <= box.x1 && v.y1 <= box.y1;
}

/** Whether an instance of a layer drawn at (dx, dy) reaches into `box`. */
export function instanceInBox(inst: Pick<LayoutInstance, "x" | "y">, dx: number, dy: number, box: SceneBox, reach = INSTANCE_REACH): boolean {
  const x = inst.x + dx;
  const y = inst.y + dy;
  return x + reach >= box.x0 && x - reach <= box.x1 && y + reach >= box.y0 && y - reach <= box.y1;
}

/** Whether a horizontal span [x0, x1] × [y0, y1] of a layer drawn at (dx, dy) reaches into `box`. */
export function spanInBox(x0: number, x1: number, y0: number, y1: number, dx: number, dy: number, box: SceneBox): boolean {
  return x1 + dx >= box.x0 && x0 + dx <= box.x1 && y1 + dy >= box.y0 && y0 + dy <= box.y1;
}

/** Whether nodes are drawn in full at this zoom: whether their labels come out large enough on this screen. */
export function drawsDetail(k: number, pixelRatio = 1): boolean {
  return k * LABEL_SIZE * (Number.isFinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1) >= DETAIL_TEXT_MIN_PX - 1e-9;
}

/** What a layer of the scene offers to the mounting: its instances and where it is drawn. */
export interface PlacedInstances {
  instances: readonly LayoutInstance[];
  dx: number;
  dy: number;
}

/**
 * The margins, as shares of the view on each side, that decide which
 * instances are in the DOM while the camera moves: those reaching into the
 * view and `MOUNT_NEED_MARGIN` are mounted at once; once the view and
 * `MOUNT_AHEAD_MARGIN` leave the part where everything is mounted, the
 * instances up to `MOUNT_WANT_MARGIN` are mounted a few per frame, the
 * nearest first; past `MOUNT_KEEP_MARGIN` they are taken out again.
 */
export const MOUNT_NEED_MARGIN = 0.1;
export const MOUNT_AHEAD_MARGIN = 0.3;
export const MOUNT_WANT_MARGIN = 0.5;
export const MOUNT_KEEP_MARGIN = 0.8;

/** How many instances one frame mounts ahead of the view: plain shapes count 1, nodes in full detail 3. */
export const MOUNT_BUDGET = 12;
export const FULL_DETAIL_COST = 3;

/** Whether box `inner` lies inside box `outer`. */
export function boxInside(inner: SceneBox, outer: SceneBox): boolean {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

/** The part two boxes share (empty, with x1 < x0 or y1 < y0, when they do not meet). */
export function boxIntersection(a: SceneBox, b: SceneBox): SceneBox {
  return { x0: Math.max(a.x0, b.x0), y0: Math.max(a.y0, b.y0), x1: Math.min(a.x1, b.x1), y1: Math.min(a.y1, b.y1) };
}

/** The instances that reach into `box` and are not in `mounted`, the nearest to `near` first. */
export function missingIn(layers: readonly PlacedInstances[], mounted: ReadonlySet<LayoutInstance>, box: SceneBox, near: SceneBox): LayoutInstance[] {
  const out: { inst: LayoutInstance; d: number }[] = [];
  for (const l of layers) {
    for (const inst of l.instances) {
      if (mounted.has(inst) || !instanceInBox(inst, l.dx, l.dy, box)) continue;
      const x = inst.x + l.dx;
      const y = inst.y + l.dy;
      const ox = x < near.x0 ? near.x0 - x : x > near.x1 ? x - near.x1 : 0;
      const oy = y < near.y0 ? near.y0 - y : y > near.y1 ? y - near.y1 : 0;
      out.push({ inst, d: ox * ox + oy * oy });
    }
  }
  out.sort((a, b) => a.d - b.d);
  return out.map((o) => o.inst);
}

/** The mounted instances that no longer reach into `box`. */
export function mountedOutside(layers: readonly PlacedInstances[], mounted: ReadonlySet<LayoutInstance>, box: SceneBox): LayoutInstance[] {
  const out: LayoutInstance[] = [];
  for (const l of layers) for (const inst of l.instances) if (mounted.has(inst) && !instanceInBox(inst, l.dx, l.dy, box)) out.push(inst);
  return out;
}
