// Classification of gates, nodes and projects.
import { nodesInOrder, type Project, type TreeNode } from "./projectModel";
import { childrenOf, isGateNode } from "./treeQueries";

export function isDynamicGateType(type: string | undefined | null): boolean {
  return type === "pand" || type === "seq" || type === "spare" || type === "fdep";
}

/** A node that the assistant may develop further. */
export function isExpandableNode(node: TreeNode | undefined | null): boolean {
  return !!node && (node.kind === "top" || node.kind === "intermediate" || node.kind === "undeveloped");
}

export function hasDynamicGates(project: Project): boolean {
  return nodesInOrder(project.tree).some((n) => isGateNode(n) && isDynamicGateType(n.gate?.type));
}

export function hasRateEvents(project: Project): boolean {
  return nodesInOrder(project.tree).some(
    (n) => n.kind === "basic" && n.probMode === "rate" && typeof n.rate === "number",
  );
}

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
