// Leaf edits over a multi-selection.
import { nodeOf, type NodeMap, type ProbMode, type Project, type TreeNode } from "./projectModel";
import { nextFreeId } from "./nodeIds";
import { applyIdRenames, rePrefixId, type IdRenameMap } from "./idRenames";
import { isValidProb, isValidRate, setNodeProbMode } from "./nodeEdits";
import { idPrefixOfKind, isLeafNode, withNodes } from "./treeQueries";

export interface LeafSelection {
  /** Ids of `basic` and `undeveloped` nodes (whose kind may be switched). */
  leafKind: string[];
  /** Ids of leaves (which carry a probability). */
  prob: string[];
}

export function leafSelection(project: Project, ids: readonly string[]): LeafSelection {
  const distinct = [...new Set(ids)];
  const nodes = distinct.map((id) => nodeOf(project, id));
  return {
    leafKind: distinct.filter((_, i) => nodes[i]?.kind === "basic" || nodes[i]?.kind === "undeveloped"),
    prob: distinct.filter((_, i) => isLeafNode(nodes[i])),
  };
}

/** New ids for the selected leaves that switch kind and follow their kind's prefix convention. */
export function leafKindIdMap(project: Project, ids: readonly string[], kind: "basic" | "undeveloped"): IdRenameMap {
  const map: IdRenameMap = {};
  const work: NodeMap = { ...project.tree.nodes };
  const prefix = idPrefixOfKind[kind]!;
  for (const id of leafSelection(project, ids).leafKind) {
    const node = nodeOf(project, id)!;
    if (node.kind === kind || rePrefixId(project, id, node.kind, kind) === null) continue;
    delete work[id];
    const next = nextFreeId(work, prefix);
    work[next] = { ...node, id: next };
    map[id] = next;
  }
  return map;
}

export function setLeafKindOfMany(project: Project, ids: readonly string[], kind: "basic" | "undeveloped"): Project {
  if (kind !== "basic" && kind !== "undeveloped") return project;
  const switching = leafSelection(project, ids).leafKind.filter((id) => nodeOf(project, id)!.kind !== kind);
  if (switching.length === 0) return project;
  const nodes: NodeMap = { ...project.tree.nodes };
  for (const id of switching) nodes[id] = { ...nodes[id], kind };
  return applyIdRenames(withNodes(project, nodes), leafKindIdMap(project, ids, kind));
}

/**
 * Sets the value as the rate of rate-mode leaves and as the probability of
 * the others; a leaf for which the value is out of range is left as it was.
 */
export function setProbOfMany(project: Project, ids: readonly string[], value: number): Project {
  const targets = leafSelection(project, ids).prob;
  const nodes: NodeMap = { ...project.tree.nodes };
  let changed = false;
  for (const id of targets) {
    const node: TreeNode = nodes[id];
    if (node.probMode === "rate") {
      if (!isValidRate(value)) continue;
      nodes[id] = { ...node, rate: value };
    } else {
      if (!isValidProb(value)) continue;
      nodes[id] = { ...node, prob: value };
    }
    changed = true;
  }
  return changed ? withNodes(project, nodes) : project;
}

export function setProbModeOfMany(project: Project, ids: readonly string[], mode: ProbMode): Project {
  let next = project;
  for (const id of leafSelection(project, ids).prob) next = setNodeProbMode(next, id, mode);
  return next;
}
