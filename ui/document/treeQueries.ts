// Read-only questions about a project's tree structure.
import { hasOwn, nodeIdsInOrder, nodeOf, treeWithOrder, type NodeKind, type NodeMap, type Project, type TreeNode } from "./projectModel";

/** True for a node of kind `top` or `intermediate`. */
export function isGateNode(node: TreeNode | undefined | null): boolean {
  return !!node && (node.kind === "top" || node.kind === "intermediate");
}

/** True for the kinds that carry a probability: `basic`, `undeveloped`, `conditional`. */
export function isLeafNode(node: TreeNode | undefined | null): boolean {
  return !!node && isLeafKind(node.kind);
}

export function isLeafKind(kind: NodeKind): boolean {
  return kind === "basic" || kind === "undeveloped" || kind === "conditional";
}

/** The children of a gate node; empty for anything else. */
export function childrenOf(node: TreeNode | undefined | null): readonly string[] {
  return isGateNode(node) && Array.isArray(node!.children) ? node!.children : [];
}

/** Prefix of the ids handed out to new nodes of a kind. */
export const idPrefixOfKind: Readonly<Partial<Record<NodeKind, string>>> = {
  intermediate: "M",
  basic: "X",
  undeveloped: "D",
  house: "H",
};

/** Prefix used by renumbering, which also numbers conditional events. */
export const renumberPrefixOfKind: Readonly<Partial<Record<NodeKind, string>>> = {
  ...idPrefixOfKind,
  conditional: "C",
};

/**
 * A new project whose `tree.nodes` is the given map, everything else shared.
 * The nodes keep their order; nodes new to the map follow it.
 */
export function withNodes(project: Project, nodes: NodeMap): Project {
  const tree = project.tree;
  if (!tree.order) return { ...project, tree: { ...tree, nodes } };
  const order = nodeIdsInOrder(tree).filter((id) => hasOwn(nodes, id));
  return { ...project, tree: treeWithOrder(tree, nodes, order) };
}

/** The gate's condition when it is among its children. */
export function conditionChildOf(node: TreeNode | undefined | null): string | undefined {
  if (!isGateNode(node) || typeof node!.condition !== "string") return undefined;
  return childrenOf(node).includes(node!.condition) ? node!.condition : undefined;
}

/** The gate's trigger when it is among its children (the type is not checked). */
export function triggerChildOf(node: TreeNode | undefined | null): string | undefined {
  if (!isGateNode(node) || typeof node!.trigger !== "string") return undefined;
  return childrenOf(node).includes(node!.trigger) ? node!.trigger : undefined;
}

/** Ids reachable from `id` through gate children, `id` itself included. */
export function descendantIds(project: Project, id: string): Set<string> {
  const seen = new Set<string>([id]);
  const stack = [id];
  while (stack.length > 0) {
    const current = stack.pop()!;
    for (const child of childrenOf(nodeOf(project, current))) {
      if (!seen.has(child)) {
        seen.add(child);
        stack.push(child);
      }
    }
  }
  return seen;
}

/** Existing nodes reachable from the top and from every floating root that exists. */
export function reachableIds(project: Project): Set<string> {
  const roots: string[] = [];
  if (nodeOf(project, project.tree.topEventId)) roots.push(project.tree.topEventId);
  for (const key of Object.keys(project.floatingRoots ?? {})) {
    if (nodeOf(project, key)) roots.push(key);
  }
  const seen = new Set<string>();
  const stack = [...roots];
  while (stack.length > 0) {
    const current = stack.pop()!;
    if (seen.has(current)) continue;
    const node = nodeOf(project, current);
    if (!node) continue;
    seen.add(current);
    for (const child of childrenOf(node)) if (!seen.has(child)) stack.push(child);
  }
  return seen;
}

/**
 * The project reduced to the nodes reachable from the top and the floating
 * roots; floating-root entries of removed nodes are dropped. Returns the input
 * itself when nothing is removed.
 */
export function pruneUnreachable(project: Project): Project {
  const keep = reachableIds(project);
  const nodes = project.tree.nodes;
  const ids = nodeIdsInOrder(project.tree);
  const floating = project.floatingRoots;
  const floatingKeys = floating ? Object.keys(floating) : [];
  const nodesChange = ids.some((id) => !keep.has(id));
  const floatingChange = floatingKeys.some((id) => !keep.has(id));
  if (!nodesChange && !floatingChange) return project;
  let next = project;
  if (nodesChange) {
    const kept: NodeMap = {};
    for (const id of ids) if (keep.has(id)) kept[id] = nodes[id];
    next = withNodes(next, kept);
  }
  if (floatingChange && floating) {
    const roots: Record<string, { x: number; y: number }> = {};
    for (const id of floatingKeys) if (keep.has(id)) roots[id] = floating[id];
    next = { ...next, floatingRoots: roots };
  }
  return next;
}

/** True when some node other than `exceptId` has this id. */
export function isIdTaken(nodes: NodeMap, id: string, exceptId?: string): boolean {
  return id !== exceptId && hasOwn(nodes, id);
}
