// While a pan or a wheel zoom moves the view, the canvas shows a picture of
// the drawing (canvasSnapshot) moved and scaled on a 2-D canvas over the
// hidden SVG; once the view rests the live drawing takes the camera and
// shows again in the same frame. The picture is made when the gesture
// starts, from the drawing as it stood; until it is ready, and once the view
// has left it, the SVG itself moves.
import { type RefObject, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { Camera } from "./canvasHelpers";
import { type Snapshot, paintSnapshot, snapshotCovers, snapshotMarkup, snapshotPlace } from "./canvasSnapshot";

export interface GestureSnapshot {
  /** True while the picture stands in for the drawing. */
  showing: boolean;
  /** The camera the picture was made with, while it shows: the hidden drawing stays as it was meanwhile. */
  frozen: Camera | null;
  canvasRef: RefObject<HTMLCanvasElement | null>;
}

/**
 * `placed` is the camera the SVG's own transform holds; `moving` whether the
 * view has not rested since its last step; `enabled` whether the web view
 * paints without compositing (where a moved layer is copied anyway).
 */
export function useGestureSnapshot(
  host: RefObject<HTMLDivElement | null>,
  svg: RefObject<SVGSVGElement | null>,
  camera: Camera,
  placed: Camera,
  moving: boolean,
  size: { w: number; h: number },
  background: string,
  enabled: boolean,
  pictured: (camera: Camera) => (layer: string, key: string) => boolean,
): GestureSnapshot {
  const [snap, setSnap] = useState<Snapshot | null>(null);
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const placedRef = useRef(placed);
  placedRef.current = placed;

  useEffect(() => {
    if (!enabled || !moving || !svg.current || !host.current) return;
    let live = true;
    const style = getComputedStyle(host.current);
    const cam = placedRef.current;
    const { markup, x0, y0, w, h } = snapshotMarkup(
      svg.current,
      size.w,
      size.h,
      { family: style.fontFamily, size: style.fontSize, lineHeight: style.lineHeight, color: style.color },
      pictured(cam),
    );
    const ratio = window.devicePixelRatio || 1;
    void paintSnapshot(markup, w, h, ratio).then((bitmap) => {
      if (live && bitmap) setSnap({ bitmap, camera: cam, x0, y0, w, h });
    });
    return () => {
      live = false;
      setSnap(null);
    };
    // one picture per gesture, of the drawing as the gesture found it
  }, [enabled, moving]); // eslint-disable-line react-hooks/exhaustive-deps

  // A view carried past the picture's edge goes back to the live drawing for the rest of the gesture.
  const [outgrown, setOutgrown] = useState<Snapshot | null>(null);
  const covers = snap !== null && snapshotCovers(snap, camera, size.w, size.h);
  if (snap && !covers && outgrown !== snap) setOutgrown(snap);
  const showing = enabled && moving && snap !== null && outgrown !== snap;
  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    if (!showing || !snap || !canvas) return;
    const ratio = window.devicePixelRatio || 1;
    const pw = Math.max(1, Math.round(size.w * ratio));
    const ph = Math.max(1, Math.round(size.h * ratio));
    if (canvas.width !== pw) canvas.width = pw;
    if (canvas.height !== ph) canvas.height = ph;
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    const at = snapshotPlace(snap, camera);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, size.w, size.h);
    ctx.imageSmoothingEnabled = true;
    ctx.drawImage(snap.bitmap, at.x, at.y, at.w, at.h);
  }, [showing, snap, camera, size.w, size.h, background]);

  return { showing, frozen: showing && snap ? snap.camera : null, canvasRef };
}
