// One conversation with the assistant per open document: the user's turns
// run through the agent loop, each round's `ai_chat` stream grows the
// round's own assistant message, and what a turn waits for from the user (a
// confirmation, the answer to a question) is held here for the panel.
// Conversations live in memory only.
import { create } from "zustand";
import { setChatLink, setChatStreaming } from "../document/chatLink";
import { useDocumentStore } from "../document/documentStore";
import { nodeOf, type Project } from "../document/treeModel";
import { useUiStore } from "../shell/uiStore";
import { runAgentLoop, type AgentStep } from "./agentLoop";
import { aiCancel, useAiConfigStore, type ChatMessage } from "./aiConfig";
import { callModel, errorText, newMessageKey, FAILURE_PREFIX, type ChatTurn } from "./chatRound";
import { aiDebugLog } from "./aiDebugLog";
import { carryParts } from "./replyParts";
import { chatProfile, profileToolNames, proposeProfile, type AgentProfile } from "./profiles";
import { toolNotAllowed, type SelectedNode } from "./prompts";
import { proposalFollowUp } from "./proposalTexts";
import { proposeChildrenTool } from "./proposeChildren";
import { isProposeActive, useProposeStore } from "./proposeStore";
import { confirmationSummary, currentProjectOf, isMajorTool, runDocumentTool } from "./tools";
import type { ChoiceRequest } from "./treeText";

export type { ConversationMessage } from "./conversationMessage";
import type { ConversationMessage } from "./conversationMessage";

interface PendingConfirm {
  summary: string;
}

export type PendingChoice = ChoiceRequest;

interface SendOptions {
  profile?: AgentProfile;
  apiText?: string;
  hiddenMsg?: boolean;
}

interface ChatState {
  conversations: Record<string, ConversationMessage[]>;
  streaming: Record<string, boolean>;
  pendingConfirm: Record<string, PendingConfirm>;
  pendingChoice: Record<string, PendingChoice>;

  messagesOf(docId: string): ConversationMessage[];
  isStreaming(docId: string): boolean;
  sendAgent(docId: string, text: string, thinking?: boolean, images?: readonly string[], options?: SendOptions): Promise<void>;
  stop(docId: string): void;
  clear(docId: string): void;
  resolveConfirm(docId: string, yes: boolean): void;
  resolveChoice(docId: string, answer: string): void;
  noteIdChanges(docId: string, pairs: readonly (readonly [string, string])[]): void;
}

const STOPPED_CHOICE = "（用户已停止）";
const PACE_MS = 180;

// ---- what lives beside the state, per document ------------------------------

const runCounters = new Map<string, number>();
const confirmResolvers = new Map<string, (yes: boolean) => void>();
const choiceResolvers = new Map<string, (answer: string) => void>();
/** The assistant message of the round the current turn runs, for the stop mark. */
const liveRounds = new Map<string, string>();
const runOf = (docId: string) => runCounters.get(docId) ?? 0;
const bumpRun = (docId: string) => {
  const next = runOf(docId) + 1;
  runCounters.set(docId, next);
  return next;
};

function omitKey<T>(map: Record<string, T>, docId: string): Record<string, T> {
  if (!Object.prototype.hasOwnProperty.call(map, docId)) return map;
  const { [docId]: _gone, ...rest } = map;
  return rest;
}

// ---- the history sent to the model ------------------------------------------

/** The content of a user message as the model reads it. */
function apiContent(message: ConversationMessage, newest: boolean): unknown {
  const text = newest && message.apiText !== undefined ? message.apiText : message.content;
  if (newest && message.images && message.images.length > 0) {
    return [{ type: "text", text }, ...message.images.map((url) => ({ type: "image_url", image_url: { url } }))];
  }
  return text;
}

/** The conversation as chat messages: texts only, immersive follow-ups only while newest. */
export function historyToApiMessages(conversation: readonly ConversationMessage[]): ChatMessage[] {
  const out: ChatMessage[] = [];
  conversation.forEach((message, i) => {
    const newest = i === conversation.length - 1;
    if (message.immersive && !newest) return;
    if (message.role === "assistant") {
      if (message.content.trim() === "") return;
      const last = out[out.length - 1];
      if (last && last.role === "assistant") last.content = String(last.content) + "\n" + message.content;
      else out.push({ role: "assistant", content: message.content });
      return;
    }
    out.push({ role: "user", content: apiContent(message, newest) });
  });
  return out;
}

export { FAILURE_PREFIX, TRUNCATION_NOTE } from "./chatRound";

// ---- the store ----------------------------------------------------------------

export const useChatStore = create<ChatState>()((set, get) => {
  const setStreaming = (docId: string, flag: boolean) => {
    set((s) => ({ streaming: { ...s.streaming, [docId]: flag } }));
    setChatStreaming(docId, flag);
  };

  const append = (docId: string, message: ConversationMessage) =>
    set((s) => ({ conversations: { ...s.conversations, [docId]: [...(s.conversations[docId] ?? []), message] } }));

  /** Changes the message with the key; nothing when it has gone (after a clear). */
  const patch = (docId: string, key: string, change: (m: ConversationMessage) => ConversationMessage) =>
    set((s) => {
      const list = s.conversations[docId];
      const at = list ? list.findIndex((m) => m.key === key) : -1;
      if (at < 0) return s;
      const next = [...list!];
      next[at] = carryParts(next[at], change(next[at]));
      return { conversations: { ...s.conversations, [docId]: next } };
    });

  const dropPending = (docId: string) => {
    confirmResolvers.delete(docId);
    choiceResolvers.delete(docId);
    set((s) => ({ pendingConfirm: omitKey(s.pendingConfirm, docId), pendingChoice: omitKey(s.pendingChoice, docId) }));
  };

  const revealAiPanel = () => {
    const ui = useUiStore.getState();
    if (ui.aiCollapsed) ui.setAiCollapsed(false);
  };

  return {
    conversations: {},
    streaming: {},
    pendingConfirm: {},
    pendingChoice: {},

    messagesOf: (docId) => get().conversations[docId] ?? [],
    isStreaming: (docId) => get().streaming[docId] === true,

    async sendAgent(docId, text, thinking = false, images = [], options = {}) {
      const session = useProposeStore.getState().session;
      const inSession = !options.profile && isProposeActive(session) && session.docId === docId;
      const profile = options.profile ?? (inSession ? proposeProfile(session!.targetId) : chatProfile);

      const trimmed = text.trim();
      if (trimmed === "" && images.length === 0) return;
      useUiStore.getState().setAiCameraFree(false);

      const startProject = useDocumentStore.getState().docs[docId]?.project ?? null;
      let apiText = options.apiText;
      let immersive = false;
      if (inSession && startProject) {
        const followUp = proposalFollowUp(startProject, session!.targetId, trimmed, session!);
        if (followUp) {
          apiText = followUp.api;
          immersive = true;
        }
      }
      const userMessage: ConversationMessage = {
        key: newMessageKey(),
        role: "user",
        content: trimmed,
        ...(images.length > 0 ? { images: [...images] } : {}),
        ...(apiText !== undefined ? { apiText } : {}),
        ...(immersive ? { immersive: true } : {}),
        ...(options.hiddenMsg ? { hidden: true } : {}),
      };
      append(docId, userMessage);
      aiDebugLog.user(trimmed + (images.length > 0 ? "\u3000[附 " + images.length + " 张图]" : ""));
      setStreaming(docId, true);

      const run = bumpRun(docId);
      const isCurrent = () => runOf(docId) === run;

      const config = useAiConfigStore.getState();
      if (!startProject) {
        setStreaming(docId, false);
        return;
      }
      const project = () => currentProjectOf(docId, startProject);
      const system = profile.system(project(), selectedNodeOf(docId, project()));
      const history = profile.isolated ? [userMessage] : get().messagesOf(docId);
      const messages: ChatMessage[] = [{ role: "system", content: system }, ...historyToApiMessages(history)];

      const turn: ChatTurn = {
        docId,
        run,
        isCurrent,
        thinking,
        profile,
        provider: config.provider,
        model: config.model,
        baseUrl: config.baseUrl,
        key: config.sessionKeys[config.provider] ?? null,
        roundKey: null,
        sources: null,
        append: (d, message) => {
          append(d, message);
          if (isCurrent()) liveRounds.set(d, message.key);
        },
        patch,
      };
      const confirmed = new Map<string, string>();
      const allowed = profileToolNames(profile);

      try {
        await runAgentLoop(messages, {
          callModel: (sent, r) => callModel(turn, sent, r),
          onReply: () => {},
          onStep: (step) => {
            if (turn.roundKey === null) return;
            patch(docId, turn.roundKey, (m) => ({ ...m, steps: upsertStep(m.steps ?? [], step) }));
          },
          allowTool: (name) => (allowed.includes(name) ? { ok: true } : { ok: false, error: toolNotAllowed(allowed, name) }),
          guardCall: profile.guard,
          isMajor: (name) => isMajorTool(name, project()),
          confirm: (call) =>
            new Promise<boolean>((resolve) => {
              if (!isCurrent()) return resolve(false);
              const summary = confirmationSummary(project(), call);
              confirmResolvers.set(docId, (yes) => {
                if (yes) confirmed.set(call.id, summary);
                resolve(yes);
              });
              revealAiPanel();
              set((s) => ({ pendingConfirm: { ...s.pendingConfirm, [docId]: { summary } } }));
            }),
          runTool: (call) =>
            runDocumentTool(call, {
              docId,
              turnProject: startProject,
              isCurrent,
              confirmed,
              askUser: (request) =>
                new Promise<string>((resolve) => {
                  if (!isCurrent()) return resolve(STOPPED_CHOICE);
                  choiceResolvers.set(docId, resolve);
                  revealAiPanel();
                  set((s) => ({ pendingChoice: { ...s.pendingChoice, [docId]: request } }));
                }),
              proposeChildren: async (p, c) => proposeChildrenTool(docId, p, c),
            }),
          stopAfter: profile.stopAfter,
          maxRounds: profile.maxRounds,
          paceMs: PACE_MS,
          isStopped: () => !isCurrent(),
        });
      } catch (error) {
        if (isCurrent() && turn.roundKey !== null) {
          const failure = errorText(error);
          patch(docId, turn.roundKey, (m) => ({ ...m, content: FAILURE_PREFIX + failure, failure }));
        }
      }
      if (isCurrent()) {
        liveRounds.delete(docId);
        dropPending(docId);
        setStreaming(docId, false);
      }
    },

    stop(docId) {
      const running = get().isStreaming(docId) ? liveRounds.get(docId) : undefined;
      liveRounds.delete(docId);
      if (running !== undefined) patch(docId, running, (m) => ({ ...m, stopped: true }));
      bumpRun(docId);
      void aiCancel(docId);
      setStreaming(docId, false);
      const confirmWaiting = confirmResolvers.get(docId);
      const choiceWaiting = choiceResolvers.get(docId);
      dropPending(docId);
      confirmWaiting?.(false);
      choiceWaiting?.(STOPPED_CHOICE);
      const session = useProposeStore.getState().session;
      if (session && session.docId === docId && session.status === "thinking") useProposeStore.getState().cancel();
    },

    clear(docId) {
      // A running turn is stopped first: it must not go on editing the tree
      // behind an empty conversation.
      if (get().isStreaming(docId)) get().stop(docId);
      set((s) => ({
        conversations: { ...s.conversations, [docId]: [] },
        streaming: { ...s.streaming, [docId]: false },
      }));
      setChatStreaming(docId, false);
    },

    resolveConfirm(docId, yes) {
      const resolve = confirmResolvers.get(docId);
      if (!resolve) return;
      confirmResolvers.delete(docId);
      set((s) => ({ pendingConfirm: omitKey(s.pendingConfirm, docId) }));
      resolve(yes);
    },

    resolveChoice(docId, answer) {
      const resolve = choiceResolvers.get(docId);
      if (!resolve) return;
      choiceResolvers.delete(docId);
      set((s) => ({ pendingChoice: omitKey(s.pendingChoice, docId) }));
      resolve(answer);
    },

    noteIdChanges(docId, pairs) {
      const changed = pairs.filter(([from, to]) => from !== to);
      if (changed.length === 0 || get().messagesOf(docId).length === 0) return;
      const listed = changed.map(([from, to]) => from + " → " + to).join("、");
      append(docId, {
        key: newMessageKey(),
        role: "user",
        content: "（系统）节点编号已变更：" + listed + "。此前对话里提到的旧编号一律按新编号理解，后续调用请用新编号。",
        hidden: true,
      });
      aiDebugLog.info("已把编号变更告知模型：" + listed);
    },
  };
});

function selectedNodeOf(docId: string, project: Project): SelectedNode | null {
  const path = useDocumentStore.getState().docs[docId]?.selectedPath;
  const id = path && path.length > 0 ? path[path.length - 1] : null;
  const node = id ? nodeOf(project, id) : undefined;
  return node ? { id: node.id, label: node.label } : null;
}

function upsertStep(steps: readonly AgentStep[], step: AgentStep): AgentStep[] {
  const at = steps.findIndex((s) => s.id === step.id);
  if (at < 0) return [...steps, step];
  const next = [...steps];
  next[at] = step;
  return next;
}

setChatLink({
  stop: (docId) => useChatStore.getState().stop(docId),
  clear: (docId) => useChatStore.getState().clear(docId),
  noteIdChanges: (docId, pairs) => useChatStore.getState().noteIdChanges(docId, pairs),
});
