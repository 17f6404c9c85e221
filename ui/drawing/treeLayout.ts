// Layout engine: turns a project into placed occurrences (instances) of its
// nodes, one per path from a layout root, packed as a tidy tree by per-level
// contours. Pure functions without state.
import type { LayoutMode, NodeMap, NodeSize, Position, Project, TreeNode } from "../document/treeModel";
import { childrenOf, conditionChildOf, hasOwn, isGateNode, triggerChildOf } from "../document/treeModel";
import {
  type Chunk,
  type LayoutCache,
  type RelativeInstance,
  type Reuse,
  type SubtreeEntry,
  beginReuse,
  endReuse,
  keepRoot,
  resetLayoutCache,
  rootEntry,
} from "./layoutCache";

export { type LayoutCache, newLayoutCache } from "./layoutCache";

// Removing what the top and the floating roots cannot reach belongs to the
// model; it is offered here as well, beside the layout that depends on it.
export { pruneUnreachable } from "../document/treeModel";

export type { LayoutMode } from "../document/treeModel";
export type DisplayMode = "full" | "transfer";
export type NodeSizePreset = NodeSize;
export type Point = Position;

export type { LayoutInstance } from "./layoutInstance";
import type { LayoutInstance } from "./layoutInstance";

// Instances are placed in chunks at an offset: moving a subtree moves its
// chunk only, and the offsets are added up once the whole layout is known.

/** Placed instances with the left and right contour per level below the root. */
interface Packed {
  chunk: Chunk;
  left: number[];
  right: number[];
}

export interface SubtreeLayout extends Packed {
  /** Subtrees visited inside, and the deepest path below the root. */
  count: number;
  depth: number;
  /** What a later layout may reuse of this subtree, when it is cached. */
  entry?: SubtreeEntry;
}

export interface Layout {
  instances: LayoutInstance[];
  width: number;
  height: number;
}

export interface LayoutBlock {
  nodeId: string;
  n: number;
  x: number;
  y: number;
  layout: Layout;
}

export interface TreeLayout {
  main: Layout;
  blocks: LayoutBlock[];
  floatingFDEPs: LayoutBlock[];
}

export interface SpacingSet {
  gateHW: number;
  topHW: number;
  leafHW: number;
  sibGap: number;
  condDX: number;
  condHW: number;
  rowGap: number;
}

export const STANDARD_SPACING: SpacingSet = {
  gateHW: 60, topHW: 60, leafHW: 42, sibGap: 16, condDX: 102, condHW: 56, rowGap: 120,
};
export const COMPACT_SPACING: SpacingSet = { ...STANDARD_SPACING, sibGap: 10 };
export const REDUCED_SPACING: SpacingSet = {
  gateHW: 30, topHW: 30, leafHW: 34, sibGap: 12, condDX: 56, condHW: 20, rowGap: 120,
};

/** Visits per layout after which intermediate nodes become transfer stubs. */
export const MAX_VISITS = 6000;
/** Path length (ids) beyond which intermediate nodes become transfer stubs. */
export const MAX_PATH_IDS = 500;
/** Vertical offset of a condition event (and of a stray trigger) below its gate. */
export const CONDITION_DY = 54;

const PRESETS: Record<NodeSizePreset, { box: number; radius: number }> = {
  narrow: { box: 96, radius: 24 },
  standard: { box: 112, radius: 28 },
  wide: { box: 140, radius: 36 },
  xwide: { box: 172, radius: 46 },
};

// ---------------------------------------------------------------------------
// Node access

/** The node with this id, never an inherited member of the map object. */
export function nodeAt(nodes: NodeMap, id: string): TreeNode | undefined {
  return hasOwn(nodes, id) ? nodes[id] : undefined;
}

function gateType(node: TreeNode | undefined): string | undefined {
  return isGateNode(node) ? node!.gate?.type : undefined;
}

/** The kinds that count as leaves for the two-row arrangement (house events included). */
function isEventKind(kind: string | undefined): boolean {
  return kind === "basic" || kind === "undeveloped" || kind === "conditional" || kind === "house";
}

function ownKeys(obj: object | undefined | null): string[] {
  return obj ? Object.keys(obj) : [];
}

// ---------------------------------------------------------------------------
// Sizes

export function clampBoxWidth(w: number): number {
  return Math.min(280, Math.max(72, w));
}

export function clampRadius(r: number): number {
  return Math.min(60, Math.max(18, r));
}

function givenNumber(v: unknown): number | undefined {
  return typeof v === "number" && Number.isFinite(v) ? v : undefined;
}

export function nodeSizeOf(project: Project): NodeSizePreset {
  const s: unknown = project.nodeSize;
  return typeof s === "string" && hasOwn(PRESETS, s) ? (s as NodeSizePreset) : "standard";
}

export function gateBoxWidth(node: TreeNode | undefined, preset: NodeSizePreset): number {
  return clampBoxWidth(givenNumber(node?.width) ?? PRESETS[preset].box);
}

export function conditionalWidth(node: TreeNode | undefined, preset: NodeSizePreset): number {
  return gateBoxWidth(node, preset);
}

export function eventRadius(node: TreeNode | undefined, preset: NodeSizePreset): number {
  if (node?.kind === "conditional") return 28;
  return clampRadius(givenNumber(node?.radius) ?? PRESETS[preset].radius);
}

export function tierRadius(preset: NodeSizePreset): number {
  return PRESETS[preset].radius;
}

export function leafLabelWidth(node: TreeNode | undefined, preset: NodeSizePreset): number {
  return (112 * eventRadius(node, preset)) / 28;
}

export function charsPerLine(width: number): number {
  return Math.max(2, Math.floor((width - 4) / 13.25));
}

export function layoutHalfWidth(
  node: TreeNode | undefined,
  preset: NodeSizePreset,
  nameInCircle: boolean,
): number {
  if (isGateNode(node)) return gateBoxWidth(node, preset) / 2 + 4;
  if (node?.kind === "conditional") return conditionalWidth(node, preset) / 2 + 4;
  if (nameInCircle) return eventRadius(node, preset) + 14;
  return 42 + Math.max(0, (leafLabelWidth(node, preset) - 112) / 2);
}

export function doubleRowOffset(nameInCircle: boolean, probsShown: boolean, tierR = 28): number {
  const base = nameInCircle ? (probsShown ? 62 : 45) : probsShown ? 89 : 60;
  return base + 12 + 2 * tierR - 28;
}

// ---------------------------------------------------------------------------
// Keys

export function pathKey(path: readonly string[]): string {
  return path.join("/");
}

export function instanceKey(inst: Pick<LayoutInstance, "path" | "xfer">): string {
  return inst.xfer === "out" ? pathKey(inst.path) + "::out" : pathKey(inst.path);
}

function parentKeyOf(path: readonly string[]): string {
  return pathKey(path.slice(0, -1));
}

// ---------------------------------------------------------------------------
// One subtree

interface Context {
  nodes: NodeMap;
  displayMode: DisplayMode;
  layout: LayoutMode;
  rowExtra: number;
  spacing: SpacingSet;
  visited: Set<string>;
  breakSet: Set<string> | null;
  blockRoot: string | null;
  count: number;
  hw: (node: TreeNode | undefined) => number;
  leafR: (node: TreeNode | undefined) => number;
  tierR: number;
  condHW: (node: TreeNode | undefined) => number;
  /** The last layout's subtrees, when this one may reuse them. */
  reuse: Reuse | null;
  /** Stubs made by a limit so far: a subtree with one inside is not cached. */
  limitStubs: number;
  /** While a subtree's children are laid out: their last entries, their new ones and the deepest path. */
  oldKids: Map<string, SubtreeEntry> | null;
  newKids: Map<string, SubtreeEntry> | null;
  depth: number;
}

function stub(path: string[], c: string, hw: number, mark: "transfer" | "out"): SubtreeLayout {
  const inst: LayoutInstance = { path, nodeId: c, x: 0, y: 0 };
  if (mark === "out") inst.xfer = "out";
  else inst.transfer = true;
  return { chunk: chunkOf([inst]), left: [-hw], right: [hw], count: 1, depth: 0 };
}

function chunkOf(items: Chunk["items"]): Chunk {
  return { dx: 0, dy: 0, items };
}

function shift(sub: Packed, dx: number, dy: number): void {
  sub.chunk.dx += dx;
  sub.chunk.dy += dy;
}

/** The instances of a chunk in order, each moved by the offsets of the chunks around it (in place). */
function flatten(chunk: Chunk, ox: number, oy: number, out: LayoutInstance[]): LayoutInstance[] {
  const x = ox + chunk.dx;
  const y = oy + chunk.dy;
  for (const item of chunk.items) {
    if ("items" in item) flatten(item, x, y, out);
    else {
      item.x += x;
      item.y += y;
      out.push(item);
    }
  }
  return out;
}

interface Placement {
  items: RelativeInstance[];
  xs: number[];
  ys: number[];
}

/** As `flatten`, for chunks that are kept: the positions go aside, the instances stay relative. */
function place(chunk: Chunk, ox: number, oy: number, out: Placement): void {
  const x = ox + chunk.dx;
  const y = oy + chunk.dy;
  for (const item of chunk.items) {
    if ("items" in item) place(item, x, y, out);
    else {
      out.items.push(item);
      out.xs.push(item.x + x);
      out.ys.push(item.y + y);
    }
  }
}

/** The placed copy of a relative instance: the last one handed out when it has not moved. */
function placedCopy(rel: RelativeInstance, x: number, y: number): LayoutInstance {
  const last = rel.last;
  if (last && Object.is(last.x, x) && Object.is(last.y, y)) return last;
  const inst: LayoutInstance = { path: rel.path, nodeId: rel.nodeId, x, y };
  if (rel.transfer) inst.transfer = true;
  if (rel.xfer) inst.xfer = rel.xfer;
  rel.last = inst;
  return inst;
}

function childPath(path: readonly string[], id: string): string[] {
  const p = path.slice();
  p.push(id);
  return p;
}

/** Lays out a child's subtree from its last entry, and keeps its new one for the parent's. */
function layoutChild(path: readonly string[], id: string, ctx: Context): SubtreeLayout {
  const sub = layoutSubtree(childPath(path, id), ctx, ctx.oldKids?.get(id));
  if (sub.entry) ctx.newKids?.set(id, sub.entry);
  if (sub.depth + 1 > ctx.depth) ctx.depth = sub.depth + 1;
  return sub;
}

/** Merges `next`, already shifted by `dx`, into the accumulated contours. */
function mergeContours(acc: Packed, next: Packed, dx: number): void {
  const n = Math.max(acc.left.length, next.left.length);
  for (let i = 0; i < n; i++) {
    if (i >= next.left.length) continue;
    const l = next.left[i] + dx;
    const r = next.right[i] + dx;
    if (i >= acc.left.length) {
      acc.left.push(l);
      acc.right.push(r);
    } else {
      if (l < acc.left[i]) acc.left[i] = l;
      if (r > acc.right[i]) acc.right[i] = r;
    }
  }
}

/** The shift that keeps `next` at least `gap` right of `acc` on every shared level. */
function packShift(acc: Packed, next: Packed, gap: number): number {
  let shift = 0;
  const n = Math.min(acc.right.length, next.left.length);
  for (let i = 0; i < n; i++) shift = Math.max(shift, acc.right[i] + gap - next.left[i]);
  return shift;
}

interface PlacedChildren {
  layout: Packed;
  x: number;
}

function placeInRow(path: string[], ordinary: string[], ctx: Context): PlacedChildren {
  let acc: Packed | null = null;
  let first = 0;
  let last = 0;
  for (const child of ordinary) {
    const sub = layoutChild(path, child, ctx);
    if (!acc) {
      // The contours grow as siblings join: a copy, as a kept subtree's stay as they are.
      acc = { chunk: chunkOf([sub.chunk]), left: sub.left.slice(), right: sub.right.slice() };
      first = last = 0;
      continue;
    }
    const dx = packShift(acc, sub, ctx.spacing.sibGap);
    shift(sub, dx, 0);
    mergeContours(acc, sub, dx);
    acc.chunk.items.push(sub.chunk);
    last = dx;
  }
  return { layout: acc!, x: (first + last) / 2 };
}

function placeDouble(path: string[], ordinary: string[], ctx: Context): PlacedChildren {
  const { nodes, spacing } = ctx;
  const leafIds = ordinary.filter((id) => isEventKind(nodeAt(nodes, id)?.kind));
  // The leaf group: alternate leaves on two rows, neighbours half as far apart.
  const group: Packed = { chunk: chunkOf([]), left: [], right: [] };
  // Where the leaves' roots lie in the group.
  const groupXs: number[] = [];
  let maxLeafR = 0;
  for (const id of leafIds) maxLeafR = Math.max(maxLeafR, ctx.leafR(nodeAt(nodes, id)));
  const drop = ctx.rowExtra + 1.5 * Math.max(0, maxLeafR - ctx.tierR);
  let p = 0;
  let prevA = 0;
  leafIds.forEach((id, j) => {
    const sub = layoutChild(path, id, ctx);
    const a = ctx.hw(nodeAt(nodes, id));
    if (j > 0) p += (prevA + a) / 2 + spacing.sibGap / 2;
    prevA = a;
    const level = j % 2;
    const y = level === 0 ? 0 : drop;
    shift(sub, p, y);
    group.chunk.items.push(sub.chunk);
    groupXs.push(p);
    if (group.left.length <= level) {
      group.left[level] = p - a;
      group.right[level] = p + a;
    } else {
      group.left[level] = Math.min(group.left[level], p - a);
      group.right[level] = Math.max(group.right[level], p + a);
    }
  });

  // Parts in child order, the leaf group in place of the first leaf.
  let acc: Packed | null = null;
  let lo = Infinity;
  let hi = -Infinity;
  let groupPlaced = false;
  for (const id of ordinary) {
    let part: Packed;
    // Where the part's direct children lie in it: a subtree keeps its root at x 0.
    let roots: number[];
    if (isEventKind(nodeAt(nodes, id)?.kind)) {
      if (groupPlaced) continue;
      groupPlaced = true;
      part = group;
      roots = groupXs;
    } else {
      part = layoutChild(path, id, ctx);
      roots = [0];
    }
    let dx = 0;
    if (!acc) {
      acc = { chunk: chunkOf([part.chunk]), left: [...part.left], right: [...part.right] };
    } else {
      dx = packShift(acc, part, spacing.sibGap);
      shift(part, dx, 0);
      mergeContours(acc, part, dx);
      acc.chunk.items.push(part.chunk);
    }
    for (const r of roots) {
      lo = Math.min(lo, r + dx);
      hi = Math.max(hi, r + dx);
    }
  }
  return { layout: acc!, x: (lo + hi) / 2 };
}

/**
 * The last layout's subtree at this path, when nothing in it changed and the
 * limits would leave it as it was.
 */
function reusable(old: SubtreeEntry | undefined, c: string, node: TreeNode | undefined, path: string[], ctx: Context): SubtreeLayout | null {
  if (!old || !ctx.reuse || old.nodeId !== c || old.node !== node || ctx.reuse.dirty.has(c)) return null;
  if (ctx.count - 1 + old.count > MAX_VISITS || path.length + old.depth > MAX_PATH_IDS) return null;
  ctx.count += old.count - 1;
  return { chunk: { dx: old.dx, dy: old.dy, items: old.items }, left: old.left as number[], right: old.right as number[], count: old.count, depth: old.depth, entry: old };
}

function layoutSubtree(path: string[], ctx: Context, old?: SubtreeEntry): SubtreeLayout {
  const { nodes, spacing } = ctx;
  ctx.count += 1;
  const c = path[path.length - 1];
  if (ctx.breakSet && ctx.breakSet.has(c) && c !== ctx.blockRoot) {
    return stub(path, c, spacing.leafHW, "out");
  }
  const node = nodeAt(nodes, c);
  if (node?.kind === "intermediate") {
    const repeated = ctx.displayMode === "transfer" && ctx.visited.has(c);
    if (repeated || ctx.count > MAX_VISITS || path.length > MAX_PATH_IDS) {
      ctx.limitStubs += 1;
      return stub(path, c, spacing.leafHW, "transfer");
    }
    ctx.visited.add(c);
  }
  const kept = reusable(old, c, node, path, ctx);
  if (kept) return kept;

  const before = { count: ctx.count - 1, limitStubs: ctx.limitStubs, oldKids: ctx.oldKids, newKids: ctx.newKids, depth: ctx.depth };
  ctx.oldKids = old?.kids ?? null;
  ctx.newKids = ctx.reuse ? new Map() : null;
  ctx.depth = 0;
  const out = placeSubtree(path, c, node, ctx);
  // The root's placed copy from last time is handed out again if it did not move.
  const self = out.chunk.items[0] as RelativeInstance;
  const oldSelf = old?.items[0];
  if (oldSelf && !("items" in oldSelf) && oldSelf.nodeId === c) self.last = oldSelf.last;
  const kids = ctx.newKids;
  const sub: SubtreeLayout = { ...out, count: ctx.count - before.count, depth: ctx.depth };
  ctx.oldKids = before.oldKids;
  ctx.newKids = before.newKids;
  ctx.depth = before.depth;
  if (ctx.reuse && ctx.limitStubs === before.limitStubs) {
    sub.entry = {
      nodeId: c, node, dx: out.chunk.dx, dy: out.chunk.dy, items: out.chunk.items, left: out.left, right: out.right,
      count: sub.count, depth: sub.depth, kids: kids && kids.size > 0 ? kids : null,
    };
  }
  return sub;
}

/** The subtree of node `c` at `path`, its root at x 0. */
function placeSubtree(path: string[], c: string, node: TreeNode | undefined, ctx: Context): Packed {
  const { nodes, spacing } = ctx;

  const d = ctx.hw(node);
  const condition = conditionChildOf(node);
  const trigger = triggerChildOf(node);
  const ordinary = childrenOf(node).filter((id) => id !== condition && id !== trigger);
  const fdep = gateType(node) === "fdep";

  const self: LayoutInstance = { path, nodeId: c, x: 0, y: 0 };
  const out: Packed = { chunk: chunkOf([self]), left: [-d], right: [d] };
  let x = 0;

  if (ordinary.length > 0) {
    let maxLeafR = 0;
    for (const id of ordinary) maxLeafR = Math.max(maxLeafR, ctx.leafR(nodeAt(nodes, id)));
    const rowDistance = Math.max(spacing.rowGap, 92 + maxLeafR);
    const leafCount = ordinary.filter((id) => isEventKind(nodeAt(nodes, id)?.kind)).length;
    const placed =
      ctx.layout === "double" && !fdep && leafCount >= 5
        ? placeDouble(path, ordinary, ctx)
        : placeInRow(path, ordinary, ctx);
    x = placed.x;
    shift(placed.layout, 0, rowDistance);
    self.x = x;
    out.left = [x - d, ...placed.layout.left];
    out.right = [x + d, ...placed.layout.right];
    out.chunk.items.push(placed.layout.chunk);
  }

  if (condition !== undefined) {
    const h = ctx.condHW(nodeAt(nodes, condition));
    const r = spacing.condDX - spacing.condHW + h;
    out.chunk.items.push({ path: childPath(path, condition), nodeId: condition, x: x + r, y: CONDITION_DY });
    ctx.depth = Math.max(ctx.depth, 1);
    const edge = x + r + h;
    out.right[0] = Math.max(out.right[0], edge);
    if (out.right.length > 1) out.right[1] = Math.max(out.right[1], edge);
  }

  if (trigger !== undefined) {
    if (fdep) {
      const sub = layoutChild(path, trigger, ctx);
      let f = Infinity;
      const n = Math.min(out.left.length, sub.right.length);
      for (let i = 0; i < n; i++) f = Math.min(f, out.left[i] - spacing.sibGap - sub.right[i]);
      if (!Number.isFinite(f)) f = 0;
      shift(sub, f, 0);
      mergeContours(out, sub, f);
      out.chunk.items.push(sub.chunk);
    } else {
      const tx = x - spacing.condDX;
      out.chunk.items.push({ path: childPath(path, trigger), nodeId: trigger, x: tx, y: CONDITION_DY });
      ctx.depth = Math.max(ctx.depth, 1);
      const edge = tx - spacing.condHW;
      out.left[0] = Math.min(out.left[0], edge);
      if (out.left.length > 1) out.left[1] = Math.min(out.left[1], edge);
    }
  }

  // Keep the subtree's root at x 0.
  if (x !== 0) {
    shift(out, -x, 0);
    for (let i = 0; i < out.left.length; i++) {
      out.left[i] -= x;
      out.right[i] -= x;
    }
  }
  return out;
}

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
      nodes, displayMode, layout: "standard", rowExtra, spacing, visited: new Set(), breakSet,
      blockRoot, count: 0, tierR: 28, ...run,
      hw: (n) =>
        n?.kind === "top" ? spacing.topHW : n?.kind === "intermediate" ? spacing.gateHW : spacing.leafHW,
      leafR: () => 0,
      condHW: () => 20,
    };
  }
  const spacing = layoutMode === "compact" || layoutMode === "double" ? COMPACT_SPACING : STANDARD_SPACING;
  return {
    nodes, displayMode, layout: layoutMode, rowExtra, spacing, visited: new Set(), breakSet,
    blockRoot, count: 0, tierR: tierRadius(preset), ...run,
    hw: (n) => (n ? layoutHalfWidth(n, preset, nameInCircle) : spacing.leafHW),
    leafR: (n) =>
      n && (n.kind === "basic" || n.kind === "undeveloped" || n.kind === "house") ? eventRadius(n, preset) : 0,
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
export function applyFreePositions(
  instances: LayoutInstance[],
  stored: Record<string, Point>,
  nodes: NodeMap,
  dx: number,
  dy: number,
): LayoutInstance[] {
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
  const ctx = (root: string | null) =>
    makeContext(project, displayMode, layoutMode, idOnly, rowExtra, nameInCircle, breakSet, root, reuse);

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

export function seedFreePositions(
  instances: LayoutInstance[],
  stored: Record<string, Point>,
): Record<string, Point> {
  const order = instances.map((inst, i) => ({ inst, i })).sort(
    (a, b) => a.inst.path.length - b.inst.path.length || a.i - b.i,
  );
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

// ---------------------------------------------------------------------------
// Free-drag helpers

export function subtreeKeys(instances: LayoutInstance[], path: readonly string[]): string[] {
  const base = pathKey(path);
  const prefix = base + "/";
  return instances
    .filter((inst) => {
      const k = pathKey(inst.path);
      return k === base || k.startsWith(prefix);
    })
    .map(instanceKey);
}

export function alignmentLines(
  instances: LayoutInstance[],
  movingKeys: Iterable<string>,
): { xs: number[]; ys: number[] } {
  const moving = new Set(movingKeys);
  const xs = new Set<number>();
  const ys = new Set<number>();
  for (const inst of instances) {
    if (moving.has(instanceKey(inst))) continue;
    xs.add(inst.x);
    ys.add(inst.y);
  }
  return { xs: [...xs], ys: [...ys] };
}

export function nearestWithin(value: number, candidates: Iterable<number>, threshold: number): number | null {
  let best: number | null = null;
  let bestD = Infinity;
  for (const c of candidates) {
    const d = Math.abs(c - value);
    if (d <= threshold && d < bestD) {
      best = c;
      bestD = d;
    }
  }
  return best;
}

export function keepBelow(y: number, halfHeight: number, minTop: number): number {
  return Math.max(y, minTop + halfHeight);
}

export interface EqualGapCandidate {
  x: number;
  dragSide: "L" | "R";
  gap: number;
  newL: number;
  newR: number;
  newY: number;
  refL: number;
  refR: number;
  refY: number;
  refLy: number;
  refRy: number;
}

export function equalGapCandidates(
  instances: LayoutInstance[],
  path: readonly string[],
  movingKeys: Iterable<string>,
  halfWidthOf: (inst: LayoutInstance) => number,
  ownHalfWidth: number,
): EqualGapCandidate[] {
  if (path.length < 2) return [];
  const moving = new Set(movingKeys);
  const pk = parentKeyOf(path);
  const depth = path.length;
  const siblings = instances.filter(
    (inst) => inst.path.length === depth && parentKeyOf(inst.path) === pk && !moving.has(instanceKey(inst)),
  );
  if (siblings.length < 2) return [];
  const sorted = [...siblings].sort((a, b) => a.x - b.x);
  const gaps: { g: number; a: LayoutInstance; b: LayoutInstance }[] = [];
  for (let i = 1; i < sorted.length; i++) {
    const g = sorted[i].x - sorted[i - 1].x;
    if (g > 0 && !gaps.some((e) => e.g === g)) gaps.push({ g, a: sorted[i - 1], b: sorted[i] });
  }
  const out: EqualGapCandidate[] = [];
  for (const s of siblings) {
    for (const { g, a, b } of gaps) {
      const ref = {
        gap: g,
        newY: s.y,
        refL: a.x + halfWidthOf(a),
        refR: b.x - halfWidthOf(b),
        refY: a.y,
        refLy: a.y,
        refRy: b.y,
      };
      out.push({ x: s.x + g, dragSide: "R", newL: s.x + halfWidthOf(s), newR: s.x + g - ownHalfWidth, ...ref });
      out.push({ x: s.x - g, dragSide: "L", newL: s.x - g + ownHalfWidth, newR: s.x - halfWidthOf(s), ...ref });
    }
  }
  return out;
}

export interface BlockPlacement {
  x: number;
  y: number;
  width: number;
}

export interface SnappedBlock {
  x: number;
  y: number;
  guideV: number | null;
  guideH: number | null;
}

export function snapBlockPosition(
  x: number,
  y: number,
  width: number,
  others: BlockPlacement[],
  main: { width: number } | null,
  topOffset: number,
  threshold: number,
): SnappedBlock {
  const vertical: number[] = [];
  for (const o of others) vertical.push(o.x, o.x + o.width / 2, o.x + o.width);
  if (main) vertical.push(0, main.width / 2, main.width);
  let bestD = threshold + 1;
  let guideV: number | null = null;
  let moveX = 0;
  for (const point of [x, x + width / 2, x + width]) {
    for (const c of vertical) {
      const d = Math.abs(c - point);
      if (d < bestD) {
        bestD = d;
        guideV = c;
        moveX = c - point;
      }
    }
  }
  const horizontal: number[] = others.map((o) => o.y - topOffset);
  if (main) horizontal.push(-topOffset);
  const mine = y - topOffset;
  let bestH = threshold + 1;
  let guideH: number | null = null;
  let moveY = 0;
  for (const c of horizontal) {
    const d = Math.abs(c - mine);
    if (d < bestH) {
      bestH = d;
      guideH = c;
      moveY = c - mine;
    }
  }
  return { x: x + moveX, y: y + moveY, guideV, guideH };
}
