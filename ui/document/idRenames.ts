// Operations that rename node ids: every reference (children, condition,
// trigger, top, layout positions, breaks, floating roots) follows the node.
import { FORBIDDEN_KEYS, hasOwn, nodeIdsInOrder, nodeOf, treeWithOrder, type NodeKind, type NodeMap, type Project, type TreeNode } from "./projectModel";
import { idHolder, nextFreeId } from "./nodeIds";
import { idPrefixOfKind, isGateNode, withNodes } from "./treeQueries";

export type IdRenameMap = Record<string, string>;

const STUB_SUFFIX = "::out";

/**
 * A free-layout key after renaming: a key is an id path joined with "/",
 * optionally followed by "::out"; each id of the path is mapped.
 */
function renameInstanceKey(key: string, rename: (id: string) => string, map: IdRenameMap): string {
  const suffix = key.endsWith(STUB_SUFFIX) ? STUB_SUFFIX : "";
  const path = suffix ? key.slice(0, -suffix.length) : key;
  if (hasOwn(map, path)) return map[path] + suffix;
  return path.split("/").map(rename).join("/") + suffix;
}

function renameKeys<V>(record: Record<string, V> | undefined, renameKey: (key: string) => string): Record<string, V> | undefined {
  if (!record) return record;
  let changed = false;
  const out: Record<string, V> = {};
  for (const [key, value] of Object.entries(record)) {
    const next = renameKey(key);
    if (next !== key) changed = true;
    out[next] = value;
  }
  return changed ? out : record;
}

/**
 * Renames ids by the map. The caller must not map an id onto an id that a
 * node outside the map keeps. Unchanged when no id actually changes.
 */
export function applyIdRenames(project: Project, renames: IdRenameMap): Project {
  const map: IdRenameMap = {};
  for (const [from, to] of Object.entries(renames)) {
    if (from === to) continue;
    if (typeof to !== "string" || FORBIDDEN_KEYS.has(to)) return project;
    map[from] = to;
  }
  if (Object.keys(map).length === 0) return project;
  const rename = (id: string): string => (hasOwn(map, id) ? map[id] : id);

  const nodes: NodeMap = {};
  const order: string[] = [];
  for (const key of nodeIdsInOrder(project.tree)) {
    const id = rename(key);
    nodes[id] = renameInNode(project.tree.nodes[key], rename);
    order.push(id);
  }
  const next: Project = {
    ...project,
    tree: treeWithOrder({ ...project.tree, topEventId: rename(project.tree.topEventId) }, nodes, order),
    layout: renameKeys(project.layout, (k) => renameInstanceKey(k, rename, map))!,
  };
  const breaks = renameKeys(project.breaks, rename);
  if (breaks !== project.breaks) next.breaks = breaks;
  const floatingRoots = renameKeys(project.floatingRoots, rename);
  if (floatingRoots !== project.floatingRoots) next.floatingRoots = floatingRoots;
  return next;
}

function renameInNode(node: TreeNode, rename: (id: string) => string): TreeNode {
  const id = rename(node.id);
  let next: TreeNode = node;
  const touch = (): TreeNode => (next === node ? (next = { ...node }) : next);
  if (id !== node.id) touch().id = id;
  if (isGateNode(node)) {
    if (Array.isArray(node.children)) {
      const children = node.children.map(rename);
      if (children.some((c, i) => c !== node.children![i])) touch().children = children;
    }
    if (typeof node.condition === "string" && rename(node.condition) !== node.condition) {
      touch().condition = rename(node.condition);
    }
    if (typeof node.trigger === "string" && rename(node.trigger) !== node.trigger) {
      touch().trigger = rename(node.trigger);
    }
  }
  return next;
}

export function changeNodeId(project: Project, oldId: string, newId: string): Project {
  if (newId === oldId || !nodeOf(project, oldId) || idHolder(project.tree.nodes, newId, oldId) !== null) return project;
  return applyIdRenames(project, { [oldId]: newId });
}

export function swapNodeIds(project: Project, a: string, b: string): Project {
  if (a === b || !nodeOf(project, a) || !nodeOf(project, b)) return project;
  return applyIdRenames(project, { [a]: b, [b]: a });
}

/**
 * The id a node gets when its kind changes, or null when its id does not
 * follow the prefix convention of `fromKind`.
 */
export function rePrefixId(project: Project, id: string, fromKind: NodeKind, toKind: NodeKind): string | null {
  const from = idPrefixOfKind[fromKind];
  const to = idPrefixOfKind[toKind];
  if (from === undefined || to === undefined) return null;
  if (!id.startsWith(from) || !/^[0-9]+$/.test(id.slice(from.length))) return null;
  const others: NodeMap = { ...project.tree.nodes };
  delete others[id];
  return nextFreeId(others, to);
}

function isSwitchable(kind: NodeKind): kind is "basic" | "undeveloped" {
  return kind === "basic" || kind === "undeveloped";
}

export function leafKindIdChange(project: Project, id: string, kind: NodeKind): string | null {
  const node = nodeOf(project, id);
  if (!node || !isSwitchable(node.kind) || !isSwitchable(kind) || node.kind === kind) return null;
  return rePrefixId(project, id, node.kind, kind);
}

/** Switches a basic event to undeveloped or back, re-prefixing a conventional id. */
export function changeLeafKind(project: Project, id: string, kind: "basic" | "undeveloped"): Project {
  const node = nodeOf(project, id);
  if (!node || !isSwitchable(node.kind) || !isSwitchable(kind) || node.kind === kind) return project;
  const newId = leafKindIdChange(project, id, kind);
  const switched = withNodes(project, { ...project.tree.nodes, [id]: { ...node, kind } });
  return newId ? changeNodeId(switched, id, newId) : switched;
}
