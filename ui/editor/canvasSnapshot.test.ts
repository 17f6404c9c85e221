// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { SNAPSHOT_MARGIN, snapshotCovers, snapshotMarkup, snapshotPlace } from "./canvasSnapshot";

const NS = "http://www.w3.org/2000/svg";

function liveDrawing(): SVGSVGElement {
  const svg = document.createElementNS(NS, "svg");
  svg.setAttribute("width", "100%");
  svg.setAttribute("data-moving", "none");
  svg.setAttribute("style", "transform: scale(2)");
  const cam = document.createElementNS(NS, "g");
  cam.setAttribute("transform", "translate(10 20) scale(0.5)");
  for (const [key, cls] of [
    ["a", "kolve-enter"],
    ["b", ""],
    ["c", "kolve-node-flash"],
  ]) {
    const g = document.createElementNS(NS, "g");
    g.setAttribute("data-key", key);
    g.setAttribute("data-layer", "main");
    if (cls) g.setAttribute("class", cls);
    g.appendChild(document.createElementNS(NS, "circle"));
    cam.appendChild(g);
  }
  svg.appendChild(cam);
  return svg;
}

describe("the picture of the drawing", () => {
  it("holds the drawing with a margin, keeps the live drawing as it is, and only the nodes asked for", () => {
    const live = liveDrawing();
    const before = live.outerHTML;
    const made = snapshotMarkup(
      live,
      1000,
      600,
      { family: "sans-serif", size: "13px", lineHeight: "19.5px", color: "rgb(22, 32, 46)" },
      (layer, key) => layer === "main" && key !== "b",
    );
    expect(live.outerHTML).toBe(before);
    expect([made.x0, made.y0, made.w, made.h]).toEqual([
      -1000 * SNAPSHOT_MARGIN,
      -600 * SNAPSHOT_MARGIN,
      1000 * (1 + 2 * SNAPSHOT_MARGIN),
      600 * (1 + 2 * SNAPSHOT_MARGIN),
    ]);
    const doc = new DOMParser().parseFromString(made.markup, "image/svg+xml");
    const root = doc.documentElement;
    expect(root.getAttribute("viewBox")).toBe(`${made.x0} ${made.y0} ${made.w} ${made.h}`);
    expect(root.getAttribute("width")).toBe(String(made.w));
    // the moving marks go (the nodes keep their shadows) and the page's transform with them
    expect(root.hasAttribute("data-moving")).toBe(false);
    expect(root.getAttribute("style")).toContain("font-family: sans-serif; font-size: 13px");
    expect(root.getAttribute("style")).not.toContain("transform");
    expect([...doc.querySelectorAll("[data-key]")].map((g) => g.getAttribute("data-key"))).toEqual(["a", "c"]);
    // an entering node is pictured as it ends; other classes stay
    expect(doc.querySelector('[data-key="a"]')!.hasAttribute("class")).toBe(false);
    expect(doc.querySelector('[data-key="c"]')!.getAttribute("class")).toBe("kolve-node-flash");
    expect(doc.querySelector("g")!.getAttribute("transform")).toBe("translate(10 20) scale(0.5)");
  });

  const snap = { camera: { tx: 100, ty: 50, k: 0.5 }, x0: -200, y0: -100, w: 1400, h: 800 };
  it.each([
    // the camera the picture was made with: where it was made
    [{ tx: 100, ty: 50, k: 0.5 }, { x: -200, y: -100, w: 1400, h: 800 }, true],
    // a pan carries it by the same pixels
    [{ tx: 250, ty: 20, k: 0.5 }, { x: -50, y: -130, w: 1400, h: 800 }, true],
    // past the margin the view shows what the picture does not hold
    [{ tx: 350, ty: 50, k: 0.5 }, { x: 50, y: -100, w: 1400, h: 800 }, false],
    // a zoom scales it about the camera's origin
    [{ tx: 100, ty: 50, k: 1 }, { x: -500, y: -250, w: 2800, h: 1600 }, true],
    [{ tx: 100, ty: 50, k: 0.25 }, { x: -50, y: -25, w: 700, h: 400 }, false],
  ])("at camera %o it lies at %o (covering a 1000 × 600 view: %s)", (camera, place, covers) => {
    expect(snapshotPlace(snap, camera)).toEqual(place);
    expect(snapshotCovers(snap, camera, 1000, 600)).toBe(covers);
  });
});
