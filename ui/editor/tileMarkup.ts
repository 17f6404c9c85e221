// The markup of one tile of the picture: the live drawing's SVG with only the
// pieces that reach into the tile, drawn by the tile's camera. The drawing is
// made of pieces that each know where they reach: a node (`data-key`, found
// through its instance), a line or mark (`data-box`, its scene box), or an
// overlay of the camera (the handles, guides and marks over the scene, boxed
// by their geometry). What lies between pieces (the layers and their groups)
// is kept as a frame for them. What is `data-transient` (gone once the view
// moves, or shown only at rest, as the hover's handles) is never pictured, nor
// is the hover's glow: a tile shows every node as it is with no pointer over it.
import type { Camera, SceneBox } from "./canvasHelpers";
import { boxesMeet } from "./canvasTiles";

/** How far past its box a line or mark paints: strokes and shadows. */
const BOXED_PAD = 6;
/** How far past its geometry an overlay paints: glows and shadows. */
const OVERLAY_PAD = 14;
const EVERYWHERE: SceneBox = { x0: -Infinity, y0: -Infinity, x1: Infinity, y1: Infinity };

export interface PictureFont {
  family: string;
  size: string;
  lineHeight: string;
  color: string;
}

/** Where a drawing's piece reaches, in scene units; null when it is unknown (the piece is gone). */
export type PieceBox = (piece: Element) => SceneBox | null;

function isCamera(el: Element | null): boolean {
  return el !== null && el.hasAttribute("data-camera");
}

/** The piece of the drawing an element belongs to, or what a change of it means when it belongs to none. */
export function pieceOf(node: Node, svg: Element): Element | "none" | "all" {
  let el: Element | null = node.nodeType === Node.ELEMENT_NODE ? (node as Element) : node.parentElement;
  while (el && el !== svg) {
    if (el.hasAttribute("data-transient")) return "none";
    if (el.hasAttribute("data-key") || el.hasAttribute("data-box")) return el;
    const parent: Element | null = el.parentElement;
    if (isCamera(parent)) return el.hasAttribute("data-ground") ? "none" : el.hasAttribute("data-scene") ? "all" : el;
    if (isCamera(el)) return "none";
    el = parent;
  }
  return el === svg ? (node === svg ? "none" : "all") : "none";
}

function translateOf(el: Element): [number, number] {
  const t = el.getAttribute("transform");
  if (!t) return [0, 0];
  const m = /^\s*translate\(\s*(-?[\d.e+-]+)[\s,]+(-?[\d.e+-]+)\s*\)\s*$/.exec(t);
  return m ? [Number(m[1]), Number(m[2])] : [NaN, NaN];
}

/** The offset of the layers above an element, up to the camera; NaN when one of them is not a plain translation. */
function offsetOf(el: Element): [number, number] {
  let dx = 0;
  let dy = 0;
  for (let p = el.parentElement; p && !isCamera(p); p = p.parentElement) {
    const [x, y] = translateOf(p);
    dx += x;
    dy += y;
  }
  return [dx, dy];
}

/** The box of a piece that carries its own (`data-box`, in the units of its layer), moved by its layers' offset. */
export function ownBox(el: Element): SceneBox | null {
  const parts = (el.getAttribute("data-box") ?? "").split(" ").map(Number);
  if (parts.length !== 4 || parts.some((v) => !Number.isFinite(v))) return null;
  const [dx, dy] = offsetOf(el);
  if (!Number.isFinite(dx) || !Number.isFinite(dy)) return EVERYWHERE;
  return { x0: parts[0] + dx - BOXED_PAD, y0: parts[1] + dy - BOXED_PAD, x1: parts[2] + dx + BOXED_PAD, y1: parts[3] + dy + BOXED_PAD };
}

/** The box of an overlay of the camera, from its geometry (everywhere when it is transformed or cannot be measured). */
export function overlayBox(el: Element): SceneBox {
  if (el.hasAttribute("transform") || typeof (el as SVGGraphicsElement).getBBox !== "function") return EVERYWHERE;
  try {
    const b = (el as SVGGraphicsElement).getBBox();
    if (b.width === 0 && b.height === 0 && el.childElementCount === 0 && !el.hasAttribute("d")) return { x0: 0, y0: 0, x1: 0, y1: 0 };
    return { x0: b.x - OVERLAY_PAD, y0: b.y - OVERLAY_PAD, x1: b.x + b.width + OVERLAY_PAD, y1: b.y + b.height + OVERLAY_PAD };
  } catch {
    return EVERYWHERE;
  }
}

/**
 * The tile's markup: `svg` (the live drawing) drawn by `camera` into a square
 * of `w` × `h` pixels showing `box` of the scene, with the pieces that reach into
 * it; every piece it holds is added to `held`. Entering nodes are drawn as
 * they end (an image runs no animation of the page's style sheet).
 */
export function tileMarkup(
  svg: SVGSVGElement,
  camera: Camera,
  w: number,
  h: number,
  box: SceneBox,
  font: PictureFont,
  boxOf: PieceBox,
  held: Set<Element>,
): string {
  const root = svg.cloneNode(false) as SVGSVGElement;
  root.removeAttribute("data-moving");
  root.setAttribute("width", String(w));
  root.setAttribute("height", String(h));
  // by its longhands: a web view may give no value for the computed shorthand
  root.setAttribute(
    "style",
    `font-family: ${font.family}; font-size: ${font.size}; line-height: ${font.lineHeight}; color: ${font.color}; text-rendering: optimizeLegibility`,
  );
  const copy = (from: Element, into: Element, under: "camera" | "frame" | "root") => {
    for (const child of from.children) {
      if (under === "root" && !isCamera(child)) {
        into.appendChild(child.cloneNode(true));
        continue;
      }
      if (under === "root") {
        const cam = child.cloneNode(false) as Element;
        cam.setAttribute("transform", `translate(${camera.tx} ${camera.ty}) scale(${camera.k})`);
        into.appendChild(cam);
        copy(child, cam, "camera");
        continue;
      }
      if (child.hasAttribute("data-transient")) continue;
      if (under === "camera" && child.hasAttribute("data-ground")) {
        const ground = child.cloneNode(false) as Element;
        ground.setAttribute("x", String(box.x0 - 1));
        ground.setAttribute("y", String(box.y0 - 1));
        ground.setAttribute("width", String(box.x1 - box.x0 + 2));
        ground.setAttribute("height", String(box.y1 - box.y0 + 2));
        into.appendChild(ground);
        continue;
      }
      const piece = child.hasAttribute("data-key") || child.hasAttribute("data-box") || (under === "camera" && !child.hasAttribute("data-scene"));
      if (piece) {
        const reach = child.hasAttribute("data-key") || child.hasAttribute("data-box") ? boxOf(child) : overlayBox(child);
        if (reach && boxesMeet(reach, box)) {
          into.appendChild(child.cloneNode(true));
          held.add(child);
        }
        continue;
      }
      if (child.childElementCount === 0) {
        into.appendChild(child.cloneNode(true));
        continue;
      }
      const frame = child.cloneNode(false) as Element;
      into.appendChild(frame);
      copy(child, frame, "frame");
    }
  };
  copy(svg, root, "root");
  for (const el of root.querySelectorAll(".kolve-enter, .kolve-enter-fade, .kolve-node-glow")) el.removeAttribute("class");
  for (const el of root.querySelectorAll("[data-transient]")) el.remove();
  for (const el of root.querySelectorAll('[filter="url(#nodeHoverGlow)"]')) el.removeAttribute("filter");
  // the serializer names the namespace itself (an xmlns attribute of our own would come out twice)
  return new XMLSerializer().serializeToString(root);
}
