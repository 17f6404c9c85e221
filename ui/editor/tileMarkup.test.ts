// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { ownBox, pieceOf, tileMarkup } from "./tileMarkup";
import type { SceneBox } from "./canvasHelpers";

const NS = "http://www.w3.org/2000/svg";

function el(name: string, attrs: Record<string, string>, ...kids: Element[]): Element {
  const e = document.createElementNS(NS, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  for (const k of kids) e.appendChild(k);
  return e;
}

/** A live drawing: two nodes far apart, an edge and a symbol near the first, a block layer moved by (1000, 0) with a node. */
function liveDrawing(): { svg: SVGSVGElement; near: Element; far: Element; edge: Element; symbol: Element; block: Element; camera: Element } {
  const near = el("g", { "data-key": "a", "data-layer": "main", class: "kolve-enter" }, el("circle", { r: "20" }));
  const far = el("g", { "data-key": "b", "data-layer": "main" }, el("circle", { r: "20" }));
  const edge = el("path", { d: "M0 0 V50", "data-box": "0 0 0 50", class: "kolve-enter-fade" });
  const symbol = el("g", { "data-box": "-30 24 30 84" }, el("g", { "data-node-shadow": "" }, el("path", { d: "M0 0" })), el("path", { d: "M0 0" }));
  const block = el("g", { "data-key": "c", "data-layer": "block:X" }, el("circle", { r: "20" }));
  const scene = el(
    "g",
    { "data-scene": "" },
    el("g", {}, el("g", { "data-layer": "main" }, el("g", { stroke: "#888" }, edge), el("g", { "data-shadows": "" }, symbol, near, far))),
    el("g", { transform: "translate(1000 0)" }, el("g", { "data-layer": "block:X" }, block)),
  );
  const camera = el(
    "g",
    { "data-camera": "", transform: "translate(5 6) scale(0.5)" },
    el("rect", { "data-ground": "", x: "-10", y: "-10", width: "20", height: "20" }),
    scene,
  );
  camera.appendChild(el("g", { "data-transient": "" }, el("circle", { r: "7" })));
  const svg = el(
    "svg",
    { width: "100%", "data-moving": "none", style: "transform: translate(-100000px, 0)" },
    el("defs", {}, el("filter", { id: "nodeShadow" })),
    camera,
  ) as SVGSVGElement;
  document.body.appendChild(svg);
  return { svg, near, far, edge, symbol, block, camera };
}

const font = { family: "sans-serif", size: "13px", lineHeight: "19.5px", color: "rgb(22, 32, 46)" };
const nodeAt: Record<string, [number, number]> = { "main|a": [0, 0], "main|b": [5000, 0], "block:X|c": [1000, 0] };
const boxOf = (piece: Element): SceneBox | null => {
  if (piece.hasAttribute("data-box")) return ownBox(piece);
  const p = nodeAt[piece.getAttribute("data-layer") + "|" + piece.getAttribute("data-key")];
  return p ? { x0: p[0] - 160, y0: p[1] - 160, x1: p[0] + 160, y1: p[1] + 160 } : null;
};

describe("a tile's markup", () => {
  it("pictures every node as it is with no pointer over it: no hover glow, no hover handles", () => {
    const d = liveDrawing();
    const glow = el("g", { filter: "url(#nodeHoverGlow)" }, el("path", { d: "M0 0" }));
    d.near.appendChild(glow);
    const handles = el("g", {}, el("g", { "data-handle": "port", "data-transient": "" }, el("circle", { r: "5" })), el("rect", { "data-handle": "resize" }));
    Object.assign(handles, { getBBox: () => ({ x: -10, y: -10, width: 20, height: 20 }) });
    d.camera.appendChild(handles);
    const markup = tileMarkup(d.svg, { tx: 50, ty: 25, k: 0.5 }, 256, 128, { x0: -100, y0: -50, x1: 412, y1: 206 }, font, boxOf, new Set());
    const doc = new DOMParser().parseFromString(markup, "image/svg+xml");
    expect(doc.querySelector('[filter="url(#nodeHoverGlow)"]')).toBeNull();
    // the glow's shape is pictured at rest: without a filter, its shadow drawn beside it as on every node
    expect(doc.querySelectorAll("[data-key] [filter], [data-box] [filter]").length).toBe(0);
    expect(doc.querySelectorAll("[data-node-shadow]").length).toBe(1);
    expect(doc.querySelector('[data-handle="port"]')).toBeNull();
    expect(doc.querySelector('[data-handle="resize"]')).not.toBeNull();
    // the live drawing keeps its marks
    expect(glow.getAttribute("filter")).toBe("url(#nodeHoverGlow)");
    expect(d.camera.querySelector('[data-handle="port"]')).not.toBeNull();
  });

  it("holds only the pieces that reach into the tile, drawn by the tile's camera, and leaves the live drawing as it is", () => {
    const d = liveDrawing();
    const before = d.svg.outerHTML;
    const held = new Set<Element>();
    const box = { x0: -100, y0: -50, x1: 412, y1: 206 };
    const markup = tileMarkup(d.svg, { tx: 50, ty: 25, k: 0.5 }, 256, 128, box, font, boxOf, held);
    expect(d.svg.outerHTML).toBe(before);
    const doc = new DOMParser().parseFromString(markup, "image/svg+xml");
    const root = doc.documentElement;
    expect([root.getAttribute("width"), root.getAttribute("height")]).toEqual(["256", "128"]);
    expect(root.hasAttribute("data-moving")).toBe(false);
    expect(root.getAttribute("style")).toContain("font-family: sans-serif; font-size: 13px");
    expect(root.getAttribute("style")).not.toContain("transform");
    expect(doc.querySelector("[data-camera]")!.getAttribute("transform")).toBe("translate(50 25) scale(0.5)");
    // the ground covers the tile
    const ground = doc.querySelector("[data-ground]")!;
    expect([ground.getAttribute("x"), ground.getAttribute("y"), ground.getAttribute("width"), ground.getAttribute("height")]).toEqual([
      "-101",
      "-51",
      "514",
      "258",
    ]);
    expect([...doc.querySelectorAll("[data-key]")].map((g) => g.getAttribute("data-key"))).toEqual(["a"]);
    expect(doc.querySelectorAll("[data-box]").length).toBe(2);
    expect(doc.querySelector("filter#nodeShadow")).not.toBeNull();
    // what a moving view ends (the long press's ring) is never pictured
    expect(doc.querySelector("[data-transient]")).toBeNull();
    // entering pieces are drawn as they end
    expect(doc.querySelector("[data-key=a]")!.hasAttribute("class")).toBe(false);
    expect(doc.querySelector("path[data-box]")!.hasAttribute("class")).toBe(false);
    expect(held).toEqual(new Set([d.near, d.edge, d.symbol]));
    d.svg.remove();
  });

  it("places a boxed piece by the offset of its layer, and a node of a moved layer by its instance", () => {
    const d = liveDrawing();
    const boxed = el("path", { "data-box": "0 0 10 10" });
    d.block.parentElement!.appendChild(boxed);
    expect(ownBox(boxed)).toEqual({ x0: 994, y0: -6, x1: 1016, y1: 16 });
    const held = new Set<Element>();
    tileMarkup(d.svg, { tx: -900, ty: 0, k: 1 }, 256, 128, { x0: 900, y0: 0, x1: 1156, y1: 128 }, font, boxOf, held);
    expect(held).toEqual(new Set([d.block, boxed]));
    d.svg.remove();
  });

  it("finds the piece a change belongs to, or what the change means", () => {
    const d = liveDrawing();
    expect(pieceOf(d.near.firstElementChild!, d.svg)).toBe(d.near);
    expect(pieceOf(d.edge, d.svg)).toBe(d.edge);
    // the camera's own transform, the ground and the root change no tile
    expect(pieceOf(d.camera, d.svg)).toBe("none");
    expect(pieceOf(d.camera.firstElementChild!, d.svg)).toBe("none");
    expect(pieceOf(d.svg, d.svg)).toBe("none");
    expect(pieceOf(d.camera.querySelector("[data-transient] circle")!, d.svg)).toBe("none");
    // a layer's frame or the definitions may change them all
    expect(pieceOf(d.block.parentElement!, d.svg)).toBe("all");
    expect(pieceOf(d.svg.querySelector("filter")!, d.svg)).toBe("all");
    // an overlay of the camera is a piece of its own
    const handles = el("g", {}, el("circle", { r: "4" }));
    d.camera.appendChild(handles);
    expect(pieceOf(handles.firstElementChild!, d.svg)).toBe(handles);
    d.svg.remove();
  });
});
