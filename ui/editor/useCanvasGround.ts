// The dotted ground under the drawing. It covers the view and little more:
// its pattern costs paint for all of its rectangle.
import { useState } from "react";
import type { Camera, SceneBox } from "./canvasHelpers";
import { boxInside, boxIntersection, viewBox } from "./canvasCulling";

const GROUND_MARGIN = 0.05;
const GROUND_ZOOM_MARGIN = 0.35;
/** Where the moved layer is copied, how far the ground reaches past the view on each side, in views. */
const GROUND_LAYER_MARGIN = 0.6;

const NONE: SceneBox = { x0: 0, y0: 0, x1: 0, y1: 0 };

/**
 * The ground's rectangle for the camera. Painted afresh at every step, it
 * follows the camera through a pan; while a zoom scales the drawing it stays
 * put (a change inside the scaled drawing repaints all of it), with a margin
 * for zooming out before the rest. Where the drawing is a composited layer
 * moved and scaled as one piece (`layered`), the ground keeps its rectangle
 * for as long as the view stays inside it, as any change of it would paint
 * the whole layer again; it reaches far enough past the view for a gesture.
 * `complete` is the box in which every instance is drawn (the ground stops there).
 */
export function useCanvasGround(camera: Camera, drawn: Camera, w: number, h: number, zooming: boolean, layered: boolean, complete: SceneBox | null): SceneBox {
  const [kept, setKept] = useState<SceneBox | null>(null);
  if (layered) {
    const view = viewBox(camera, w, h);
    if (kept && boxInside(view, kept)) return kept;
    const next = viewBox(camera, w, h, GROUND_LAYER_MARGIN);
    setKept(next);
    return next;
  }
  if (kept) setKept(null);
  if (!complete) return NONE;
  const groundView = zooming ? viewBox(drawn, w, h, GROUND_ZOOM_MARGIN) : viewBox(camera, w, h, GROUND_MARGIN);
  return boxIntersection(complete, groundView);
}
