// Operations that change the tree's structure: links, order, moves and
// removals. Removals end with pruneAfterRemoval, so exactly the nodes that
// neither the top nor a floating root reaches any more go with them, and no
// gate keeps a `condition` or `trigger` naming a node it no longer lists.
import { hasOwn, nodeEntriesInOrder, nodeIdsInOrder, nodeOf, nodesInOrder, type NodeKind, type NodeMap, type Project, type TreeNode } from "./projectModel";
import { childrenOf, conditionChildOf, descendantIds, isGateNode, pruneUnreachable, triggerChildOf, withNodes } from "./treeQueries";
import { setGateTrigger } from "./nodeEdits";
import { inputRefusal } from "./connectionRules";

function withoutRef(node: TreeNode, childId: string, refs: readonly ("condition" | "trigger")[]): TreeNode {
  const next = { ...node };
  for (const ref of refs) if (next[ref] === childId) delete next[ref];
  return next;
}

/**
 * Every gate's `condition` and `trigger` cleared when they name no child of
 * that gate. Run after every removal: a reference left behind would take hold
 * of whatever node later comes to hold the id or is linked to the gate again.
 */
export function withoutStaleRefs(project: Project): Project {
  let nodes: NodeMap | null = null;
  for (const [id, node] of nodeEntriesInOrder(project.tree)) {
    if (!isGateNode(node)) continue;
    const children = childrenOf(node);
    const stale = (["condition", "trigger"] as const).filter((ref) => node[ref] !== undefined && !children.includes(node[ref]!));
    if (stale.length === 0) continue;
    nodes ??= { ...project.tree.nodes };
    const next = { ...node };
    for (const ref of stale) delete next[ref];
    nodes[id] = next;
  }
  return nodes ? withNodes(project, nodes) : project;
}

/** What nothing reaches any more dropped, and the references to it with it. */
export function pruneAfterRemoval(project: Project): Project {
  return withoutStaleRefs(pruneUnreachable(project));
}

/**
 * Every vote gate's k made a whole number of at least 1; unchanged when no k changes.
 * A k above the number of children is kept: the user's choice survives while inputs are
 * being added or replaced, and the analysis reports the gate until it has enough inputs.
 */
export function clampVoteK(project: Project): Project {
  // Every edit passes through here: the nodes are copied only when some vote gate needs a new k.
  const ids = nodeIdsInOrder(project.tree);
  const old = project.tree.nodes;
  if (!ids.some((id) => clampedVote(old[id]) !== null)) return project;
  const nodes: NodeMap = {};
  for (const id of ids) nodes[id] = clampedVote(old[id]) ?? old[id];
  return withNodes(project, nodes);
}

/** A vote gate with its k made a whole number ≥ 1, or null when it is one already (or no vote gate). */
function clampedVote(node: TreeNode): TreeNode | null {
  if (!isGateNode(node) || node.gate?.type !== "vote") return null;
  const k = typeof node.gate.k === "number" && Number.isFinite(node.gate.k) ? node.gate.k : 1;
  const clamped = Math.max(1, Math.floor(k));
  if (clamped === k && (node.gate.k === undefined || node.gate.k === k)) return null;
  return { ...node, gate: { ...node.gate, k: clamped } };
}

/** Makes an existing node a further child of a gate (a conditional one becomes its condition). */
export function linkExistingChild(project: Project, gateId: string, childId: string): Project {
  const gate = nodeOf(project, gateId);
  const child = nodeOf(project, childId);
  if (!isGateNode(gate) || !child || childId === gateId) return project;
  if (childrenOf(gate).includes(childId) || descendantIds(project, childId).has(gateId)) return project;
  if (inputRefusal(gate, child.kind) !== null) return project;
  const children = [...childrenOf(gate), childId];
  if (child.kind === "conditional") {
    if (conditionChildOf(gate) !== undefined) return project;
    return withNodes(project, { ...project.tree.nodes, [gateId]: { ...gate!, children, condition: childId } });
  }
  return withNodes(project, { ...project.tree.nodes, [gateId]: { ...gate!, children } });
}

/** Swaps a child with its left (`up`) or right (anything else) neighbour. */
export function reorderChildStep(project: Project, gateId: string, childId: string, direction: string): Project {
  const gate = nodeOf(project, gateId);
  if (!isGateNode(gate)) return project;
  const children = [...childrenOf(gate)];
  const at = children.indexOf(childId);
  if (at < 0) return project;
  const other = direction === "up" ? at - 1 : at + 1;
  if (other < 0 || other >= children.length) return project;
  [children[at], children[other]] = [children[other], children[at]];
  return withNodes(project, { ...project.tree.nodes, [gateId]: { ...gate!, children } });
}

/** The gate's children become exactly `order`, which must be a permutation of them. */
export function reorderChildren(project: Project, gateId: string, order: readonly string[]): Project {
  const gate = nodeOf(project, gateId);
  if (!isGateNode(gate) || !Array.isArray(order)) return project;
  const current = childrenOf(gate);
  if (order.length !== current.length || new Set(order).size !== order.length) return project;
  if (!order.every((id) => current.includes(id))) return project;
  return withNodes(project, { ...project.tree.nodes, [gateId]: { ...gate!, children: [...order] } });
}

/** Takes a child away from one gate and gives it to another. */
export function moveChild(project: Project, fromGateId: string, childId: string, toGateId: string): Project {
  const from = nodeOf(project, fromGateId);
  const to = nodeOf(project, toGateId);
  const child = nodeOf(project, childId);
  if (!isGateNode(from) || !isGateNode(to) || !child) return project;
  if (!childrenOf(from).includes(childId) || fromGateId === toGateId || toGateId === childId) return project;
  if (childrenOf(to).includes(childId) || descendantIds(project, childId).has(toGateId)) return project;
  if (inputRefusal(to, child.kind) !== null) return project;
  const fromChildren = childrenOf(from).filter((c) => c !== childId);
  const toChildren = [...childrenOf(to), childId];
  let nodes: NodeMap;
  if (child.kind === "conditional") {
    if (conditionChildOf(to) !== undefined) return project;
    nodes = {
      ...project.tree.nodes,
      [fromGateId]: { ...withoutRef(from!, childId, ["condition", "trigger"]), children: fromChildren },
      [toGateId]: { ...to!, children: toChildren, condition: childId },
    };
  } else {
    nodes = {
      ...project.tree.nodes,
      [fromGateId]: { ...withoutRef(from!, childId, ["condition", "trigger"]), children: fromChildren },
      [toGateId]: { ...to!, children: toChildren },
    };
  }
  return pruneAfterRemoval(withNodes(project, nodes));
}

/** Removes one parent-child link; the child goes when nothing else reaches it. */
export function unlinkChild(project: Project, gateId: string, childId: string): Project {
  const gate = nodeOf(project, gateId);
  if (!isGateNode(gate) || !childrenOf(gate).includes(childId)) return project;
  const next = {
    ...withoutRef(gate!, childId, ["condition", "trigger"]),
    children: childrenOf(gate).filter((c) => c !== childId),
  };
  return pruneAfterRemoval(withNodes(project, { ...project.tree.nodes, [gateId]: next }));
}

/** The nodes with the given ids removed from every gate's children (and, when `drop`, from the map). */
function detach(project: Project, ids: ReadonlySet<string>, drop: boolean): Project {
  const nodes: NodeMap = {};
  for (const [id, node] of nodeEntriesInOrder(project.tree)) {
    if (drop && ids.has(id)) continue;
    const children = childrenOf(node);
    nodes[id] = isGateNode(node) && children.some((c) => ids.has(c)) ? { ...node, children: children.filter((c) => !ids.has(c)) } : node;
  }
  return withNodes(project, nodes);
}

export function removeNodeEverywhere(project: Project, id: string): Project {
  if (id === project.tree.topEventId) return project;
  return pruneAfterRemoval(detach(project, new Set([id]), false));
}

export function deleteSubtree(project: Project, id: string): Project {
  if (id === project.tree.topEventId) return project;
  return pruneAfterRemoval(detach(project, new Set([id]), true));
}

export function deleteNodes(project: Project, ids: readonly string[]): Project {
  const doomed = new Set(ids.filter((id) => id !== project.tree.topEventId));
  if (doomed.size === 0) return project;
  return pruneAfterRemoval(detach(project, doomed, true));
}

/** Deletes a gate but keeps its ordinary children in its place under its first parent. */
export function removeKeepChildren(project: Project, id: string): Project {
  const node = nodeOf(project, id);
  if (id === project.tree.topEventId || !isGateNode(node)) return project;
  const cond = conditionChildOf(node);
  const trig = triggerChildOf(node);
  const ordinary = childrenOf(node).filter((c) => c !== cond && c !== trig);
  if (ordinary.length === 0) return project;
  const parentId = nodeIdsInOrder(project.tree).find((key) => {
    const n = project.tree.nodes[key];
    return isGateNode(n) && childrenOf(n).includes(id);
  });
  if (parentId === undefined) return project;

  const moved = new Set(ordinary);
  const nodes: NodeMap = {};
  for (const [key, n] of nodeEntriesInOrder(project.tree)) {
    if (key === id) continue;
    if (key === parentId) {
      const siblings = childrenOf(n);
      const at = siblings.indexOf(id);
      const keep = (c: string) => !moved.has(c) && c !== id;
      const children = [...siblings.slice(0, at).filter(keep), ...ordinary, ...siblings.slice(at + 1).filter(keep)];
      nodes[key] = { ...withoutRef(n, id, ["condition", "trigger"]), children };
    } else if (isGateNode(n) && childrenOf(n).includes(id)) {
      nodes[key] = { ...n, children: childrenOf(n).filter((c) => c !== id) };
    } else nodes[key] = n;
  }
  return clampVoteK(pruneAfterRemoval(withNodes(project, nodes)));
}

export function removeConditionEvent(project: Project, gateId: string): Project {
  const gate = nodeOf(project, gateId);
  const cond = conditionChildOf(gate);
  if (!isGateNode(gate) || cond === undefined) return project;
  const next = { ...withoutRef(gate!, cond, ["condition"]), children: childrenOf(gate).filter((c) => c !== cond) };
  return pruneAfterRemoval(withNodes(project, { ...project.tree.nodes, [gateId]: next }));
}

/**
 * Makes a node the trigger of an FDEP gate: a different trigger child is
 * unlinked first, then the node is linked and set as trigger. When the link
 * is refused (a cycle, say) the project stays as it was, old trigger included.
 */
export function linkAsTrigger(project: Project, gateId: string, nodeId: string): Project {
  const gate = nodeOf(project, gateId);
  if (!isGateNode(gate) || !nodeOf(project, nodeId)) return project;
  const old = triggerChildOf(gate);
  let next = old !== undefined && old !== nodeId ? unlinkChild(project, gateId, old) : project;
  next = linkExistingChild(next, gateId, nodeId);
  if (!childrenOf(nodeOf(next, gateId)).includes(nodeId)) return project;
  return setGateTrigger(next, gateId, nodeId);
}

export interface LinkCandidate {
  id: string;
  label: string;
  kind: NodeKind;
  valid: boolean;
  /** Why the node may not become a child; null when it may. */
  reason: string | null;
}

/** Ids from which `id` can be reached through gate children, `id` itself included. */
function ancestorIds(project: Project, id: string): Set<string> {
  const parents = new Map<string, string[]>();
  for (const [key, node] of nodeEntriesInOrder(project.tree)) {
    for (const child of childrenOf(node)) {
      const list = parents.get(child);
      if (list) list.push(key);
      else parents.set(child, [key]);
    }
  }
  const seen = new Set([id]);
  const stack = [id];
  while (stack.length > 0) {
    for (const parent of parents.get(stack.pop()!) ?? []) {
      if (!seen.has(parent)) {
        seen.add(parent);
        stack.push(parent);
      }
    }
  }
  return seen;
}

/** For each node, in order, whether it may become a further child of the gate. */
export function linkCandidates(project: Project, gateId: string): LinkCandidate[] {
  const gate = nodeOf(project, gateId);
  const listed = new Set(isGateNode(gate) ? childrenOf(gate) : []);
  const hasCondition = conditionChildOf(gate) !== undefined;
  const ancestors = hasOwn(project.tree.nodes, gateId) ? ancestorIds(project, gateId) : new Set<string>();
  return nodesInOrder(project.tree).map((node) => {
    let reason: string | null = null;
    if (node.id === gateId) reason = "自身";
    else if (listed.has(node.id)) reason = "已是子节点";
    else if (node.kind === "conditional" && hasCondition) reason = "门已有条件";
    else if (ancestors.has(node.id)) reason = "会成环";
    else reason = inputRefusal(gate, node.kind);
    return { id: node.id, label: node.label, kind: node.kind, valid: reason === null, reason };
  });
}
