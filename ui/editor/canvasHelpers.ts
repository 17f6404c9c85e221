// Pure helpers shared by the canvas views: kind names, outline geometry and
// anchors, rectangle selection, size matching and the camera functions.
import type { NodeKind, Project, TreeNode } from "../document/treeModel";
import { nodesInOrder } from "../document/treeModel";
import { type LayoutInstance, type NodeSizePreset, eventRadius, gateBoxWidth } from "../drawing/treeLayout";
import { housePoints } from "../drawing/symbolElements";

/** A scene point (x, y) is drawn at (tx + k·x, ty + k·y) from the canvas' top-left corner. */
export interface Camera {
  tx: number;
  ty: number;
  k: number;
}

export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 2.5;
/** Fitting the whole drawing never zooms above this. */
export const FIT_ZOOM_MAX = 1.3;
/** Fitting a proposal box never zooms below this. */
const PROPOSAL_ZOOM_MIN = 0.3;
/** Centring on a node never zooms below this. */
const CENTRE_ZOOM_MIN = 1;
export const GRID_STEP = 20;
/** Least vertical gap between a node and its parent or children. */
export const MIN_VERTICAL_GAP = 8;
/** View margin in screen pixels. */
const VIEW_MARGIN = 80;

/** Marks the other occurrences of the selected node and possible drop targets. */
export const OCCURRENCE_COLOUR = "#E39BC7";
/** Draws a house event whose state is off. */
export const HOUSE_OFF_COLOUR = "#B0B0B0";

export const kindNames: Readonly<Record<NodeKind, string>> = {
  top: "顶事件",
  intermediate: "中间事件",
  basic: "基本事件",
  undeveloped: "未展开",
  conditional: "条件事件",
  house: "屋形事件",
};

export const kindShortNames: Readonly<Record<NodeKind, string>> = {
  top: "顶",
  intermediate: "中间",
  basic: "基本",
  undeveloped: "未展开",
  conditional: "条件",
  house: "屋形",
};

// ---------------------------------------------------------------------------
// Geometry

/** Closed path of a rounded rectangle, starting on the top edge and running clockwise. */
export function roundedRectPath(cx: number, cy: number, halfW: number, halfH: number, r: number): string {
  const l = cx - halfW;
  const rt = cx + halfW;
  const t = cy - halfH;
  const b = cy + halfH;
  const arc = `A${r} ${r} 0 0 1`;
  return `M${l + r} ${t} H${rt - r} ${arc} ${rt} ${t + r} V${b - r} ${arc} ${rt - r} ${b} ` + `H${l + r} ${arc} ${l} ${b - r} V${t + r} ${arc} ${l + r} ${t} Z`;
}

interface OutlineSizes {
  boxW?: number;
  radius?: number;
  condHW?: number;
}

/** The outline of a node as one path (for highlights and hit areas). */
export function outlinePath(kind: NodeKind | string | undefined, x: number, y: number, sizes: OutlineSizes = {}): string {
  const r = sizes.radius ?? 28;
  switch (kind) {
    case "top":
    case "intermediate":
      return roundedRectPath(x, y, (sizes.boxW ?? 112) / 2, 24, 4);
    case "undeveloped":
      return `M${x} ${y - r} L${x + r + 6} ${y} L${x} ${y + r} L${x - r - 6} ${y} Z`;
    case "house":
      return (
        "M" +
        housePoints(x, y, r)
          .split(" ")
          .map((p) => p.replace(",", " "))
          .join(" L") +
        " Z"
      );
    case "conditional":
      return roundedRectPath(x, y, sizes.condHW ?? 56, 16, 16);
    default:
      return `M${x - r} ${y} A${r} ${r} 0 1 0 ${x + r} ${y} A${r} ${r} 0 1 0 ${x - r} ${y} Z`;
  }
}

/** Where an event's radius handle sits. */
export function resizeAnchor(kind: NodeKind | string | undefined, x: number, y: number, r: number): { x: number; y: number } {
  if (kind === "undeveloped") return { x: x + (r + 6) / 2, y: y + r / 2 };
  if (kind === "house") {
    const s = r / 28;
    return { x: x + 22 * s, y: y + (r - 8 * s) / 2 };
  }
  return { x: x + 0.71 * r, y: y + 0.71 * r };
}

/** Where the long-press ring sits: 11 units outside the shape's upper right. */
export function chargeAnchor(
  kind: NodeKind | string | undefined,
  x: number,
  y: number,
  sizes: { boxW?: number; radius?: number } = {},
): { x: number; y: number } {
  const r = sizes.radius ?? 28;
  if (kind === "top" || kind === "intermediate") return { x: x + (sizes.boxW ?? 112) / 2 + 13, y: y - 33 };
  if (kind === "undeveloped") {
    const nx = 1 / (r + 6);
    const ny = -1 / r;
    const len = Math.hypot(nx, ny);
    return { x: x + (r + 6) / 2 + (11 * nx) / len, y: y - r / 2 + (11 * ny) / len };
  }
  const a = (r + 11) * Math.SQRT1_2;
  return { x: x + a, y: y - a };
}

/** Rectangle attributes of a pill around (x, y), `pad` larger on every side. */
export function pillRect(x: number, y: number, halfW: number, pad: number): { x: number; y: number; width: number; height: number; rx: number; ry: number } {
  const hw = halfW + pad;
  const hh = 16 + pad;
  return { x: x - hw, y: y - hh, width: 2 * hw, height: 2 * hh, rx: hh, ry: hh };
}

// ---------------------------------------------------------------------------
// Selection and sizes

interface ScreenRect {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** Paths of the instances whose anchor lies inside the screen rectangle (edges included). */
export function instancesInRect(instances: LayoutInstance[], rect: ScreenRect, camera: Camera): string[][] {
  const sx0 = (Math.min(rect.x0, rect.x1) - camera.tx) / camera.k;
  const sx1 = (Math.max(rect.x0, rect.x1) - camera.tx) / camera.k;
  const sy0 = (Math.min(rect.y0, rect.y1) - camera.ty) / camera.k;
  const sy1 = (Math.max(rect.y0, rect.y1) - camera.ty) / camera.k;
  return instances.filter((i) => i.x >= sx0 && i.x <= sx1 && i.y >= sy0 && i.y <= sy1).map((i) => i.path);
}

type ShapeFamily = "rect" | "circle";

export interface SizeGroup {
  size: number;
  ids: string[];
}

function familyOf(node: TreeNode): ShapeFamily | null {
  if (node.kind === "top" || node.kind === "intermediate" || node.kind === "conditional") return "rect";
  if (node.kind === "basic" || node.kind === "undeveloped" || node.kind === "house") return "circle";
  return null;
}

/** The nodes of one shape family (all but `excludeId`) grouped by size, in order of first appearance. */
export function sizeGroups(project: Project, family: ShapeFamily, excludeId: string | null | undefined, preset: NodeSizePreset): SizeGroup[] {
  const groups: SizeGroup[] = [];
  const bySize = new Map<number, SizeGroup>();
  for (const node of nodesInOrder(project.tree)) {
    if (node.id === excludeId || familyOf(node) !== family) continue;
    const size = family === "rect" ? gateBoxWidth(node, preset) : eventRadius(node, preset);
    let group = bySize.get(size);
    if (!group) {
      group = { size, ids: [] };
      bySize.set(size, group);
      groups.push(group);
    }
    group.ids.push(node.id);
  }
  return groups;
}

/** The group whose size is nearest the value and at most `threshold` away (the first on ties), or null. */
export function nearestSizeGroup(value: number, groups: SizeGroup[], threshold: number): SizeGroup | null {
  let best: SizeGroup | null = null;
  let bestD = Infinity;
  for (const g of groups) {
    const d = Math.abs(g.size - value);
    if (d <= threshold && d < bestD) {
      best = g;
      bestD = d;
    }
  }
  return best;
}

export { isInhibitFull } from "../document/connectionRules";

// ---------------------------------------------------------------------------
// Camera

/** Centres the view on a scene point, zooming in to at least 1. */
export function centreOn(w: number, h: number, point: { x: number; y: number }, camera: Camera): Camera {
  const k = Math.max(CENTRE_ZOOM_MIN, camera.k);
  return { tx: w / 2 - k * point.x, ty: h / 2 - k * point.y, k };
}

function nudge(pos: number, size: number, margin: number): number {
  let move = 0;
  if (pos + move > size - margin) move = size - margin - pos;
  if (pos + move < margin) move = margin - pos;
  return move;
}

/** Moves the camera just enough to keep the point `margin` pixels inside every edge. */
export function keepInView(w: number, h: number, point: { x: number; y: number }, camera: Camera, margin = VIEW_MARGIN): Camera {
  const dx = nudge(camera.tx + camera.k * point.x, w, margin);
  const dy = nudge(camera.ty + camera.k * point.y, h, margin);
  if (dx === 0 && dy === 0) return camera;
  return { tx: camera.tx + dx, ty: camera.ty + dy, k: camera.k };
}

export interface SceneBox {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** Brings a scene box into view: zooms out and centres it when it does not fit, else moves just enough. */
export function fitBox(w: number, h: number, box: SceneBox, camera: Camera, margin = VIEW_MARGIN): Camera {
  const availW = Math.max(1, w - 2 * margin);
  const availH = Math.max(1, h - 2 * margin);
  const bw = box.x1 - box.x0;
  const bh = box.y1 - box.y0;
  if (bw * camera.k > availW || bh * camera.k > availH) {
    const k = Math.max(PROPOSAL_ZOOM_MIN, Math.min(camera.k, availW / bw, availH / bh));
    return { tx: w / 2 - (k * (box.x0 + box.x1)) / 2, ty: h / 2 - (k * (box.y0 + box.y1)) / 2, k };
  }
  const edge = (lo: number, hi: number, size: number): number => {
    if (lo < margin) return margin - lo;
    if (hi > size - margin) return size - margin - hi;
    return 0;
  };
  const dx = edge(camera.tx + camera.k * box.x0, camera.tx + camera.k * box.x1, w);
  const dy = edge(camera.ty + camera.k * box.y0, camera.ty + camera.k * box.y1, h);
  if (dx === 0 && dy === 0) return camera;
  return { tx: camera.tx + dx, ty: camera.ty + dy, k: camera.k };
}

function unionBox(a: SceneBox, b: SceneBox): SceneBox {
  return { x0: Math.min(a.x0, b.x0), y0: Math.min(a.y0, b.y0), x1: Math.max(a.x1, b.x1), y1: Math.max(a.y1, b.y1) };
}

function boxInView(w: number, h: number, box: SceneBox, camera: Camera): boolean {
  const x0 = camera.tx + camera.k * box.x0;
  const x1 = camera.tx + camera.k * box.x1;
  const y0 = camera.ty + camera.k * box.y0;
  const y1 = camera.ty + camera.k * box.y1;
  return x0 >= -0.5 && y0 >= -0.5 && x1 <= w + 0.5 && y1 <= h + 0.5;
}

/**
 * Framing `must` with `wish` zooms out no further than this: just above the
 * zoom below which the canvas draws nodes without their labels
 * (DETAIL_TEXT_MIN_PX at one device pixel per CSS pixel).
 */
export const FRAME_WITH_ZOOM_MIN = 0.41;
const FRAME_WITH_MARGIN = 28;

/**
 * Frames `must` (what just changed) together with `wish` (the top event)
 * when both fit the view without zooming out below `FRAME_WITH_ZOOM_MIN`
 * (or the present zoom, when that is lower already). Otherwise `must` is
 * framed at the present zoom (lower only when `must` itself needs it) with
 * the view reaching as far towards `wish` as it can while `must` stays
 * inside: what lies between them (the branch up to the top) fills the rest
 * of the view, so the user still sees where the change hangs.
 */
export function fitBoxWith(w: number, h: number, must: SceneBox, wish: SceneBox | null, camera: Camera): Camera {
  if (!wish) return fitBox(w, h, must, camera);
  const floor = Math.min(FRAME_WITH_ZOOM_MIN, camera.k);
  const both = fitBox(w, h, unionBox(must, wish), camera, FRAME_WITH_MARGIN);
  if (both.k >= floor && boxInView(w, h, must, both) && boxInView(w, h, wish, both)) return both;
  const m = FRAME_WITH_MARGIN;
  const fitsMust = Math.min((w - 2 * m) / Math.max(1, must.x1 - must.x0), (h - 2 * m) / Math.max(1, must.y1 - must.y0));
  const k = Math.max(PROPOSAL_ZOOM_MIN, Math.min(camera.k, fitsMust));
  const towards = (lo: number, hi: number, wishLo: number, wishHi: number, size: number): number => {
    const centred = size / 2 - (k * (Math.min(lo, wishLo) + Math.max(hi, wishHi))) / 2;
    const lowest = m - k * lo; // `must` clear of the near edge
    const highest = size - m - k * hi; // and of the far one
    if (lowest > highest) return size / 2 - (k * (lo + hi)) / 2;
    return Math.min(highest, Math.max(lowest, centred));
  };
  return { tx: towards(must.x0, must.x1, wish.x0, wish.x1, w), ty: towards(must.y0, must.y1, wish.y0, wish.y1, h), k };
}

/** The scene box around a set of instances, or null for none. */
export function instancesBox(
  instances: { x: number; y: number }[],
  sizes: { radius: number; boxH: number; barGap: number; halfWidth?: number },
): SceneBox | null {
  if (instances.length === 0) return null;
  let minX = Infinity;
  let maxX = -Infinity;
  let minY = Infinity;
  let maxY = -Infinity;
  for (const i of instances) {
    minX = Math.min(minX, i.x);
    maxX = Math.max(maxX, i.x);
    minY = Math.min(minY, i.y);
    maxY = Math.max(maxY, i.y);
  }
  const half = sizes.halfWidth ?? sizes.radius + 20;
  return {
    x0: minX - half,
    x1: maxX + half,
    y0: minY - sizes.boxH,
    y1: maxY + sizes.radius + sizes.barGap,
  };
}

export function easeOutCubic(t: number): number {
  return 1 - (1 - t) ** 3;
}

export function lerpCamera(a: Camera, b: Camera, t: number): Camera {
  return { tx: a.tx + (b.tx - a.tx) * t, ty: a.ty + (b.ty - a.ty) * t, k: a.k + (b.k - a.k) * t };
}

/** Items by key. */
export interface KeyIndex<T> {
  get(key: string): T | undefined;
}

/** Items by key, the map built on the first look-up: most renders after an edit never look one up. */
export function lazyIndex<T>(items: readonly T[], keyOf: (item: T) => string): KeyIndex<T> {
  let map: Map<string, T> | null = null;
  return {
    get(key) {
      if (!map) {
        map = new Map();
        for (const item of items) map.set(keyOf(item), item);
      }
      return map.get(key);
    },
  };
}
