// @vitest-environment jsdom
// The camera outside Chromium (jsdom's user agent has no "Chrome/"): a pan
// moves the drawing's own transform, a zoom scales the drawn layer until the
// view rests.
import { act, type ReactElement, useRef } from "react";
import { createRoot, type Root } from "react-dom/client";
import type { Camera, SceneBox } from "./canvasHelpers";
import { ZOOM_MAX } from "./canvasHelpers";
import { type CanvasCamera, useCanvasCamera } from "./useCanvasCamera";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let el: HTMLDivElement;
let cam: CanvasCamera;

function Probe(): ReactElement {
  const host = useRef<HTMLDivElement>(null);
  const bounds = useRef<SceneBox>({ x0: -90, y0: -50, x1: 90, y1: 50 });
  cam = useCanvasCamera(host, bounds);
  return <div ref={host} data-testid="host" />;
}

beforeEach(() => {
  vi.useFakeTimers();
  el = document.createElement("div");
  document.body.appendChild(el);
  root = createRoot(el);
  act(() => root.render(<Probe />));
});
afterEach(() => {
  act(() => root.unmount());
  el.remove();
  vi.useRealTimers();
});

const wheel = (deltaY: number) =>
  act(() => {
    el.querySelector('[data-testid="host"]')!.dispatchEvent(new WheelEvent("wheel", { deltaY, clientX: 300, clientY: 200, bubbles: true, cancelable: true }));
  });
const rest = () => act(() => void vi.advanceTimersByTime(200));
const set = (c: Camera) => act(() => cam.setCamera(c));

describe("the camera the drawing is placed with", () => {
  it("moves the drawing's own transform through a pan, with no layer transform", () => {
    set({ tx: 10, ty: 20, k: 1 });
    rest();
    set({ tx: 40, ty: 25, k: 1 });
    expect(cam.moving).toBe(true);
    expect(cam.zooming).toBe(false);
    expect(cam.placed).toBe(cam.camera);
    expect(cam.layerTransform).toBeUndefined();
    rest();
    expect(cam.drawn).toBe(cam.camera);
    expect(cam.moving).toBe(false);
  });

  it("scales the drawn layer through a whole zoom, also on a step back to the drawn scale, until the rest", () => {
    // At the largest zoom a step in comes back to exactly the drawn scale.
    set({ tx: 0, ty: 0, k: ZOOM_MAX });
    rest();
    const drawn = cam.drawn;
    wheel(100);
    expect(cam.zooming).toBe(true);
    expect(cam.placed).toBe(drawn);
    expect(cam.layerTransform).toMatch(/scale\(0\.9/);
    wheel(-100);
    expect(cam.camera.k).toBe(drawn.k);
    expect(cam.zooming).toBe(true);
    expect(cam.placed).toBe(drawn);
    expect(cam.layerTransform).toMatch(/scale\(1\)$/);
    // A pan before the rest still moves the scaled layer.
    set({ ...cam.camera, tx: cam.camera.tx + 30 });
    expect(cam.placed).toBe(drawn);
    expect(cam.layerTransform).toMatch(/^translate\(30px, 0px\)/);
    rest();
    expect(cam.drawn).toBe(cam.camera);
    expect(cam.zooming).toBe(false);
    expect(cam.layerTransform).toBeUndefined();
    // The next pan moves the drawing's own transform again.
    set({ ...cam.camera, tx: cam.camera.tx - 5 });
    expect(cam.placed).toBe(cam.camera);
    expect(cam.layerTransform).toBeUndefined();
  });

  it("keeps a held pan moving through a pause, and rests only after the release", () => {
    set({ tx: 10, ty: 20, k: 1 });
    rest();
    act(() => cam.hold(true));
    set({ tx: 40, ty: 25, k: 1 });
    // the button stays down, the pointer still: no rest however long it waits
    act(() => void vi.advanceTimersByTime(2000));
    expect(cam.moving).toBe(true);
    expect(cam.drawn).not.toBe(cam.camera);
    set({ tx: 60, ty: 25, k: 1 });
    act(() => cam.hold(false));
    // the rest is counted from the release
    act(() => void vi.advanceTimersByTime(100));
    expect(cam.moving).toBe(true);
    rest();
    expect(cam.moving).toBe(false);
    expect(cam.drawn).toEqual({ tx: 60, ty: 25, k: 1 });
    // a release with nothing moved since the rest changes nothing
    act(() => cam.hold(true));
    act(() => cam.hold(false));
    expect(cam.moving).toBe(false);
  });
});
