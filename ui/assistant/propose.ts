// Node proposals: a long press asks the model for candidate causes of one
// node, shown on the canvas as ghosts; "换一批" asks for another batch; an
// accept adds the kept ones as real children in one edit. Also the node
// menu's requests to expand a node through the chat.
import { useDocumentStore } from "../document/documentStore";
import { nodeOf } from "../document/treeModel";
import { setAiExpandHandler, type AiExpandMode } from "../editor/aiExpandRequest";
import { useUiStore } from "../shell/uiStore";
import { isReasoningModel, useAiConfigStore } from "./aiConfig";
import { useChatStore } from "./chatStore";
import { proposeProfile, proposeRetryProfile } from "./profiles";
import { isPlaceholderLabel, proposalRequest, refillRequest } from "./proposalTexts";
import { keptCandidates, useProposeStore, type ProposeSession } from "./proposeStore";

export * from "./proposeStore";
export { proposeChildrenTool } from "./proposeChildren";
export { proposalContext, proposalRequest } from "./proposalTexts";

export const NAME_FIRST_TOAST = "先给这个节点起个名字，AI 才知道要分析什么";
export const BUSY_TOAST = "AI 正在忙，稍后再试";
export const NO_CANDIDATES = "这一轮没有给出候选";

const toast = (message: string) => useUiStore.getState().showToast({ message });

function stillThinking(docId: string, nodeId: string): boolean {
  const s = useProposeStore.getState().session;
  return !!s && s.status === "thinking" && s.docId === docId && s.targetId === nodeId;
}

/** The failure text of the newest assistant message of the document's conversation, if it is one. */
function lastRequestFailure(docId: string): string | null {
  const messages = useChatStore.getState().messagesOf(docId);
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i];
    if (m.role !== "assistant") continue;
    return m.failure ?? null;
  }
  return null;
}

/**
 * Ends a session that got no candidates: the comet goes and a toast says
 * why, whether the AI panel is open or collapsed.
 */
function failProposal(reason: string | null): void {
  const text = reason ? NO_CANDIDATES + "：" + reason : NO_CANDIDATES;
  useProposeStore.getState().fail(text);
  toast(text);
}

/** Starts a proposal session for the node (a long press on the canvas). */
export async function startProposeSession(docId: string, nodeId: string): Promise<void> {
  const current = useProposeStore.getState().session;
  if (current && (current.status === "thinking" || current.status === "ready") && current.docId === docId && current.targetId === nodeId) return;
  const project = useDocumentStore.getState().docs[docId]?.project;
  if (!project) return;
  const node = nodeOf(project, nodeId);
  if (!node) return;
  if (isPlaceholderLabel(node.label)) {
    toast(NAME_FIRST_TOAST);
    return;
  }
  const request = proposalRequest(project, nodeId);
  if (!request) return;
  const chat = useChatStore.getState();
  if (chat.isStreaming(docId)) {
    toast(BUSY_TOAST);
    return;
  }
  useProposeStore.getState().begin(docId, nodeId);
  await chat.sendAgent(docId, request.visible, false, [], { apiText: request.api, profile: proposeProfile(nodeId) });
  // A request that failed (the service is down, the key is wrong) is not
  // asked again: the retry would fail the same way.
  const failure = stillThinking(docId, nodeId) ? lastRequestFailure(docId) : null;
  if (failure !== null) {
    failProposal(failure);
    return;
  }
  if (stillThinking(docId, nodeId)) {
    const retry =
      "你刚才只是在正文里描述了候选，并没有真的提案——画布上什么也没有出现。现在直接调 propose_children，target_id 用 " + nodeId + "，把那几条提出来。";
    await useChatStore.getState().sendAgent(docId, retry, false, [], { hiddenMsg: true, profile: proposeRetryProfile(nodeId) });
  }
  if (stillThinking(docId, nodeId)) failProposal(lastRequestFailure(docId));
}

/** Asks for another batch in place of the candidates not locked. */
export async function refillProposals(): Promise<void> {
  const session = useProposeStore.getState().session;
  if (!session || session.status !== "ready") return;
  if (!session.candidates.some((c) => !session.locked.includes(c.id))) return;
  const chat = useChatStore.getState();
  if (chat.isStreaming(session.docId)) {
    toast(BUSY_TOAST);
    return;
  }
  await chat.sendAgent(session.docId, "换一批", false, [], {
    apiText: refillRequest(session),
    profile: proposeProfile(session.targetId),
  });
}

/**
 * Adds the kept candidates under the target as one edit of the active
 * document, and ends the session. A session of another document is left
 * alone: its target id may name some other node here.
 */
export function acceptProposals(docId: string, session: ProposeSession): void {
  const docs = useDocumentStore.getState();
  if (session.docId !== docId || docs.activeId !== docId) return;
  const kept = keptCandidates(session).map((c) => ({ id: c.id, label: c.label }));
  useDocumentStore.getState().acceptGhostChildren(session.targetId, kept, session.gate ?? null, session.rename ?? null);
  useProposeStore.getState().cancel();
}

/** The node menu's "AI 展开一层" and "AI 补全整棵子树" through the chat. */
export function requestAiExpand(nodeId: string, label: string, mode: AiExpandMode): void {
  const docId = useDocumentStore.getState().activeId;
  const chat = useChatStore.getState();
  if (!docId || chat.isStreaming(docId)) return;
  const text =
    mode === "full" ? "请补全节点 " + nodeId + "「" + label + "」的完整子树。" : "请展开节点 " + nodeId + "「" + label + "」的直接原因（仅展开一层）。";
  const config = useAiConfigStore.getState();
  void chat.sendAgent(docId, text, isReasoningModel(config.model) ? config.thinking : false);
}

/** Connects the canvas's and property panel's expand requests to the chat. */
export function installProposals(): void {
  setAiExpandHandler(requestAiExpand);
}
