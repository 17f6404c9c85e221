// The canvas camera: its animated moves, the wheel, the container's size
// (fitted once it is first known), and the camera the drawing is laid out
// with. While the view moves, the drawn SVG is shifted and scaled as one
// layer; the drawing takes the camera itself once the view has rested for a
// moment, so that text and strokes are drawn afresh at the new zoom. Which
// nodes are drawn follows the camera itself (useMountedInstances), so a pan
// never has to redraw the drawing to show the nodes it brings into view.
import { type RefObject, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { fitCamera, sameView, zoomAbout } from "./canvasGeometry";
import { type Camera, type SceneBox, easeOutCubic, lerpCamera } from "./canvasHelpers";
import { compositesLayers } from "../platform/compositing";

/** How long the camera must rest before the drawing takes it. */
const REST_MS = 140;
/** How late the rest's timer may fire and still count the camera as rested. */
const LATE_MS = 40;

/**
 * Whether the web view moves a transformed layer by compositing it (Chromium)
 * or repaints the page for it. WebKitGTK painting without compositing
 * repaints the whole window for a CSS transform on the drawing but only the
 * canvas for a change of the drawing's own SVG transform, so there a pan
 * moves the drawing's transform itself; a zoom still scales the layer until
 * the rest, as redrawing at every scale would lay out every text again.
 */
const COMPOSITES_MOVED_LAYER = compositesLayers();

export interface CanvasSize {
  w: number;
  h: number;
  measured: boolean;
}

export interface CanvasCamera {
  camera: Camera;
  cameraRef: RefObject<Camera>;
  /** The camera the drawing was last laid out with. */
  drawn: Camera;
  /** True from the first camera step until the view has rested. */
  moving: boolean;
  /** True from the first step that changes the zoom until the view has rested. */
  zooming: boolean;
  /** True from a step of the user's own (a pan, a wheel click) until the view has rested, unless an animated move took over. */
  steered: boolean;
  /** The camera the drawing's own transform takes: the drawn one, or the current one while a pan moves a repainted view. */
  placed: Camera;
  /** The CSS transform that carries the placed drawing to the current camera, while they differ. */
  layerTransform: string | undefined;
  size: CanvasSize;
  sizeRef: RefObject<CanvasSize>;
  setCamera(c: Camera): void;
  /** A camera step of the user's own: a pan's or a wheel click's. */
  steer(c: Camera): void;
  /**
   * Holds the view as moving while on (a pan whose button is down): the
   * drawing takes the camera only once the hold is off and the view has rested.
   */
  hold(on: boolean): void;
  animateTo(target: Camera): void;
  stopAnim(): void;
  fit(): void;
}

/**
 * The size the canvas last measured. Every document's canvas fills the same
 * area, so a canvas mounted on a switch of tabs starts with it, fitted to its
 * tree in its first drawing, and leaves the measuring to its resize observer
 * (which reports once the frame is laid out): reading the size while it
 * mounts would lay the whole page out an extra time and draw the canvas twice.
 */
let lastSize: CanvasSize | null = null;

/**
 * The camera and size of a canvas. `boundsRef` holds the tree's bounds by the
 * time this runs: the first camera is fitted to them.
 */
export function useCanvasCamera(host: RefObject<HTMLDivElement | null>, boundsRef: RefObject<SceneBox>): CanvasCamera {
  const [camera, setCameraState] = useState<Camera>(() => (lastSize ? fitCamera(lastSize.w, lastSize.h, boundsRef.current) : { tx: 0, ty: 0, k: 1 }));
  const [drawn, setDrawn] = useState<Camera>(camera);
  const cameraRef = useRef(camera);
  // The camera the last fit chose: while the view still shows it (or moves to it), a
  // change of the canvas's size fits again, so the tree stays whole in the new size.
  const fittedRef = useRef<Camera | null>(lastSize ? camera : null);
  const animTarget = useRef<Camera | null>(null);
  const [size, setSize] = useState<CanvasSize>(() => lastSize ?? { w: 1000, h: 700, measured: false });
  const sizeRef = useRef(size);
  sizeRef.current = size;
  const anim = useRef<number | null>(null);
  const steeredRef = useRef(false);
  // A pan paused with its button down keeps moving the picture afterwards: resting meanwhile would
  // draw the drawing at the paused camera and leave the rest of the pan without its picture.
  const held = useRef(false);
  const [releases, setReleases] = useState(0);
  const hold = useCallback((on: boolean) => {
    if (held.current === on) return;
    held.current = on;
    // the rest is counted from the release
    if (!on) setReleases((n) => n + 1);
  }, []);

  const setCamera = useCallback((c: Camera) => {
    cameraRef.current = c;
    setCameraState(c);
  }, []);
  const steer = useCallback(
    (c: Camera) => {
      steeredRef.current = true;
      setCamera(c);
    },
    [setCamera],
  );
  const stopAnim = useCallback(() => {
    if (anim.current !== null) cancelAnimationFrame(anim.current);
    anim.current = null;
  }, []);
  const animateTo = useCallback(
    (target: Camera) => {
      stopAnim();
      const from = cameraRef.current;
      if (from === target) return;
      animTarget.current = target;
      steeredRef.current = false;
      const t0 = performance.now();
      const step = (now: number) => {
        const t = Math.min(1, (now - t0) / 250);
        setCamera(lerpCamera(from, target, easeOutCubic(t)));
        anim.current = t < 1 ? requestAnimationFrame(step) : null;
      };
      anim.current = requestAnimationFrame(step);
    },
    [setCamera, stopAnim],
  );
  useEffect(() => () => stopAnim(), [stopAnim]);

  // The view counts as moving until the camera has rested: while a large
  // drawing moves in Chromium, its nodes share one shadow filter per layer
  // (see kolve.css). A zoom waits for the rest too: drawing every step
  // afresh would lay out every text again at each new scale.
  // A timer that fires late found the page busy (a long frame): the steps
  // the gesture sent meanwhile may still be queued, so it waits once more.
  useEffect(() => {
    if (drawn === camera) return;
    let t = 0;
    const arm = () => {
      const due = performance.now() + REST_MS;
      t = window.setTimeout(() => {
        if (performance.now() - due > LATE_MS || held.current) return arm();
        steeredRef.current = false;
        setDrawn(camera);
      }, REST_MS);
    };
    arm();
    return () => window.clearTimeout(t);
  }, [camera, drawn, releases]);
  const moving = drawn !== camera;
  // A zoom scales the layer until the rest, also through the steps that come
  // back to the drawn scale (a zoom out to the least zoom ends on it): going
  // over to the drawing's own transform and back repaints the whole window twice.
  const [zoomedFrom, setZoomedFrom] = useState<Camera | null>(null);
  if (camera.k !== drawn.k && zoomedFrom !== drawn) setZoomedFrom(drawn);
  const zooming = moving && (camera.k !== drawn.k || zoomedFrom === drawn);
  const placed = !COMPOSITES_MOVED_LAYER && !zooming ? camera : drawn;
  const settle = camera.k / placed.k;
  const layerTransform = placed === camera ? undefined : `translate(${camera.tx - settle * placed.tx}px, ${camera.ty - settle * placed.ty}px) scale(${settle})`;

  const fit = useCallback(() => {
    const { w, h } = sizeRef.current;
    const target = fitCamera(w, h, boundsRef.current);
    fittedRef.current = target;
    animateTo(target);
  }, [animateTo, boundsRef]);

  useLayoutEffect(() => {
    const el = host.current;
    if (!el) return;
    // the first measurement fits the camera, unless it was fitted to that size already
    let first = true;
    const measure = () => {
      const r = el.getBoundingClientRect();
      if (r.width <= 0 || r.height <= 0) return;
      const known = sizeRef.current;
      const same = known.measured && known.w === r.width && known.h === r.height;
      if (!same) {
        const next = { w: r.width, h: r.height, measured: true };
        sizeRef.current = next;
        lastSize = next;
        setSize(next);
      }
      const fitted = fittedRef.current;
      const wasFitted = fitted !== null && (sameView(cameraRef.current, fitted) || (anim.current !== null && animTarget.current === fitted));
      if (first || (!same && wasFitted)) {
        first = false;
        if (!same) {
          stopAnim();
          const next = fitCamera(r.width, r.height, boundsRef.current);
          fittedRef.current = next;
          setCamera(next);
        }
      }
    };
    // The first canvas has no size to start with: it reads its own before it is drawn.
    if (!sizeRef.current.measured) measure();
    const ro = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    ro?.observe(el);
    return () => ro?.disconnect();
  }, [host, setCamera, stopAnim, boundsRef]);

  useEffect(() => {
    const el = host.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      const t = e.target as Element | null;
      if (t?.closest?.('[role="dialog"], [data-kolve-dialog]')) return;
      e.preventDefault();
      stopAnim();
      const r = el.getBoundingClientRect();
      steer(zoomAbout(cameraRef.current, e.deltaY < 0 ? 1.1 : 1 / 1.1, e.clientX - r.left, e.clientY - r.top));
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [host, steer, stopAnim]);

  return {
    camera,
    cameraRef,
    drawn,
    placed,
    moving,
    zooming,
    steered: moving && steeredRef.current,
    layerTransform,
    size,
    sizeRef,
    setCamera,
    steer,
    hold,
    animateTo,
    stopAnim,
    fit,
  };
}
