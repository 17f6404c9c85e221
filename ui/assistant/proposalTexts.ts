// What the model reads in a proposal turn: the target's context, the
// request for a first batch, and a follow-up typed while candidates show.
import { childrenOf, isGateNode, nodeOf, type Project } from "../document/treeModel";
import { isExpandableNode } from "../document/treeClassify";
import { gateTypeName } from "../document/nodeFacts";
import type { ProposeSession } from "./proposeStore";

const KIND_NAMES: Readonly<Record<string, string>> = {
  top: "顶事件",
  intermediate: "中间事件",
  undeveloped: "未展开事件",
  basic: "基本事件",
  conditional: "条件事件",
  house: "屋形事件",
};

const kindName = (kind: string) => (Object.prototype.hasOwnProperty.call(KIND_NAMES, kind) ? KIND_NAMES[kind] : kind);

/** The ids from the top down to the node along the first path found (depth first, child order). */
function nodePath(project: Project, id: string): string[] | null {
  const seen = new Set<string>();
  const walk = (at: string, path: string[]): string[] | null => {
    if (at === id) return [...path, at];
    if (seen.has(at)) return null;
    seen.add(at);
    const node = nodeOf(project, at);
    if (!node) return null;
    for (const child of childrenOf(node)) {
      const found = walk(child, [...path, at]);
      if (found) return found;
    }
    return null;
  };
  return walk(project.tree.topEventId, []);
}

/** The target's description for the model; null unless it can be expanded. */
export function proposalContext(project: Project, id: string): string | null {
  const node = nodeOf(project, id);
  if (!node || !isExpandableNode(node)) return null;
  const children = childrenOf(node);
  const gate = isGateNode(node) && node.gate ? "，" + gateTypeName(node.gate.type) : "";
  const lines = ["目标：" + id + "「" + node.label + "」（" + kindName(node.kind) + gate + "，已有 " + children.length + " 个子节点）"];
  const path = nodePath(project, id);
  if (path && path.length > 1) {
    lines.push("路径：" + path.map((p) => p + "「" + (nodeOf(project, p)?.label ?? "") + "」").join(" → "));
  }
  const labels = children.map((c) => nodeOf(project, c)?.label ?? "").filter((l) => l !== "");
  lines.push(
    labels.length > 0
      ? "已有子节点：" + labels.map((l) => "「" + l + "」").join("、") + "（只能追加新的，不要重复、替换或删除它们）"
      : "该节点目前没有子节点。",
  );
  return lines.join("\n");
}

interface ProposalText {
  /** What the conversation shows. */
  visible: string;
  /** What the model reads. */
  api: string;
}

/** The request for a first batch of causes of the node. */
export function proposalRequest(project: Project, id: string): ProposalText | null {
  const context = proposalContext(project, id);
  if (context === null) return null;
  const node = nodeOf(project, id)!;
  const visible = "为「" + node.label + "」(" + id + ") 补一层直接原因";
  const gateLine =
    childrenOf(node).length === 0
      ? "- 该节点还没有子节点，请一并给出门类型 gate：全部原因都发生才导致它用 and，任一发生即导致用 or。只能是这两者。"
      : "- 已有子节点，门类型沿用现有的，不要给 gate。";
  const api = [
    visible,
    "",
    context,
    "",
    "要求：",
    "- 只展开一层直接原因，给 3–5 条，宁缺毋滥；每条是可判定发生与否的事件，不是笼统的类别。",
    "- 措辞与同层已有节点的粒度、风格保持一致；结合本树的具体工艺与介质，不要给「设备故障」「人为失误」这类空话。",
    "- 上下文不够就先调 get_tree 或 get_node 看清楚再提；拿不准该怎么拆、或门型有歧义，就调 ask_user 让我拍板。",
    gateLine,
    "- 想好了就调 propose_children 提案。本轮不要直接改树。",
  ].join("\n");
  return { visible, api };
}

/** A message the user typed while the session's candidates show. */
export function proposalFollowUp(project: Project, targetId: string, text: string, session: ProposeSession): ProposalText | null {
  const context = proposalContext(project, targetId);
  if (context === null) return null;
  const shown =
    session.candidates.length === 0
      ? "（无）"
      : session.candidates
          .map((c) => {
            const mark = session.locked.includes(c.id) ? "（已定下）" : session.dropped.includes(c.id) ? "（已剔除）" : "";
            return "「" + c.label + "」" + mark;
          })
          .join("、");
  const api = [
    text,
    "",
    context,
    "",
    "当前摆在画布上的候选：" + shown,
    "已定下的会保留；其余的按用户这句话处理。要重提就调 propose_children 给出新的一批。",
    "本轮不要直接改树。",
  ].join("\n");
  return { visible: text, api };
}

/** The request for another batch, replacing the candidates not locked. */
export function refillRequest(session: ProposeSession): string {
  const labels = (ids: (c: { id: string }) => boolean) =>
    session.candidates
      .filter(ids)
      .map((c) => "「" + c.label + "」")
      .join("、");
  const locked = (c: { id: string }) => session.locked.includes(c.id);
  const dropped = (c: { id: string }) => session.dropped.includes(c.id);
  const unlocked = session.candidates.filter((c) => !locked(c));
  const lines = ["换一批：请为 " + session.targetId + " 重新提 " + unlocked.length + " 条候选。"];
  if (session.candidates.some(locked)) lines.push("已经定下的：" + labels(locked) + " —— 保留着，不要再给这些。");
  if (session.candidates.some(dropped)) lines.push("明确不要的：" + labels(dropped) + " —— 也不要再给这些或同类的。");
  lines.push("这次要换掉的：" + labels((c) => !locked(c)) + " —— 换个角度，别再给这些。");
  lines.push("调 propose_children 给出新的这批。");
  return lines.join("\n");
}

/** A label that tells the model nothing about the node. */
export function isPlaceholderLabel(label: string): boolean {
  const t = label.trim();
  return t === "" || t === "顶事件" || t === "新事件" || t === "屋形事件";
}
