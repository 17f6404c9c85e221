// Editing operations that add nodes or set values. Each returns its input
// itself when it refuses or has nothing to do.
import {
  GATE_TYPES,
  SOLVE_METHODS,
  nodeIdsInOrder,
  hasOwn,
  nodeOf,
  type GateSpec,
  type NodeKind,
  type ProbMode,
  type Project,
  type SolveMethod,
  type TreeNode,
} from "./projectModel";
import { nextFreeId } from "./nodeIds";
import { inputRefusal } from "./connectionRules";
import { childrenOf, conditionChildOf, idPrefixOfKind, isGateNode, isLeafNode, withNodes } from "./treeQueries";

/** Kinds that `addChildNode` and `addSiblingNode` create. */
export type AddableKind = "intermediate" | "basic" | "undeveloped" | "house";

const ADDABLE: ReadonlySet<NodeKind> = new Set<NodeKind>(["intermediate", "basic", "undeveloped", "house"]);

/** A fresh node with the members of its kind, in their order. */
export function newNodeOfKind(kind: AddableKind | "conditional", id: string, spec?: GateSpec): TreeNode {
  switch (kind) {
    case "intermediate":
      return { kind, id, label: "新事件", gate: spec ? { ...spec } : { type: "or" }, children: [] };
    case "house":
      return { kind, id, label: "屋形事件", state: true };
    case "conditional":
      return { kind, id, label: "条件事件" };
    default:
      return { kind, id, label: "新事件" };
  }
}

/** The project with one node replaced in place. */
export function replaceNode(project: Project, node: TreeNode): Project {
  return withNodes(project, { ...project.tree.nodes, [node.id]: node });
}

function insertChild(project: Project, parent: TreeNode, child: TreeNode, index: number): Project {
  const children = [...childrenOf(parent)];
  children.splice(index, 0, child.id);
  return withNodes(project, { ...project.tree.nodes, [parent.id]: { ...parent, children }, [child.id]: child });
}

export function addChildNode(project: Project, parentId: string, kind: AddableKind): Project {
  const parent = nodeOf(project, parentId);
  if (!isGateNode(parent) || !ADDABLE.has(kind) || inputRefusal(parent, kind) !== null) return project;
  const id = nextFreeId(project.tree.nodes, idPrefixOfKind[kind]!);
  return insertChild(project, parent!, newNodeOfKind(kind, id), childrenOf(parent).length);
}

export function addGateChildNode(project: Project, parentId: string, gateSpec: GateSpec): Project {
  const parent = nodeOf(project, parentId);
  if (!isGateNode(parent) || inputRefusal(parent, "intermediate") !== null) return project;
  const id = nextFreeId(project.tree.nodes, "M");
  const next = insertChild(project, parent!, newNodeOfKind("intermediate", id, gateSpec), childrenOf(parent).length);
  return gateSpec.type === "inhibit" ? addConditionEvent(next, id) : next;
}

export function addSiblingNode(project: Project, parentId: string, nodeId: string, kind: AddableKind, gateSpec?: GateSpec): Project {
  const parent = nodeOf(project, parentId);
  if (!isGateNode(parent) || !ADDABLE.has(kind) || inputRefusal(parent, kind) !== null) return project;
  const at = childrenOf(parent).indexOf(nodeId);
  if (at < 0) return project;
  const id = nextFreeId(project.tree.nodes, idPrefixOfKind[kind]!);
  const node = newNodeOfKind(kind, id, kind === "intermediate" ? gateSpec : undefined);
  const next = insertChild(project, parent!, node, at + 1);
  return kind === "intermediate" && gateSpec?.type === "inhibit" ? addConditionEvent(next, id) : next;
}

export function addConditionEvent(project: Project, gateId: string): Project {
  const gate = nodeOf(project, gateId);
  if (!isGateNode(gate) || conditionChildOf(gate) !== undefined) return project;
  const id = nextFreeId(project.tree.nodes, "C");
  const children = [...childrenOf(gate), id];
  return withNodes(project, {
    ...project.tree.nodes,
    [gateId]: { ...gate!, children, condition: id },
    [id]: newNodeOfKind("conditional", id),
  });
}

// ---- setters ---------------------------------------------------------------

/** Applies `change` to the node when `applies` holds, else returns the input. */
function editNode(project: Project, id: string, applies: (node: TreeNode) => boolean, change: (node: TreeNode) => TreeNode | null): Project {
  const node = nodeOf(project, id);
  if (!node || !applies(node)) return project;
  const next = change(node);
  return next ? replaceNode(project, next) : project;
}

function without<K extends keyof TreeNode>(node: TreeNode, ...keys: K[]): TreeNode {
  const copy = { ...node };
  for (const key of keys) delete copy[key];
  return copy;
}

export function isValidProb(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= 1;
}

export function isValidRate(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0;
}

function isPositiveSize(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value > 0;
}

// The value setters answer the project itself when the node already holds the value, so a
// keystroke that changes nothing (the "." of "0.2") records no undo step.

export function setNodeLabel(project: Project, id: string, label: string): Project {
  return editNode(
    project,
    id,
    (n) => typeof label === "string" && n.label !== label,
    (n) => ({ ...n, label }),
  );
}

/** Sets a leaf's probability (null clears it); a value outside [0, 1] is refused. */
export function setNodeProb(project: Project, id: string, prob: number | null, source?: string): Project {
  if (prob !== null && !isValidProb(prob)) return project;
  return editNode(
    project,
    id,
    (n) => isLeafNode(n) && (n.prob !== prob || !hasOwn(n, "prob") || (typeof source === "string" && n.probSource !== source)),
    (n) => (typeof source === "string" ? { ...n, prob, probSource: source } : { ...n, prob }),
  );
}

/** The mode switched; the value of the other mode stays, so switching back finds it again. */
function switchProbMode(node: TreeNode, mode: ProbMode): TreeNode {
  return { ...node, probMode: mode };
}

function probModeOf(node: TreeNode): ProbMode {
  return node.probMode ?? "fixed";
}

export function setNodeProbMode(project: Project, id: string, mode: ProbMode): Project {
  if (mode !== "fixed" && mode !== "rate") return project;
  return editNode(
    project,
    id,
    (n) => isLeafNode(n) && probModeOf(n) !== mode,
    (n) => switchProbMode(n, mode),
  );
}

export function setAllLeafProbMode(project: Project, mode: ProbMode): Project {
  if (mode !== "fixed" && mode !== "rate") return project;
  const nodes = project.tree.nodes;
  let next: Record<string, TreeNode> | null = null;
  for (const id of nodeIdsInOrder(project.tree)) {
    const node = nodes[id];
    if (isLeafNode(node) && probModeOf(node) !== mode) (next ??= { ...nodes })[id] = switchProbMode(node, mode);
  }
  return next ? withNodes(project, next) : project;
}

/** Sets a leaf's failure rate (null removes it); a negative or non-finite rate is refused. */
export function setNodeRate(project: Project, id: string, rate: number | null): Project {
  if (rate !== null && !isValidRate(rate)) return project;
  return editNode(
    project,
    id,
    (n) => isLeafNode(n) && (rate === null ? hasOwn(n, "rate") : n.rate !== rate),
    (n) => (rate === null ? without(n, "rate") : { ...n, rate }),
  );
}

/** Sets a leaf's dormancy factor (null removes it); a non-finite value is refused. */
export function setNodeDormancy(project: Project, id: string, dormancy: number | null): Project {
  if (dormancy !== null && !(typeof dormancy === "number" && Number.isFinite(dormancy))) return project;
  return editNode(project, id, isLeafNode, (n) => (dormancy === null ? without(n, "dormancy") : { ...n, dormancy }));
}

const BOX_KINDS: ReadonlySet<NodeKind> = new Set<NodeKind>(["top", "intermediate", "conditional"]);
const CIRCLE_KINDS: ReadonlySet<NodeKind> = new Set<NodeKind>(["basic", "undeveloped", "house"]);

/** Sets or (with nothing) removes a box width; a width that is not a positive number is refused. */
export function setNodeBoxWidth(project: Project, id: string, width?: number | null): Project {
  if (width !== undefined && width !== null && !isPositiveSize(width)) return project;
  return editNode(
    project,
    id,
    (n) => BOX_KINDS.has(n.kind),
    (n) => (width === undefined || width === null ? without(n, "width") : { ...n, width }),
  );
}

/** Sets or (with nothing) removes a circle radius; a radius that is not a positive number is refused. */
export function setNodeCircleRadius(project: Project, id: string, radius?: number | null): Project {
  if (radius !== undefined && radius !== null && !isPositiveSize(radius)) return project;
  return editNode(
    project,
    id,
    (n) => CIRCLE_KINDS.has(n.kind),
    (n) => (radius === undefined || radius === null ? without(n, "radius") : { ...n, radius }),
  );
}

export function setHouseNodeState(project: Project, id: string, state: boolean): Project {
  return editNode(
    project,
    id,
    (n) => n.kind === "house" && n.state !== state && typeof state === "boolean",
    (n) => ({ ...n, state }),
  );
}

export function setNodeGate(project: Project, id: string, gateSpec: GateSpec): Project {
  if (!gateSpec || !GATE_TYPES.includes(gateSpec.type)) return project;
  return editNode(project, id, isGateNode, (n) => {
    const next = { ...n, gate: { ...gateSpec } };
    return gateSpec.type === "fdep" ? next : without(next, "trigger");
  });
}

export function setGateTrigger(project: Project, gateId: string, childId: string): Project {
  return editNode(
    project,
    gateId,
    (n) => isGateNode(n) && childrenOf(n).includes(childId) && n.trigger !== childId,
    (n) => ({ ...n, trigger: childId }),
  );
}

function withoutMember<K extends "taskTime" | "mcTrials" | "solveMethod">(project: Project, key: K): Project {
  if (!(key in project)) return project;
  const copy = { ...project };
  delete copy[key];
  return copy;
}

/** Sets the task time T (nothing removes it); a non-finite value is refused. */
export function setProjectTaskTime(project: Project, taskTime?: number | null): Project {
  if (taskTime === undefined || taskTime === null) return withoutMember(project, "taskTime");
  if (typeof taskTime !== "number" || !Number.isFinite(taskTime) || taskTime === project.taskTime) return project;
  return { ...project, taskTime };
}

/** Sets the Monte Carlo trial count (an integer ≥ 1; a fraction is rounded down; nothing removes it). */
export function setProjectMcTrials(project: Project, trials?: number | null): Project {
  if (trials === undefined || trials === null) return withoutMember(project, "mcTrials");
  if (typeof trials !== "number" || !Number.isFinite(trials) || trials < 1) return project;
  const mcTrials = Math.floor(trials);
  return mcTrials === project.mcTrials ? project : { ...project, mcTrials };
}

export function setProjectSolveMethod(project: Project, method?: SolveMethod | null): Project {
  if (method === undefined || method === null) return withoutMember(project, "solveMethod");
  if (!SOLVE_METHODS.includes(method) || method === project.solveMethod) return project;
  return { ...project, solveMethod: method };
}
