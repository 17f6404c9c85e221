// What a layout keeps between runs so that the next one lays out again only
// the subtrees an edit touched: per placed subtree its chunk of relative
// positions and its contours, and which node ids changed since the last run
// (with all their ancestors). Internal to the layout engine; the canvas holds
// one cache per drawing and hands it to every layout.
import type { NodeMap, Project, TreeNode } from "../document/treeModel";
import { childrenOf, hasOwn, nodeIdsInOrder } from "../document/treeModel";
import type { LayoutInstance } from "./layoutInstance";

/** An instance relative to its chunk, with the last placed copy handed out for it. */
export interface RelativeInstance extends LayoutInstance {
  last?: LayoutInstance;
}

/** Instances placed at an offset; frozen once its subtree is laid out. */
export interface Chunk {
  dx: number;
  dy: number;
  items: (RelativeInstance | Chunk)[];
}

/** A subtree as it was laid out, at one path. */
export interface SubtreeEntry {
  nodeId: string;
  node: TreeNode | undefined;
  /** The offsets of the subtree's chunk as the subtree left them (its parent shifts a copy). */
  dx: number;
  dy: number;
  items: Chunk["items"];
  left: readonly number[];
  right: readonly number[];
  /** Subtrees visited (the limit counts them) and the deepest path below the root. */
  count: number;
  depth: number;
  /** The entries of the child subtrees, by child id. */
  kids: Map<string, SubtreeEntry> | null;
}

interface RootEntry {
  path: string;
  entry: SubtreeEntry;
}

export interface LayoutCache {
  /** The settings the entries were laid out with. */
  key: string;
  tree: Project["tree"] | null;
  /** Parent ids per child id in `nodes` (a child listed twice appears twice). */
  parents: Map<string, string[]> | null;
  /** Per layout root (the main tree, each block, each floating gate): its entry. */
  roots: Map<string, RootEntry>;
}

export function newLayoutCache(): LayoutCache {
  return { key: "", tree: null, parents: null, roots: new Map() };
}

/** What one layout run may reuse: the entries of the last run, and the ids whose subtrees changed. */
export interface Reuse {
  cache: LayoutCache;
  dirty: ReadonlySet<string>;
  roots: Map<string, RootEntry>;
}

function nodeIn(nodes: NodeMap, id: string): TreeNode | undefined {
  return hasOwn(nodes, id) ? nodes[id] : undefined;
}

function addEdges(parents: Map<string, string[]>, id: string, node: TreeNode | undefined): void {
  for (const c of childrenOf(node)) {
    const list = parents.get(c);
    if (list) list.push(id);
    else parents.set(c, [id]);
  }
}

function removeEdges(parents: Map<string, string[]>, id: string, node: TreeNode | undefined): void {
  for (const c of childrenOf(node)) {
    const list = parents.get(c);
    const at = list ? list.indexOf(id) : -1;
    if (at >= 0) list!.splice(at, 1);
  }
}

/**
 * Starts a run over `tree` with layout settings `key`: the ids whose node
 * changed since the cache's last run, with every ancestor of them. A cache of
 * other settings, or without a last run, starts empty.
 */
export function beginReuse(cache: LayoutCache, tree: Project["tree"], key: string): Reuse {
  if (cache.key !== key) {
    cache.key = key;
    cache.roots = new Map();
  }
  const nodes = tree.nodes;
  const old = cache.tree?.nodes;
  let dirty: Set<string>;
  if (old === nodes && cache.parents) dirty = new Set();
  else if (!old || !cache.parents) {
    const parents = new Map<string, string[]>();
    for (const id of nodeIdsInOrder(tree)) addEdges(parents, id, nodes[id]);
    cache.parents = parents;
    cache.roots = new Map();
    dirty = new Set();
  } else {
    const parents = cache.parents;
    const changed: string[] = [];
    for (const id of nodeIdsInOrder(tree)) if (!hasOwn(old, id) || old[id] !== nodes[id]) changed.push(id);
    for (const id of nodeIdsInOrder(cache.tree!)) if (!hasOwn(nodes, id)) changed.push(id);
    for (const id of changed) {
      removeEdges(parents, id, nodeIn(old, id));
      addEdges(parents, id, nodeIn(nodes, id));
    }
    // An ancestor in the new tree is reached from a changed node through unchanged ones, whose edges are kept.
    dirty = new Set(changed);
    const stack = changed;
    while (stack.length > 0) {
      for (const p of parents.get(stack.pop()!) ?? []) {
        if (dirty.has(p)) continue;
        dirty.add(p);
        stack.push(p);
      }
    }
  }
  cache.tree = tree;
  return { cache, dirty, roots: new Map() };
}

/** The entry a root of this run can start from: the last run's, if it began at the same path. */
export function rootEntry(reuse: Reuse | null, layer: string, path: string): SubtreeEntry | undefined {
  const root = reuse?.cache.roots.get(layer);
  return root && root.path === path ? root.entry : undefined;
}

export function keepRoot(reuse: Reuse | null, layer: string, path: string, entry: SubtreeEntry | undefined): void {
  if (reuse && entry) reuse.roots.set(layer, { path, entry });
}

/** Ends a run: its roots become the cache's. */
export function endReuse(reuse: Reuse | null): void {
  if (reuse) reuse.cache.roots = reuse.roots;
}

/** Forgets everything, after a run that did not end. */
export function resetLayoutCache(cache: LayoutCache): void {
  cache.key = "";
  cache.tree = null;
  cache.parents = null;
  cache.roots = new Map();
}
