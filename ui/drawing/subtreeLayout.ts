// One subtree's layout: its children placed in a row or in two rows, packed
// against each other by their contours, conditions and triggers beside their
// gate, stubs where a subtree is drawn elsewhere, and reuse of a subtree the
// cache already laid out.
import type { LayoutMode, NodeMap, TreeNode } from "../document/treeModel";
import { childrenOf, conditionChildOf, hasOwn, isGateNode, triggerChildOf } from "../document/treeModel";
import type { Chunk, RelativeInstance, Reuse, SubtreeEntry } from "./layoutCache";
import type { LayoutInstance } from "./layoutInstance";
import { CONDITION_DY, MAX_PATH_IDS, MAX_VISITS, type DisplayMode, type Packed, type SpacingSet, type SubtreeLayout } from "./layoutTypes";

// Node access

/** The node with this id, never an inherited member of the map object. */
export function nodeAt(nodes: NodeMap, id: string): TreeNode | undefined {
  return hasOwn(nodes, id) ? nodes[id] : undefined;
}

export function gateType(node: TreeNode | undefined): string | undefined {
  return isGateNode(node) ? node!.gate?.type : undefined;
}

/** The kinds that count as leaves for the two-row arrangement (house events included). */
function isEventKind(kind: string | undefined): boolean {
  return kind === "basic" || kind === "undeveloped" || kind === "conditional" || kind === "house";
}

export function ownKeys(obj: object | undefined | null): string[] {
  return obj ? Object.keys(obj) : [];
}

// ---------------------------------------------------------------------------
// One subtree

export interface Context {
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
export function flatten(chunk: Chunk, ox: number, oy: number, out: LayoutInstance[]): LayoutInstance[] {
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

export interface Placement {
  items: RelativeInstance[];
  xs: number[];
  ys: number[];
}

/** As `flatten`, for chunks that are kept: the positions go aside, the instances stay relative. */
export function place(chunk: Chunk, ox: number, oy: number, out: Placement): void {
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
export function placedCopy(rel: RelativeInstance, x: number, y: number): LayoutInstance {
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
  return {
    chunk: { dx: old.dx, dy: old.dy, items: old.items },
    left: old.left as number[],
    right: old.right as number[],
    count: old.count,
    depth: old.depth,
    entry: old,
  };
}

export function layoutSubtree(path: string[], ctx: Context, old?: SubtreeEntry): SubtreeLayout {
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
      nodeId: c,
      node,
      dx: out.chunk.dx,
      dy: out.chunk.dy,
      items: out.chunk.items,
      left: out.left,
      right: out.right,
      count: sub.count,
      depth: sub.depth,
      kids: kids && kids.size > 0 ? kids : null,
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
    const placed = ctx.layout === "double" && !fdep && leafCount >= 5 ? placeDouble(path, ordinary, ctx) : placeInRow(path, ordinary, ctx);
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
