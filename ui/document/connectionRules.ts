// Which nodes a gate takes as a further input. One table, read by every way
// of connecting: the node menu's add entries, the keys that add nodes, the
// wire and the link picker, and the operations that add or link a child.
import type { NodeKind, TreeNode } from "./projectModel";
import { childrenOf, conditionChildOf, isGateNode } from "./treeQueries";

const SPARE_INPUT_REASON = "SPARE 的主/备件须为基本事件，不能建为门或屋形事件";
export const INHIBIT_FULL_REASON = "禁门只能有 1 个输入（已满）";

/** An INHIBIT gate that already has its one input besides the condition. */
export function isInhibitFull(node: TreeNode | undefined | null): boolean {
  if (!isGateNode(node) || node!.gate?.type !== "inhibit") return false;
  const condition = conditionChildOf(node);
  return childrenOf(node).some((id) => id !== condition);
}

interface InputRule {
  /** Whether the rule speaks for this gate. */
  holds: (gate: TreeNode) => boolean;
  /** The kinds of input the gate then refuses. */
  refuses: ReadonlySet<NodeKind>;
  reason: string;
}

// A conditional event never counts as an input: it becomes the gate's condition,
// which has rules of its own (one per gate).
const RULES: readonly InputRule[] = [
  { holds: (g) => g.gate?.type === "spare", refuses: new Set(["top", "intermediate", "house"]), reason: SPARE_INPUT_REASON },
  { holds: isInhibitFull, refuses: new Set(["top", "intermediate", "basic", "undeveloped", "house"]), reason: INHIBIT_FULL_REASON },
];

/** Why the gate takes no further input of this kind; null when it does (or the node is no gate). */
export function inputRefusal(gate: TreeNode | undefined | null, kind: NodeKind): string | null {
  if (!isGateNode(gate)) return null;
  for (const rule of RULES) if (rule.refuses.has(kind) && rule.holds(gate!)) return rule.reason;
  return null;
}
