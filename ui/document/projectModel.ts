// The shape of a project: one JSON object, the same in memory and in the
// project file. Projects are immutable: every edit builds a new value that
// shares the untouched parts, and callers tell an edit from a no-op by
// identity.

export type NodeKind = "top" | "intermediate" | "basic" | "undeveloped" | "conditional" | "house";

export const NODE_KINDS: readonly NodeKind[] = ["top", "intermediate", "basic", "undeveloped", "conditional", "house"];

/** Kinds whose node carries a probability or a rate. */
export type LeafKind = "basic" | "undeveloped" | "conditional";

export type GateTypeName = "and" | "or" | "vote" | "inhibit" | "pand" | "seq" | "spare" | "fdep";

export const GATE_TYPES: readonly GateTypeName[] = ["and", "or", "vote", "inhibit", "pand", "seq", "spare", "fdep"];

/** A gate's logic; `k` only for `vote` (absent counts as 1). */
export interface GateSpec {
  type: GateTypeName;
  k?: number;
}

export type ProbMode = "fixed" | "rate";

export interface TreeNode {
  id: string;
  kind: NodeKind;
  label: string;
  /** Gates (`top`, `intermediate`). */
  gate?: GateSpec;
  children?: string[];
  /** The gate's conditional event; counts only while it is among `children`. */
  condition?: string;
  /** The trigger of an FDEP gate; counts only while the type is `fdep` and it is among `children`. */
  trigger?: string;
  /** House events. */
  state?: boolean;
  /** Leaves (`basic`, `undeveloped`, `conditional`). */
  prob?: number | null;
  probMode?: ProbMode;
  rate?: number;
  dormancy?: number;
  probSource?: string;
  width?: number;
  radius?: number;
}

/** Ordered map node id → node (insertion order is meaningful). */
export type NodeMap = Record<string, TreeNode>;

export interface Position {
  x: number;
  y: number;
}

export interface BreakPosition {
  x: number;
  y: number;
  n: number;
}

export interface ProjectMeta {
  name: string;
  createdAt: string;
  updatedAt: string;
  [member: string]: unknown;
}

export interface ReportInfo {
  subject?: string;
  boundary?: string;
  author?: string;
  date?: string;
}

export type LayoutMode = "standard" | "compact" | "double" | "free";
export type NodeSize = "narrow" | "standard" | "wide" | "xwide";
export type SolveMethod = "auto" | "exact" | "monte_carlo";

export const LAYOUT_MODES: readonly LayoutMode[] = ["standard", "compact", "double", "free"];
export const NODE_SIZES: readonly NodeSize[] = ["narrow", "standard", "wide", "xwide"];
export const SOLVE_METHODS: readonly SolveMethod[] = ["auto", "exact", "monte_carlo"];

export interface ProjectTree {
  /** Id of the top event; "" for a project without nodes. */
  topEventId: string;
  nodes: NodeMap;
  /**
   * The nodes' order where it differs from the key order of `nodes` (a plain
   * object lists integer-like keys such as "9" first, in numeric order).
   * Absent: the key order. Read it only through `nodeIdsInOrder`, which
   * skips ids without a node and appends nodes it does not name.
   */
  order?: readonly string[];
}

export interface Project {
  schemaVersion: 1;
  meta: ProjectMeta;
  tree: ProjectTree;
  /** Free-layout positions by instance key. */
  layout: Record<string, Position>;
  /** Transfer cuts: intermediate node id → block position and number. */
  breaks?: Record<string, BreakPosition>;
  /** Floating FDEP gates drawn beside the main tree. */
  floatingRoots?: Record<string, Position>;
  taskTime?: number;
  report?: ReportInfo;
  layoutMode?: LayoutMode;
  /** Absent or null means `standard`. */
  nodeSize?: NodeSize | null;
  mcTrials?: number;
  solveMethod?: SolveMethod;
}

/** Object keys that never name a node or a position. */
export const FORBIDDEN_KEYS: ReadonlySet<string> = new Set(["__proto__", "prototype", "constructor"]);

export function hasOwn(obj: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(obj, key);
}

/** The node with this id, or undefined (never an inherited property). */
export function nodeOf(project: Project, id: string | undefined | null): TreeNode | undefined {
  if (id === undefined || id === null) return undefined;
  const nodes = project.tree.nodes;
  return hasOwn(nodes, id) ? nodes[id] : undefined;
}

/** The ids of each tree, made once: a tree and its node map are never changed once made, and many views read the ids of the same version. */
const orderedIdsOfTree = new WeakMap<ProjectTree, { nodes: NodeMap; ids: readonly string[] }>();

/** The tree's node ids in the project's order (the file's order for a loaded project, new nodes last). */
export function nodeIdsInOrder(tree: ProjectTree): readonly string[] {
  const cached = orderedIdsOfTree.get(tree);
  if (cached && cached.nodes === tree.nodes) return cached.ids;
  const ids = tree.order ? idsInGivenOrder(tree, tree.order) : Object.keys(tree.nodes);
  orderedIdsOfTree.set(tree, { nodes: tree.nodes, ids });
  return ids;
}

function idsInGivenOrder(tree: ProjectTree, order: readonly string[]): string[] {
  const seen = new Set<string>();
  const ids: string[] = [];
  for (const id of order) {
    if (!seen.has(id) && hasOwn(tree.nodes, id)) {
      seen.add(id);
      ids.push(id);
    }
  }
  for (const id of Object.keys(tree.nodes)) if (!seen.has(id)) ids.push(id);
  return ids;
}

/** The tree's nodes in the project's order. */
export function nodesInOrder(tree: ProjectTree): TreeNode[] {
  return nodeIdsInOrder(tree).map((id) => tree.nodes[id]);
}

/** The tree's [id, node] pairs in the project's order. */
export function nodeEntriesInOrder(tree: ProjectTree): [string, TreeNode][] {
  return nodeIdsInOrder(tree).map((id) => [id, tree.nodes[id]]);
}

/** `order` when it differs from the key order of `nodes`, else nothing. */
export function orderIfNeeded(nodes: NodeMap, order: readonly string[]): readonly string[] | undefined {
  const keys = Object.keys(nodes);
  return keys.length === order.length && keys.every((id, i) => id === order[i]) ? undefined : order;
}

/** A tree with these nodes in this order (`order` is kept only where the key order differs). */
export function treeWithOrder(tree: ProjectTree, nodes: NodeMap, order: readonly string[]): ProjectTree {
  const { order: _old, ...rest } = tree;
  const kept = orderIfNeeded(nodes, order);
  return kept ? { ...rest, nodes, order: kept } : { ...rest, nodes };
}
