// Layout engine: turns a project into placed occurrences (instances) of its
// nodes, one per path from a layout root, packed as a tidy tree by per-level
// contours. Pure functions without state.
import type { LayoutMode, NodeMap, Project } from "../document/treeModel";
import { childrenOf, hasOwn, triggerChildOf } from "../document/treeModel";
import { type LayoutCache, type Reuse, beginReuse, endReuse, keepRoot, resetLayoutCache, rootEntry } from "./layoutCache";

export { type LayoutCache, newLayoutCache } from "./layoutCache";

// Removing what the top and the floating roots cannot reach belongs to the
// model; it is offered here as well, beside the layout that depends on it.
export { pruneUnreachable } from "../document/treeModel";

export type { LayoutMode } from "../document/treeModel";

export type { LayoutInstance } from "./layoutInstance";
export {
  type NodeSizePreset,
  clampBoxWidth,
  clampRadius,
  nodeSizeOf,
  gateBoxWidth,
  conditionalWidth,
  eventRadius,
  tierRadius,
  leafLabelWidth,
  charsPerLine,
  layoutHalfWidth,
  doubleRowOffset,
} from "./nodeSizes";
import { conditionalWidth, eventRadius, layoutHalfWidth, nodeSizeOf, tierRadius } from "./nodeSizes";
export { pathKey, instanceKey } from "./layoutKeys";
import { instanceKey, parentKeyOf, pathKey } from "./layoutKeys";
import type { LayoutInstance } from "./layoutInstance";
export {
  type DisplayMode,
  type Point,
  type SubtreeLayout,
  type Layout,
  type LayoutBlock,
  type TreeLayout,
  type SpacingSet,
  STANDARD_SPACING,
  COMPACT_SPACING,
  REDUCED_SPACING,
  MAX_VISITS,
  MAX_PATH_IDS,
  CONDITION_DY,
} from "./layoutTypes";
import {
  COMPACT_SPACING,
  REDUCED_SPACING,
  STANDARD_SPACING,
  type DisplayMode,
  type Layout,
  type LayoutBlock,
  type Point,
  type SubtreeLayout,
  type TreeLayout,
} from "./layoutTypes";
import { type Context, type Placement, flatten, gateType, layoutSubtree, nodeAt, ownKeys, place, placedCopy } from "./subtreeLayout";
export { nodeAt } from "./subtreeLayout";

// ---------------------------------------------------------------------------
// Whole layout

function normalise(sub: SubtreeLayout, ctx: Context): Layout {
  if (ctx.reuse) return normaliseKept(sub);
  const instances = flatten(sub.chunk, 0, 0, []);
  let minX = Infinity;
  for (const inst of instances) minX = Math.min(minX, inst.x);
  if (!Number.isFinite(minX)) return { instances: [], width: 0, height: 0 };
  if (minX !== 0) for (const inst of instances) inst.x -= minX;
  return measured(instances);
}

/** As `normalise`, with the same sums, for a layout whose chunks are kept: instances that did not move stay the same objects. */
function normaliseKept(sub: SubtreeLayout): Layout {
  const at: Placement = { items: [], xs: [], ys: [] };
  place(sub.chunk, 0, 0, at);
  let minX = Infinity;
  for (const x of at.xs) minX = Math.min(minX, x);
  if (!Number.isFinite(minX)) return { instances: [], width: 0, height: 0 };
  const instances: LayoutInstance[] = new Array(at.items.length);
  for (let i = 0; i < instances.length; i++) {
    instances[i] = placedCopy(at.items[i], minX !== 0 ? at.xs[i] - minX : at.xs[i], at.ys[i]);
  }
  return measured(instances);
}

/** Instance lists made by this engine: every subtree one run in them, its root first. */
const inLayoutOrder = new WeakSet<readonly LayoutInstance[]>();

/** Whether a list is a layout's own, so that each instance's parent is the last instance one level up before it. */
export function isInLayoutOrder(instances: readonly LayoutInstance[]): boolean {
  return inLayoutOrder.has(instances);
}

function measured(instances: LayoutInstance[]): Layout {
  inLayoutOrder.add(instances);
  let width = 0;
  let height = 0;
  let first = true;
  for (const inst of instances) {
    if (first || inst.x > width) width = inst.x;
    if (first || inst.y > height) height = inst.y;
    first = false;
  }
  return { instances, width, height };
}

function makeContext(
  project: Project,
  displayMode: DisplayMode,
  layoutMode: LayoutMode,
  idOnly: boolean,
  rowExtra: number,
  nameInCircle: boolean,
  breakSet: Set<string> | null,
  blockRoot: string | null,
  reuse: Reuse | null = null,
): Context {
  const nodes = project.tree.nodes;
  const preset = nodeSizeOf(project);
  const run = { reuse, limitStubs: 0, oldKids: null, newKids: null, depth: 0 };
  if (idOnly) {
    const spacing = REDUCED_SPACING;
    return {
      nodes,
      displayMode,
      layout: "standard",
      rowExtra,
      spacing,
      visited: new Set(),
      breakSet,
      blockRoot,
      count: 0,
      tierR: 28,
      ...run,
      hw: (n) => (n?.kind === "top" ? spacing.topHW : n?.kind === "intermediate" ? spacing.gateHW : spacing.leafHW),
      leafR: () => 0,
      condHW: () => 20,
    };
  }
  const spacing = layoutMode === "compact" || layoutMode === "double" ? COMPACT_SPACING : STANDARD_SPACING;
  return {
    nodes,
    displayMode,
    layout: layoutMode,
    rowExtra,
    spacing,
    visited: new Set(),
    breakSet,
    blockRoot,
    count: 0,
    tierR: tierRadius(preset),
    ...run,
    hw: (n) => (n ? layoutHalfWidth(n, preset, nameInCircle) : spacing.leafHW),
    leafR: (n) => (n && (n.kind === "basic" || n.kind === "undeveloped" || n.kind === "house") ? eventRadius(n, preset) : 0),
    condHW: (n) => conditionalWidth(n, preset) / 2,
  };
}

function breaksOf(project: Project): NonNullable<Project["breaks"]> {
  return project.breaks ?? {};
}

function floatingRootsOf(project: Project): Record<string, Point> {
  return project.floatingRoots ?? {};
}

function storedLayoutOf(project: Project): Record<string, Point> {
  return project.layout ?? {};
}

/** The ids of intermediate nodes that carry a break, in key order. */
export function breakSetOf(project: Project): string[] {
  const nodes = project.tree.nodes;
  return ownKeys(breaksOf(project)).filter((id) => nodeAt(nodes, id)?.kind === "intermediate");
}

/**
 * The shortest path from `from` to `target` through gate children (breadth
 * first, children in order, no node visited twice), or null.
 */
function shortestPath(nodes: NodeMap, from: string, target: string): string[] | null {
  if (!nodeAt(nodes, from)) return null;
  const parent = new Map<string, string | null>([[from, null]]);
  const queue = [from];
  for (let head = 0; head < queue.length; head++) {
    const id = queue[head];
    if (id === target) {
      const path: string[] = [];
      for (let at: string | null = id; at !== null; at = parent.get(at) ?? null) path.push(at);
      return path.reverse();
    }
    for (const child of childrenOf(nodeAt(nodes, id))) {
      if (parent.has(child) || !nodeAt(nodes, child)) continue;
      parent.set(child, id);
      queue.push(child);
    }
  }
  return null;
}

export function pathFromTop(project: Project, id: string): string[] | null {
  return shortestPath(project.tree.nodes, project.tree.topEventId, id);
}

/**
 * Where a break block starts: the path from the top; for a node that only a
 * floating root reaches, the path from the first such root; for a node that
 * nothing reaches, the node alone. A break's subtree is thus always drawn.
 */
function blockPath(project: Project, id: string): string[] {
  const fromTop = pathFromTop(project, id);
  if (fromTop) return fromTop;
  const nodes = project.tree.nodes;
  for (const root of ownKeys(floatingRootsOf(project))) {
    const p = shortestPath(nodes, root, id);
    if (p) return p;
  }
  return [id];
}

export function isTriggerInstance(inst: Pick<LayoutInstance, "path">, nodes: NodeMap): boolean {
  if (inst.path.length < 2) return false;
  const parent = nodeAt(nodes, inst.path[inst.path.length - 2]);
  if (!parent || gateType(parent) !== "fdep") return false;
  return triggerChildOf(parent) === inst.path[inst.path.length - 1];
}

function storedAt(stored: Record<string, Point>, key: string): Point | undefined {
  return hasOwn(stored, key) ? stored[key] : undefined;
}

/** Applies stored free positions; triggers of FDEP gates follow their gate. */
export function applyFreePositions(instances: LayoutInstance[], stored: Record<string, Point>, nodes: NodeMap, dx: number, dy: number): LayoutInstance[] {
  const auto = new Map<string, Point>();
  const final = new Map<string, Point>();
  const out: LayoutInstance[] = [];
  for (const inst of instances) {
    const key = instanceKey(inst);
    const a = { x: inst.x + dx, y: inst.y + dy };
    auto.set(key, a);
    let pos = storedAt(stored, key) ?? a;
    if (isTriggerInstance(inst, nodes)) {
      const pk = parentKeyOf(inst.path);
      const pa = auto.get(pk);
      const pf = final.get(pk);
      if (pa && pf) pos = { x: pf.x + (a.x - pa.x), y: pf.y + (a.y - pa.y) };
      else pos = a;
    }
    final.set(key, pos);
    out.push({ ...inst, x: pos.x, y: pos.y });
  }
  return out;
}

/**
 * The layout of the whole project. With a cache (one per drawing), subtrees
 * that no edit touched since the cache's last layout are taken from it: the
 * positions are the same as without, and instances that did not move are the
 * same objects as last time. The transfer display is always laid out anew
 * (which subtree is drawn in full depends on the whole order of the walk).
 */
export function layoutTree(
  project: Project,
  displayMode: DisplayMode = "full",
  layoutMode: LayoutMode = "standard",
  idOnly = false,
  rowExtra = 129,
  nameInCircle = false,
  cache: LayoutCache | null = null,
): TreeLayout {
  const nodes = project.tree.nodes;
  const top = project.tree.topEventId;
  if (!nodeAt(nodes, top)) return { main: { instances: [], width: 0, height: 0 }, blocks: [], floatingFDEPs: [] };
  const breakIds = breakSetOf(project);
  const settings: LayoutSettings = { displayMode, layoutMode, idOnly, rowExtra, nameInCircle };
  if (!cache || displayMode === "transfer") return layoutAll(project, settings, breakIds, null);
  const key = [layoutMode, idOnly, rowExtra, nameInCircle, nodeSizeOf(project), breakIds.join("\u0000")].join("|");
  const reuse = beginReuse(cache, project.tree, key);
  try {
    const tree = layoutAll(project, settings, breakIds, reuse);
    endReuse(reuse);
    return tree;
  } catch (e) {
    resetLayoutCache(cache);
    throw e;
  }
}

/** One subtree of a layout run from `path`, kept for the next run as root `layer`. */
function layoutRoot(path: string[], ctx: Context, layer: string): Layout {
  const key = pathKey(path);
  const sub = layoutSubtree(path, ctx, rootEntry(ctx.reuse, layer, key));
  keepRoot(ctx.reuse, layer, key, sub.entry);
  return normalise(sub, ctx);
}

interface LayoutSettings {
  displayMode: DisplayMode;
  layoutMode: LayoutMode;
  idOnly: boolean;
  rowExtra: number;
  nameInCircle: boolean;
}

function layoutAll(project: Project, settings: LayoutSettings, breakIds: string[], reuse: Reuse | null): TreeLayout {
  const { displayMode, layoutMode, idOnly, rowExtra, nameInCircle } = settings;
  const nodes = project.tree.nodes;
  const top = project.tree.topEventId;
  const breakSet = new Set(breakIds);
  const ctx = (root: string | null) => makeContext(project, displayMode, layoutMode, idOnly, rowExtra, nameInCircle, breakSet, root, reuse);

  let main = layoutRoot([top], ctx(null), "main");

  const breaks = breaksOf(project);
  // Array sorting is stable: blocks with the same number keep their key order.
  let blocks: LayoutBlock[] = breakIds.map((id) => {
    const entry = breaks[id];
    return {
      nodeId: id,
      n: entry.n,
      x: entry.x,
      y: entry.y,
      layout: layoutRoot(blockPath(project, id), ctx(id), "block:" + id),
    };
  });
  blocks.sort((p, q) => p.n - q.n);

  const roots = floatingRootsOf(project);
  let floatingFDEPs: LayoutBlock[] = ownKeys(roots)
    .filter((id) => nodeAt(nodes, id))
    .map((id) => ({
      nodeId: id,
      n: 0,
      x: roots[id].x,
      y: roots[id].y,
      layout: layoutRoot([id], ctx(id), "floating:" + id),
    }));

  if (layoutMode === "free" && !idOnly) {
    const stored = storedLayoutOf(project);
    main = measured(applyFreePositions(main.instances, stored, nodes, 0, 0));
    const place = (b: LayoutBlock): LayoutBlock => ({
      ...b,
      x: 0,
      y: 0,
      layout: measured(applyFreePositions(b.layout.instances, stored, nodes, b.x, b.y)),
    });
    blocks = blocks.map(place);
    floatingFDEPs = floatingFDEPs.map(place);
  }
  return { main, blocks, floatingFDEPs };
}

export function layoutMainTree(
  project: Project,
  displayMode: DisplayMode = "full",
  layoutMode: LayoutMode = "standard",
  rowExtra = 129,
  nameInCircle = false,
): Layout {
  const nodes = project.tree.nodes;
  const top = project.tree.topEventId;
  if (!nodeAt(nodes, top)) return { instances: [], width: 0, height: 0 };
  const ctx = makeContext(project, displayMode, layoutMode, false, rowExtra, nameInCircle, null, null);
  const main = normalise(layoutSubtree([top], ctx), ctx);
  if (layoutMode !== "free") return main;
  return measured(applyFreePositions(main.instances, storedLayoutOf(project), nodes, 0, 0));
}

export function allInstances(tree: TreeLayout): LayoutInstance[] {
  const out: LayoutInstance[] = [...tree.main.instances];
  for (const entry of [...tree.blocks, ...tree.floatingFDEPs]) {
    for (const inst of entry.layout.instances) out.push({ ...inst, x: inst.x + entry.x, y: inst.y + entry.y });
  }
  return out;
}

function round20(v: number): number {
  return Math.round(v / 20) * 20;
}

/** Fresh offsets for all break blocks: one row right of the main drawing, tops aligned. */
export function arrangeBreakBlocks(project: Project, displayMode: DisplayMode = "full"): Record<string, Point> {
  const mode: LayoutMode = project.layoutMode ?? "standard";
  const tree = layoutTree(project, displayMode, mode);
  const result: Record<string, Point> = {};
  if (tree.blocks.length === 0) return result;
  const nodes = project.tree.nodes;
  const preset = nodeSizeOf(project);
  let cursor = round20(tree.main.width + 140);
  for (const block of tree.blocks) {
    let left = Infinity;
    let right = -Infinity;
    for (const inst of block.layout.instances) {
      const node = nodeAt(nodes, inst.nodeId);
      const hw = node ? layoutHalfWidth(node, preset, false) : 42;
      left = Math.min(left, inst.x - hw);
      right = Math.max(right, inst.x + hw);
    }
    const x = cursor - left;
    cursor = x + right + 60;
    result[block.nodeId] = { x: round20(x), y: 0 };
  }
  return result;
}

export function seedFreePositions(instances: LayoutInstance[], stored: Record<string, Point>): Record<string, Point> {
  const order = instances.map((inst, i) => ({ inst, i })).sort((a, b) => a.inst.path.length - b.inst.path.length || a.i - b.i);
  const siblingsByParent = new Map<string, LayoutInstance[]>();
  for (const inst of instances) {
    if (inst.path.length < 2) continue;
    const pk = parentKeyOf(inst.path);
    const list = siblingsByParent.get(pk);
    if (list) list.push(inst);
    else siblingsByParent.set(pk, [inst]);
  }
  const out: Record<string, Point> = {};
  for (const { inst } of order) {
    const key = instanceKey(inst);
    const own = storedAt(stored, key);
    if (own) {
      out[key] = { x: own.x, y: own.y };
      continue;
    }
    const pk = inst.path.length >= 2 ? parentKeyOf(inst.path) : null;
    const parentPos = pk !== null ? storedAt(stored, pk) : undefined;
    if (pk !== null && parentPos) {
      let best: Point | undefined;
      for (const sib of siblingsByParent.get(pk) ?? []) {
        if (sib === inst) continue;
        const sp = storedAt(stored, instanceKey(sib));
        if (sp && (!best || sp.x > best.x)) best = sp;
      }
      out[key] = best ? { x: best.x + 130, y: best.y } : { x: parentPos.x, y: parentPos.y + 120 };
      continue;
    }
    out[key] = { x: inst.x, y: inst.y };
  }
  return out;
}
