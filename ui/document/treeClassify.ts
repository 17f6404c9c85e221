// Classification of gates, nodes and projects.
import { nodesInOrder, type Project, type TreeNode } from "./projectModel";
import { childrenOf, isGateNode } from "./treeQueries";

function isDynamicGateType(type: string | undefined | null): boolean {
  return type === "pand" || type === "seq" || type === "spare" || type === "fdep";
}

/** A node that the assistant may develop further. */
export function isExpandableNode(node: TreeNode | undefined | null): boolean {
  return !!node && (node.kind === "top" || node.kind === "intermediate" || node.kind === "undeveloped");
}

/** A test over all nodes, made once per version of the tree (an edit replaces the tree): the toolbar asks on every store change. */
function oncePerTree(test: (node: TreeNode) => boolean): (project: Project) => boolean {
  const known = new WeakMap<Project["tree"], boolean>();
  return (project) => {
    let found = known.get(project.tree);
    if (found === undefined) known.set(project.tree, (found = nodesInOrder(project.tree).some(test)));
    return found;
  };
}

export const hasDynamicGates = oncePerTree((n) => isGateNode(n) && isDynamicGateType(n.gate?.type));

export const hasRateEvents = oncePerTree((n) => n.kind === "basic" && n.probMode === "rate" && typeof n.rate === "number");

export interface SpareRole {
  role: "primary" | "standby";
  index: number;
}

/** The node's role under the first spare gate (in node order) that lists it. */
export function spareRoleOf(project: Project, id: string): SpareRole | null {
  for (const node of nodesInOrder(project.tree)) {
    if (!isGateNode(node) || node.gate?.type !== "spare") continue;
    const index = childrenOf(node).indexOf(id);
    if (index >= 0) return { role: index === 0 ? "primary" : "standby", index };
  }
  return null;
}

export function isSpareStandby(project: Project, id: string): boolean {
  return spareRoleOf(project, id)?.role === "standby";
}
