// Pure maths of the tree canvas: scene bounds, fitting and zooming, hit
// tests, menu placement, resize snapping and the free-layout drag.
import type { NodeMap, TreeNode } from "../document/treeModel";
import { isGateNode } from "../document/treeModel";
import { type Camera, FIT_ZOOM_MAX, GRID_STEP, MIN_VERTICAL_GAP, type SceneBox, type SizeGroup, ZOOM_MAX, ZOOM_MIN, nearestSizeGroup } from "./canvasHelpers";
import {
  type LayoutInstance,
  type NodeSizePreset,
  type TreeLayout,
  clampBoxWidth,
  clampRadius,
  conditionalWidth,
  eventRadius,
  gateBoxWidth,
  instanceKey,
  pathKey,
} from "../drawing/treeLayout";
import { type EqualGapCandidate, alignmentLines, equalGapCandidates, nearestWithin } from "./dragSnapping";

function clampZoom(k: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, k));
}

export function isStubInstance(inst: Pick<LayoutInstance, "transfer" | "xfer">): boolean {
  return inst.transfer === true || inst.xfer === "out";
}

/** The region the canvas fits: the main drawing widened by every block and floating gate. */
export function sceneBounds(tree: TreeLayout): SceneBox {
  const main = tree.main;
  let x0 = -90;
  let x1 = 90;
  let y0 = -50;
  let y1 = 50;
  if (main.instances.length > 0) {
    let minX = Infinity;
    let maxX = -Infinity;
    let minY = Infinity;
    for (const i of main.instances) {
      minX = Math.min(minX, i.x);
      maxX = Math.max(maxX, i.x);
      minY = Math.min(minY, i.y);
    }
    x0 = minX - 90;
    x1 = maxX + 90;
    y0 = Math.min(-50, minY - 50);
    y1 = main.height + 50;
  }
  for (const b of [...tree.blocks, ...tree.floatingFDEPs]) {
    x0 = Math.min(x0, b.x - 90);
    y0 = Math.min(y0, b.y - 50);
    x1 = Math.max(x1, b.x + b.layout.width + 90);
    y1 = Math.max(y1, b.y + b.layout.height + 50);
  }
  return { x0, y0, x1, y1 };
}

/**
 * The camera that shows the whole scene centred, at most at 1.3. A scene too big for the
 * wheel's least zoom still shows whole, further out; a wheel step from there never jumps
 * the other way (see `zoomAbout`).
 */
export function fitCamera(w: number, h: number, box: SceneBox): Camera {
  const sw = Math.max(1, box.x1 - box.x0);
  const sh = Math.max(1, box.y1 - box.y0);
  const k = Math.min(w / sw, h / sh, FIT_ZOOM_MAX);
  return { k, tx: w / 2 - (k * (box.x0 + box.x1)) / 2, ty: h / 2 - (k * (box.y0 + box.y1)) / 2 };
}

/** Whether two cameras show the same view (to within a hundredth of a pixel and of a per mille of zoom). */
export function sameView(a: Camera, b: Camera): boolean {
  return Math.abs(a.k - b.k) < 1e-3 && Math.abs(a.tx - b.tx) < 1e-2 && Math.abs(a.ty - b.ty) < 1e-2;
}

/** Zooms by a factor about a screen point, keeping that point still; the zoom stays in range. */
export function zoomAbout(camera: Camera, factor: number, px: number, py: number): Camera {
  // Out of the range already (the fit of a very big tree lies below it): a step in lands in
  // the range, a step out stays; a step never goes the other way.
  const clamped = clampZoom(camera.k * factor);
  const k = factor < 1 ? Math.min(camera.k, clamped) : Math.max(camera.k, clamped);
  if (k === camera.k) return camera;
  const sx = (px - camera.tx) / camera.k;
  const sy = (py - camera.ty) / camera.k;
  return { k, tx: px - k * sx, ty: py - k * sy };
}

interface ScreenBox {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** The camera that shows a screen rectangle, or null when either side is 12 pixels or less. */
export function zoomToRect(w: number, h: number, rect: ScreenBox, camera: Camera): Camera | null {
  const rw = Math.abs(rect.x1 - rect.x0);
  const rh = Math.abs(rect.y1 - rect.y0);
  if (rw <= 12 || rh <= 12) return null;
  const sx0 = (Math.min(rect.x0, rect.x1) - camera.tx) / camera.k;
  const sy0 = (Math.min(rect.y0, rect.y1) - camera.ty) / camera.k;
  const sw = rw / camera.k;
  const sh = rh / camera.k;
  const k = clampZoom(Math.min(w / sw, h / sh));
  return { k, tx: w / 2 - k * (sx0 + sw / 2), ty: h / 2 - k * (sy0 + sh / 2) };
}

/** Instances per node id, transfer-out stubs not counted (their ids go to `outs`, when given). */
export function occurrenceCounts(instances: readonly LayoutInstance[], outs?: Set<string>): Map<string, number> {
  const counts = new Map<string, number>();
  for (const i of instances) {
    if (i.xfer !== "out") counts.set(i.nodeId, (counts.get(i.nodeId) ?? 0) + 1);
    else outs?.add(i.nodeId);
  }
  return counts;
}

/** The first non-stub instance of a valid target id whose box contains the scene point. */
export function wireTargetAt(
  instances: readonly LayoutInstance[],
  point: { x: number; y: number },
  valid: ReadonlySet<string>,
  nodes: NodeMap,
  preset: NodeSizePreset,
): LayoutInstance | null {
  for (const inst of instances) {
    if (isStubInstance(inst) || !valid.has(inst.nodeId)) continue;
    const node = nodes[inst.nodeId];
    const dx = Math.abs(point.x - inst.x);
    const dy = Math.abs(point.y - inst.y);
    if (isGateNode(node)) {
      if (dx <= gateBoxWidth(node, preset) / 2 && dy <= 24) return inst;
    } else {
      const r = eventRadius(node, preset);
      if (dx <= r + 8 && dy <= r) return inst;
    }
  }
  return null;
}

/** Where a menu of the given size opens near (x, y), inside the canvas. */
export function nodeMenuPosition(x: number, y: number, canvasW: number, canvasH: number, menuH: number): { left: number; top: number } {
  return { left: Math.max(4, Math.min(x, canvasW - 212)), top: Math.max(4, Math.min(y, canvasH - menuH - 4)) };
}

export function backgroundMenuPosition(x: number, y: number, canvasW: number, canvasH: number): { left: number; top: number } {
  return { left: Math.max(4, Math.min(x, canvasW - 200)), top: Math.max(4, Math.min(y, canvasH - 60)) };
}

// ---------------------------------------------------------------------------
// Resizing

interface ResizeStep {
  size: number;
  group: SizeGroup | null;
}

function roundEven(v: number): number {
  return 2 * Math.round(v / 2);
}

/** The size a handle drag gives: clamped, even, snapped to a group within 5. */
export function resizeStep(dimension: "width" | "radius", start: number, dx: number, dy: number, groups: SizeGroup[]): ResizeStep {
  const raw = dimension === "width" ? clampBoxWidth(roundEven(start + 2 * dx)) : clampRadius(roundEven(start + (dx + dy) / 2));
  const group = nearestSizeGroup(raw, groups, 5);
  return { size: group ? group.size : raw, group };
}

// ---------------------------------------------------------------------------
// Free-layout drag

function kindTopHalf(node: TreeNode | undefined, preset: NodeSizePreset): number {
  if (!node || isGateNode(node)) return 24;
  if (node.kind === "conditional") return 16;
  return eventRadius(node, preset);
}

function bottomOf(node: TreeNode | undefined): number {
  return isGateNode(node) && node!.gate?.type === "fdep" ? 38 : 84;
}

function dragHalfWidth(node: TreeNode | undefined, preset: NodeSizePreset): number {
  if (!node) return 28;
  if (isGateNode(node)) return gateBoxWidth(node, preset) / 2;
  if (node.kind === "conditional") return conditionalWidth(node, preset) / 2;
  return eventRadius(node, preset);
}

export interface FreeDragInput {
  instances: readonly LayoutInstance[];
  nodes: NodeMap;
  preset: NodeSizePreset;
  pressed: LayoutInstance;
  movingKeys: readonly string[];
  dx: number;
  dy: number;
  zoom: number;
  /** The instance lies in a block or floating layout, where no vertical limits hold. */
  outside: boolean;
}

export interface FreeDragStep {
  dx: number;
  dy: number;
  guideX: number | null;
  guideY: number | null;
  spacing: EqualGapCandidate | null;
}

/** The vertical limits of a dragged instance: above its children when alone, below its parent. */
function limitY(input: FreeDragInput, y: number): number {
  if (input.outside) return y;
  const { instances, nodes, preset, pressed } = input;
  const self = nodes[pressed.nodeId];
  const key = pathKey(pressed.path);
  let out = y;
  if (input.movingKeys.length === 1) {
    let lowest = Infinity;
    for (const c of instances) {
      if (c.path.length !== pressed.path.length + 1 || pathKey(c.path.slice(0, -1)) !== key) continue;
      lowest = Math.min(lowest, c.y - kindTopHalf(nodes[c.nodeId], preset) - MIN_VERTICAL_GAP);
    }
    if (lowest !== Infinity) out = Math.min(out, lowest - bottomOf(self));
  }
  if (pressed.path.length > 1) {
    const pk = pathKey(pressed.path.slice(0, -1));
    const parent = instances.find((i) => pathKey(i.path) === pk && !isStubInstance(i));
    if (parent) out = Math.max(out, parent.y + bottomOf(nodes[parent.nodeId]) + MIN_VERTICAL_GAP + kindTopHalf(self, preset));
  }
  return out;
}

/** One pointer move of a free drag: snapping to alignment lines and equal gaps, then the limits. */
export function freeDragStep(input: FreeDragInput): FreeDragStep {
  const { instances, nodes, preset, pressed, movingKeys, zoom } = input;
  const snap = 6 / zoom;
  const x = pressed.x + input.dx;
  const y = pressed.y + input.dy;
  const lines = alignmentLines(instances as LayoutInstance[], movingKeys);
  const lineX = nearestWithin(x, lines.xs, snap);
  const candidates = equalGapCandidates(
    instances as LayoutInstance[],
    pressed.path,
    movingKeys,
    (i) => dragHalfWidth(nodes[i.nodeId], preset),
    dragHalfWidth(nodes[pressed.nodeId], preset),
  );
  let spacing: EqualGapCandidate | null = null;
  let spacingD = Infinity;
  for (const c of candidates) {
    const d = Math.abs(c.x - x);
    if (d <= snap && d < spacingD) {
      spacing = c;
      spacingD = d;
    }
  }
  let nx = x;
  let guideX: number | null = null;
  if (spacing && (lineX === null || spacingD <= Math.abs(lineX - x))) {
    nx = spacing.x;
  } else {
    spacing = null;
    if (lineX !== null) {
      nx = lineX;
      guideX = lineX;
    }
  }
  const lineY = nearestWithin(y, lines.ys, snap);
  const snappedY = lineY ?? y;
  const ny = limitY(input, snappedY);
  return {
    dx: nx - pressed.x,
    dy: ny - pressed.y,
    guideX,
    guideY: lineY !== null && ny === lineY ? lineY : null,
    spacing,
  };
}

/** The drag's final offset: an axis that did not snap goes to the 20 grid; then the limits again. */
export function freeDragRelease(input: FreeDragInput, step: FreeDragStep): { dx: number; dy: number } {
  const snappedX = step.guideX !== null || step.spacing !== null;
  const snappedY = step.guideY !== null;
  const x = snappedX ? input.pressed.x + step.dx : Math.round((input.pressed.x + step.dx) / GRID_STEP) * GRID_STEP;
  const yRaw = snappedY ? input.pressed.y + step.dy : Math.round((input.pressed.y + step.dy) / GRID_STEP) * GRID_STEP;
  const y = limitY(input, yRaw);
  return { dx: x - input.pressed.x, dy: y - input.pressed.y };
}

/**
 * What a free drag stores on release: nothing for a press that never moved (a click only
 * selects: the node stays where it is, not even aligned to the grid) nor for a drag that lands
 * where it started; else the offset of `freeDragRelease`.
 */
export function freeDragEnd(moved: boolean, input: FreeDragInput, step: FreeDragStep): { dx: number; dy: number } | null {
  if (!moved) return null;
  const end = freeDragRelease(input, step);
  return end.dx === 0 && end.dy === 0 ? null : end;
}

/** The stored positions of the moving keys shifted by (dx, dy). */
export function shiftedPositions(
  instances: readonly LayoutInstance[],
  movingKeys: readonly string[],
  dx: number,
  dy: number,
): Record<string, { x: number; y: number }> {
  const moving = new Set(movingKeys);
  const out: Record<string, { x: number; y: number }> = {};
  for (const i of instances) {
    const k = instanceKey(i);
    if (moving.has(k) && !(k in out)) out[k] = { x: i.x + dx, y: i.y + dy };
  }
  return out;
}

/** A block drop: an axis that snapped keeps its value, another goes to the nearest multiple of 20. */
export function blockDropPosition(
  proposed: { x: number; y: number },
  snapped: { x: number; y: number; guideV: number | null; guideH: number | null },
): { x: number; y: number } {
  return {
    x: snapped.guideV !== null ? snapped.x : Math.round(proposed.x / GRID_STEP) * GRID_STEP,
    y: snapped.guideH !== null ? snapped.y : Math.round(proposed.y / GRID_STEP) * GRID_STEP,
  };
}
