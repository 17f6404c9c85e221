// @vitest-environment jsdom
// The canvas's size: the first canvas reads it while it mounts; one mounted
// later (a switch of tabs) starts with the size last measured, fitted to its
// tree in its first drawing, and leaves the measuring to its resize observer.
import { act, type ReactElement, useRef } from "react";
import { createRoot, type Root } from "react-dom/client";
import type { SceneBox } from "./canvasHelpers";
import { fitCamera } from "./canvasGeometry";
import type { CanvasCamera } from "./useCanvasCamera";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const BOUNDS: SceneBox = { x0: -200, y0: -60, x1: 200, y1: 300 };

/** The area's size as the page would lay it out, the reads of it, and the resize observers to report from. */
let area = { w: 800, h: 500 };
let reads = 0;
let observers: { report(): void }[] = [];

class FakeResizeObserver {
  constructor(private readonly callback: () => void) {
    observers.push({ report: () => this.callback() });
  }
  observe(): void {}
  disconnect(): void {}
}

let root: Root;
let el: HTMLDivElement;
let useCanvasCamera: typeof import("./useCanvasCamera").useCanvasCamera;
/** What each drawing of the canvas had. */
let drawings: CanvasCamera[] = [];

function Canvas(): ReactElement {
  const host = useRef<HTMLDivElement>(null);
  const bounds = useRef<SceneBox>(BOUNDS);
  drawings.push(useCanvasCamera(host, bounds));
  return <div ref={host} />;
}

const mount = () => act(() => root.render(<Canvas />));
const unmount = () => act(() => root.render(<></>));
const report = () => act(() => observers.forEach((o) => o.report()));
const last = () => drawings[drawings.length - 1];

beforeEach(async () => {
  vi.resetModules();
  ({ useCanvasCamera } = await import("./useCanvasCamera"));
  area = { w: 800, h: 500 };
  reads = 0;
  observers = [];
  drawings = [];
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(() => {
    reads++;
    return { width: area.w, height: area.h, x: 0, y: 0, left: 0, top: 0, right: area.w, bottom: area.h, toJSON: () => ({}) } as DOMRect;
  });
  el = document.createElement("div");
  document.body.appendChild(el);
  root = createRoot(el);
});
afterEach(() => {
  act(() => root.unmount());
  el.remove();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("the canvas's size", () => {
  it("is read by the first canvas before it is drawn, and the camera fitted to it", () => {
    mount();
    expect(reads).toBe(1);
    expect(last().size).toEqual({ w: 800, h: 500, measured: true });
    expect(last().camera).toEqual(fitCamera(800, 500, BOUNDS));
    // the observer's first report of the same size draws nothing again
    const drawn = drawings.length;
    report();
    expect(drawings.length).toBe(drawn);
  });

  it("is known to a canvas mounted after one measured: fitted in its first drawing, without reading it while mounting", () => {
    mount();
    unmount();
    reads = 0;
    drawings = [];
    observers = [];
    mount();
    expect(reads).toBe(0);
    expect(drawings.length).toBe(1);
    expect(drawings[0].size).toEqual({ w: 800, h: 500, measured: true });
    expect(drawings[0].camera).toEqual(fitCamera(800, 500, BOUNDS));
    const camera = last().camera;
    report();
    expect(drawings.length).toBe(1);
    expect(last().camera).toBe(camera);
  });

  it("fits the camera again when the area has changed since it was measured", () => {
    mount();
    unmount();
    area = { w: 1200, h: 640 };
    observers = [];
    mount();
    report();
    expect(last().size).toEqual({ w: 1200, h: 640, measured: true });
    expect(last().camera).toEqual(fitCamera(1200, 640, BOUNDS));
    // a later change of size fits again while the view still shows the fit
    area = { w: 1000, h: 640 };
    report();
    expect(last().size.w).toBe(1000);
    expect(last().camera).toEqual(fitCamera(1000, 640, BOUNDS));
    // once the reader moved the camera, a change of size keeps it where they left it
    const moved = { tx: 40, ty: -30, k: 0.9 };
    act(() => last().setCamera(moved));
    area = { w: 900, h: 600 };
    report();
    expect(last().size.w).toBe(900);
    expect(last().camera).toBe(moved);
    // the fit button's fit is followed again
    act(() => last().fit());
    area = { w: 700, h: 500 };
    report();
    expect(last().camera).toEqual(fitCamera(700, 500, BOUNDS));
  });
});
