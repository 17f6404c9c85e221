// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { TileCache } from "./tileCache";
import type { Camera } from "./canvasHelpers";
import { tileBox, tileSetOf } from "./canvasTiles";

const NS = "http://www.w3.org/2000/svg";

function el(name: string, attrs: Record<string, string>, ...kids: Element[]): Element {
  const e = document.createElementNS(NS, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  for (const k of kids) e.appendChild(k);
  return e;
}

const AT: Record<string, [number, number]> = { a: [100, 50], b: [3000, 50], c: [6000, 50] };

/** A drawing of nodes a (near the origin) and b (far to the right), and a cache holding three tiles at zoom 1: two over a, one over b. */
function setUp(wants: ConstructorParameters<typeof TileCache>[1] = () => null) {
  const node = (key: string) => el("g", { "data-key": key, "data-layer": "main" }, el("circle", { r: "20" }));
  const a = node("a");
  const b = node("b");
  const shapes = el("g", { "data-shadows": "" }, a, b);
  const layer = el("g", { "data-layer": "main" }, shapes);
  const scene = el("g", { "data-scene": "" }, layer);
  const ground = el("rect", { "data-ground": "", x: "0", y: "0", width: "10", height: "10" });
  const camera = el("g", { "data-camera": "", transform: "translate(0 0) scale(1)" }, ground, scene);
  const defs = el("defs", {}, el("filter", { id: "nodeShadow" }));
  const svg = el("svg", {}, defs, camera) as SVGSVGElement;
  document.body.appendChild(svg);
  const cache = new TileCache(
    svg,
    wants,
    (_layer, key) => {
      const p = AT[key];
      return p ? { x0: p[0] - 160, y0: p[1] - 160, x1: p[0] + 160, y1: p[1] + 160 } : null;
    },
    () => ({ family: "serif", size: "13px", lineHeight: "normal", color: "black" }),
  );
  const set = tileSetOf({ tx: 0, ty: 0, k: 1 }, 1);
  cache.set = set;
  const bitmap = document.createElement("canvas");
  // tiles (0, 0) and (1, 0) both hold a (a reaches 160 units); (11, 0) holds b
  for (const [i, held] of [
    [0, [a]],
    [1, [a]],
    [11, [b]],
  ] as const)
    cache.tiles.set(`${i},0`, { i, j: 0, bitmap, sx: 0, held: new Set(held), stale: false });
  const stale = () => {
    cache.flush();
    return [...cache.tiles.values()].filter((t) => t.stale).map((t) => t.i);
  };
  const freshen = () => {
    cache.flush();
    for (const t of cache.tiles.values()) t.stale = false;
  };
  return { svg, a, b, shapes, layer, camera, ground, defs, cache, set, stale, freshen };
}

describe("the tile cache", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("marks stale only the tiles a change of the drawing reaches", () => {
    const d = setUp();
    expect(tileBox(d.set, 11, 0).x0).toBeLessThan(AT.b[0]);
    // the camera and the ground follow the view: no tile changes
    d.camera.setAttribute("transform", "translate(-40 0) scale(1)");
    d.ground.setAttribute("width", "400");
    d.svg.setAttribute("data-moving", "none");
    // the long press's ring comes and goes over a node: the picture never holds it
    const ring = el("g", { "data-transient": "" }, el("circle", { cx: "100", cy: "50", r: "7" }));
    d.camera.appendChild(ring);
    ring.firstElementChild!.setAttribute("r", "8");
    ring.remove();
    expect(d.stale()).toEqual([]);
    // a filter put on a node: the tiles that hold it
    d.a.setAttribute("filter", "url(#other)");
    expect(d.stale()).toEqual([0, 1]);
    d.freshen();
    // a text changed inside a node
    d.b.firstElementChild!.appendChild(document.createTextNode("x"));
    expect(d.stale()).toEqual([11]);
    d.freshen();
    // a node taken out (a deletion, or the mounting leaving it behind): the tiles that held it
    d.b.remove();
    expect(d.stale()).toEqual([11]);
    d.freshen();
    // a node mounted where a tile lies, and one far from every tile
    d.shapes.appendChild(el("g", { "data-key": "b", "data-layer": "main" }));
    d.shapes.appendChild(el("g", { "data-key": "c", "data-layer": "main" }));
    expect(d.stale()).toEqual([11]);
    d.freshen();
    // an overlay appears over the camera (a handle) where it lies
    const handle = el("circle", { cx: "3000", cy: "50", r: "5" });
    // the test's document lays nothing out: the geometry the web view would measure
    Object.assign(handle, { getBBox: () => ({ x: 2995, y: 45, width: 10, height: 10 }) });
    d.camera.appendChild(handle);
    expect(d.stale()).toEqual([11]);
    d.cache.close();
    d.svg.remove();
  });

  it.each([
    ["a definition", (d: ReturnType<typeof setUp>) => d.defs.firstElementChild!.setAttribute("x", "-50%")],
    ["a layer's offset", (d: ReturnType<typeof setUp>) => d.layer.setAttribute("transform", "translate(10 0)")],
    ["a layer added", (d: ReturnType<typeof setUp>) => d.shapes.parentElement!.appendChild(el("g", {}, el("path", { d: "M0 0" })))],
  ])("marks every tile stale on a change of %s", (_what, change) => {
    const d = setUp();
    change(d);
    expect(d.stale()).toEqual([0, 1, 11]);
    d.cache.close();
    d.svg.remove();
  });

  it("offers a gesture the tiles of a view only while all of them are fresh", () => {
    const d = setUp();
    const view = { x0: 10, y0: 10, x1: 400, y1: 100 };
    expect(d.cache.covering(d.set, view)?.map((t) => t.i)).toEqual([0, 1]);
    // a view reaching past the tiles
    expect(d.cache.covering(d.set, { ...view, x1: 600 })).toBeNull();
    d.a.setAttribute("filter", "url(#other)");
    expect(d.cache.covering(d.set, view)).toBeNull();
    // another zoom's set has no tiles
    expect(d.cache.covering(tileSetOf({ tx: 0, ty: 0, k: 2 }, 1), { x0: 3000, y0: 10, x1: 3010, y1: 20 })).toBeNull();
    d.cache.close();
    d.svg.remove();
  });

  it.each([
    ["an edit (a node resized) drops it", (d: ReturnType<typeof setUp>) => d.b.firstElementChild!.setAttribute("r", "24"), 0],
    ["a camera step keeps it", (d: ReturnType<typeof setUp>) => d.camera.setAttribute("transform", "translate(-40 0) scale(1)"), 1],
    ["the drawing moved out of view keeps it", (d: ReturnType<typeof setUp>) => d.svg.setAttribute("style", "transform: translate(-99999px, 0px)"), 1],
  ])("a frame asked for before a change: %s", async (_what, change, asks) => {
    // the frames the cache asks for, run by hand
    const frames = new Map<number, FrameRequestCallback>();
    let next = 1;
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => (frames.set(next, cb), next++));
    vi.stubGlobal("cancelAnimationFrame", (id: number) => frames.delete(id));
    const wants = vi.fn(() => null);
    const d = setUp(wants);
    d.cache.wake();
    expect(frames.size).toBe(1);
    change(d);
    await Promise.resolve();
    for (const cb of frames.values()) cb(0);
    // the tiles are asked what to make only in a frame that still runs
    expect(wants).toHaveBeenCalledTimes(asks);
    d.cache.close();
    d.svg.remove();
  });
  it.each([
    ["the hover's glow coming", (d: Drawing) => d.a.firstElementChild!.setAttribute("filter", "url(#nodeHoverGlow)"), []],
    [
      "the hover's glow coming and going",
      (d: Drawing) => {
        d.b.firstElementChild!.setAttribute("filter", "url(#nodeHoverGlow)");
        d.b.firstElementChild!.removeAttribute("filter");
      },
      [],
    ],
    ["another filter put on a node", (d: Drawing) => d.a.firstElementChild!.setAttribute("filter", "url(#other)"), [0, 1]],
    [
      "a hover handle added over a node, changed and taken out",
      (d: Drawing) => {
        const port = el("g", { "data-transient": "" }, el("circle", { cx: "100", cy: "124", r: "5" }));
        d.handles.appendChild(port);
        port.firstElementChild!.setAttribute("r", "6");
        port.remove();
      },
      [],
    ],
    ["a lasting handle added over a node", (d: Drawing) => d.handles.appendChild(el("rect", { x: "97", y: "44", width: "6", height: "12" })), [0]],
  ])("a mark that shows only at rest makes no tile stale: %s", (_what, change, stale) => {
    const base = setUp();
    // an overlay of the camera holding the handles (the test's document lays nothing out: its measured box)
    const handles = el("g", {});
    Object.assign(handles, { getBBox: () => ({ x: 90, y: 40, width: 20, height: 90 }) });
    base.camera.appendChild(handles);
    const d = { ...base, handles };
    d.freshen();
    change(d);
    expect(d.stale()).toEqual(stale);
    d.cache.close();
    d.svg.remove();
  });

  it("keeps the last zooms' tiles for a gesture while the new zoom's are made, stale with the drawing, and takes them back", () => {
    const d = setUp();
    const use = (camera: Camera) => (d.cache as unknown as { use(c: Camera): unknown }).use(camera);
    const view = { x0: 10, y0: 10, x1: 400, y1: 100 };
    expect(d.cache.coveringSet(view)?.set).toBe(d.set);
    // a wheel click rested at a new zoom: its set has no tiles yet, the last one's still cover the view
    use({ tx: -20, ty: -5, k: 1.1 });
    expect(d.cache.set).not.toBe(d.set);
    expect(d.cache.tiles.size).toBe(0);
    const kept = d.cache.coveringSet(view);
    expect(kept?.set).toBe(d.set);
    expect(kept?.tiles.map((t) => t.i).sort((x, y) => x - y)).toEqual([0, 1, 11]);
    // a view past the kept tiles is not covered
    expect(d.cache.coveringSet({ ...view, x1: 600 })).toBeNull();
    // the kept tiles go stale with the drawing as the current ones do
    d.a.firstElementChild!.setAttribute("r", "24");
    expect(d.cache.coveringSet(view)).toBeNull();
    expect(d.cache.coveringSet({ x0: 2900, y0: 10, x1: 3010, y1: 20 })?.set).toBe(d.set);
    // three more rests, each set with a tile made: the first set is still kept and still covers the view
    // at the last zoom; back at its zoom its tiles are the current ones again
    const bitmap = document.createElement("canvas");
    d.cache.tiles.set("5,5", { i: 5, j: 5, bitmap, sx: 0, held: new Set(), stale: false });
    for (const k of [1.21, 1.331, 1.4641]) {
      use({ tx: -20 * k, ty: -5, k });
      d.cache.tiles.set("5,5", { i: 5, j: 5, bitmap, sx: 0, held: new Set(), stale: false });
    }
    expect(d.cache.coveringSet({ x0: 2900, y0: 10, x1: 3010, y1: 20 })?.set).toBe(d.set);
    use({ tx: 0, ty: 0, k: 1 });
    expect(d.cache.set).toBe(d.set);
    expect([...d.cache.tiles.keys()].sort()).toEqual(["0,0", "1,0", "11,0"]);
    d.cache.close();
    d.svg.remove();
  });
});

describe("the tile cache's mosaic", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  /** The cache's frames run by hand, and the 2-D contexts' copies counted (the test's document paints nothing). */
  function frames() {
    const queued = new Map<number, FrameRequestCallback>();
    let next = 1;
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => (queued.set(next, cb), next++));
    vi.stubGlobal("cancelAnimationFrame", (id: number) => queued.delete(id));
    const copies = { n: 0 };
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(
      () => ({ setTransform: () => {}, clearRect: () => {}, drawImage: () => copies.n++ }) as unknown as CanvasRenderingContext2D,
    );
    const run = () => {
      let ran = 0;
      while (queued.size > 0 && ran < 20) {
        const [id, cb] = queued.entries().next().value!;
        queued.delete(id);
        cb(0);
        ran++;
      }
      return ran;
    };
    return { run, copies };
  }

  const view = { x0: 10, y0: 10, x1: 400, y1: 100 };
  const wanting = (mosaic: boolean) => () => ({
    camera: { tx: 0, ty: 0, k: 1 },
    need: { x0: 10, y0: 10, x1: 500, y1: 100 },
    near: view,
    mosaic,
    drawnIn: () => false,
    weight: () => 0,
  });

  it("copies the tiles around the rested view into one mosaic, in frames of their own, and offers it only while it holds them fresh", () => {
    const f = frames();
    const d = setUp(wanting(true));
    expect(d.cache.mosaicCovering(d.set, view)).toBeNull();
    d.cache.wake();
    // one frame starts the mosaic, the next copies the two tiles in
    expect(f.run()).toBe(2);
    expect(f.copies.n).toBe(2);
    const whole = d.cache.mosaicCovering(d.set, view);
    expect([...(whole?.have ?? [])].sort()).toEqual(["0,0", "1,0"]);
    // the tile of b, far from the view, is no part of it
    expect(d.cache.mosaicCovering(d.set, { x0: 2900, y0: 10, x1: 3010, y1: 20 })).toBeNull();
    // a tile made again (a new bitmap at its place) is copied in again before the mosaic is offered
    const again = { ...d.cache.tiles.get("1,0")!, held: new Set<Element>() };
    d.cache.tiles.set("1,0", again);
    expect(d.cache.mosaicCovering(d.set, view)).toBeNull();
    d.cache.wake();
    f.run();
    expect(f.copies.n).toBe(3);
    expect(d.cache.mosaicCovering(d.set, view)?.mosaic).toBe(whole?.mosaic);
    // an edit that reaches a tile leaves the mosaic short of the view
    d.a.firstElementChild!.setAttribute("r", "24");
    expect(d.cache.mosaicCovering(d.set, view)).toBeNull();
    d.cache.close();
    d.svg.remove();
  });

  it("makes none while a gesture waits for its tiles", () => {
    const f = frames();
    const d = setUp(wanting(false));
    d.cache.wake();
    f.run();
    expect(f.copies.n).toBe(0);
    expect(d.cache.mosaicCovering(d.set, view)).toBeNull();
    d.cache.close();
    d.svg.remove();
  });
});

type Drawing = ReturnType<typeof setUp> & { handles: Element };
