// The `propose_children` tool: the model's candidate causes of one node go
// to the proposal session (the canvas shows them); the tree is not touched.
import { childrenOf, nodeOf, type Project } from "../document/treeModel";
import { isExpandableNode } from "../document/treeClassify";
import { withoutLabels } from "../document/projectTemplates";
import { useProposeStore, type ProposedCause } from "./proposeStore";
import type { ToolInput, ToolResult } from "./toolTypes";

const MAX_CANDIDATES = 5;

/** The usable entries of `children`: trimmed labels, once each, at most five; null when none. */
export function normalizeProposals(children: unknown): ProposedCause[] | null {
  if (!Array.isArray(children)) return null;
  const taken: ProposedCause[] = [];
  for (const entry of children) {
    if (taken.length >= MAX_CANDIDATES) break;
    if (entry === null || typeof entry !== "object" || Array.isArray(entry)) continue;
    const raw = entry as Record<string, unknown>;
    if (typeof raw.label !== "string") continue;
    const label = raw.label.trim();
    if (label === "" || taken.some((c) => c.label === label)) continue;
    const rationale = typeof raw.rationale === "string" && raw.rationale.trim() !== "" ? raw.rationale : undefined;
    taken.push(rationale === undefined ? { label } : { label, rationale });
  }
  return taken.length > 0 ? taken : null;
}

export function proposeChildrenTool(docId: string, project: Project, call: ToolInput): ToolResult {
  const args = call.args;
  const targetId = typeof args.target_id === "string" ? args.target_id : "";
  const target = nodeOf(project, targetId);
  if (!target || !isExpandableNode(target)) {
    return {
      ok: false,
      summary: "无法为 " + (targetId === "" ? "(缺 target_id)" : targetId) + " 提案",
      error: "只有顶事件、中间事件、未展开事件能补子节点；基本事件是已经查到底的叶子",
    };
  }
  const normalized = normalizeProposals(args.children);
  if (!normalized) return { ok: false, summary: "提案为空", error: "children 需要是一个数组，每项含字符串 label" };
  const children = childrenOf(target);
  const existing = children.map((c) => nodeOf(project, c)?.label ?? "");
  const fresh = withoutLabels(
    normalized.map((c, i) => ({ ...c, id: String(i) })),
    existing,
  ).map(({ id: _id, ...cause }) => cause);
  if (fresh.length === 0) {
    return {
      ok: false,
      summary: targetId + " 没有新的原因可补",
      error: targetId + "「" + target.label + "」下没有新的原因可补——给出的都已经在它下面了。换个角度，或先用 get_tree 看清现状",
    };
  }
  const gate = children.length === 0 && (args.gate === "and" || args.gate === "or") ? args.gate : undefined;
  const renameText = typeof args.rename === "string" ? args.rename.trim() : "";
  const rename = renameText !== "" && renameText !== target.label.trim() ? renameText : undefined;

  const store = useProposeStore.getState();
  const s = store.session;
  if (s && s.status === "ready" && s.docId === docId && s.targetId === targetId) {
    store.refill(fresh, gate, rename);
  } else {
    store.begin(docId, targetId);
    useProposeStore.getState().ready(fresh, gate, rename);
  }
  return {
    ok: true,
    id: targetId,
    summary: "已为 " + targetId + " 提案 " + fresh.length + " 个候选" + (rename ? "，并建议改名为「" + rename + "」" : "") + "，等用户在画布上挑拣",
  };
}
