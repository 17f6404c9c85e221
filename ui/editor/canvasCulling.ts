// Which part of the scene the canvas draws: the view of the camera the
// drawing was laid out with, widened by a margin, so that a pan shows drawn
// content until the drawing takes the new camera; and the zoom below which
// nodes are drawn as plain shapes.
import type { Camera, SceneBox } from "./canvasHelpers";
import type { LayoutInstance } from "../drawing/treeLayout";

/** The margin around the view, as a share of the view's width and height on each side. */
export const CULL_MARGIN = 0.35;

/** How far, in scene units, an instance's drawing reaches from its anchor (the widest box, labels under events, badges). */
export const INSTANCE_REACH = 160;

/** Below this zoom, labels, ids and badges cannot be read: nodes are drawn as plain shapes without text or effects. */
export const DETAIL_ZOOM_MIN = 0.4;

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

/** Whether nodes are drawn in full at this zoom. */
export function drawsDetail(k: number): boolean {
  return k >= DETAIL_ZOOM_MIN;
}
