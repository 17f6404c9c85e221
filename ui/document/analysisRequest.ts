// The engine's input built from a project, and the key of cached answers.
import { nodesInOrder, type Project, type TreeNode } from "./projectModel";
import type { BasicEvent, Gate, GateType, HouseEvent, Tree } from "./engineTypes";
import { childrenOf, conditionChildOf, isGateNode, triggerChildOf } from "./treeQueries";

function gateTypeOf(node: TreeNode): GateType {
  const spec = node.gate!;
  if (spec.type === "vote") {
    const k = typeof spec.k === "number" && Number.isFinite(spec.k) ? spec.k : 1;
    return { type: "vote", k };
  }
  return { type: spec.type } as GateType;
}

/** Inputs with an FDEP gate's trigger first. */
function orderedInputs(node: TreeNode, inputs: readonly string[]): string[] {
  const trigger = triggerChildOf(node);
  if (node.gate?.type !== "fdep" || trigger === undefined || !inputs.includes(trigger)) return [...inputs];
  return [trigger, ...inputs.filter((c) => c !== trigger)];
}

function gatesOf(node: TreeNode): Gate[] {
  const children = childrenOf(node);
  const condition = conditionChildOf(node);
  const type = gateTypeOf(node);
  if (condition === undefined) return [{ id: node.id, gate: type, inputs: orderedInputs(node, children) }];
  if (type.type === "and" || type.type === "inhibit") return [{ id: node.id, gate: type, inputs: [...children] }];
  const baseId = node.id + "__base";
  return [
    {
      id: baseId,
      gate: type,
      inputs: orderedInputs(
        node,
        children.filter((c) => c !== condition),
      ),
    },
    { id: node.id, gate: { type: "and" }, inputs: [baseId, condition] },
  ];
}

function eventOf(node: TreeNode): BasicEvent {
  const dormancy = typeof node.dormancy === "number" ? node.dormancy : null;
  if (node.probMode === "rate") return { id: node.id, rate: typeof node.rate === "number" ? node.rate : null, dormancy };
  return { id: node.id, prob: typeof node.prob === "number" ? node.prob : null, dormancy };
}

/** The engine's `Tree` for a project: every node in `nodes` order, reachable or not. */
export function buildAnalysisRequest(project: Project): Tree {
  const gates: Gate[] = [];
  const events: BasicEvent[] = [];
  const houses: HouseEvent[] = [];
  for (const node of nodesInOrder(project.tree)) {
    if (isGateNode(node)) gates.push(...gatesOf(node));
    else if (node.kind === "house") houses.push({ id: node.id, state: node.state === true });
    else events.push(eventOf(node));
  }
  return {
    top: project.tree.topEventId,
    gates,
    events,
    houses,
    task_time: project.taskTime ?? null,
    mc_trials: project.mcTrials ?? null,
    solve_method: project.solveMethod ?? null,
  };
}

/** Equal for two projects exactly when what the analysis reads of them is equal. */
export function analysisCacheKey(project: Project): string {
  return JSON.stringify({
    nodes: project.tree.nodes,
    root: project.tree.topEventId,
    t: project.taskTime,
    m: project.solveMethod,
    mc: project.mcTrials,
  });
}
