// One round of an assistant turn: the round's own assistant message, the
// `ai_chat` stream growing it (at most one display update per 64 ms), and
// the reply and tool calls handed back to the agent loop.
import { roundToolCalls, type ModelRound } from "./agentLoop";
import { aiChatCall, type ChatMessage, type SearchSource, type StreamEvent, type WireStreamToolCall } from "./aiConfig";
import { aiDebugLog } from "./aiDebugLog";
import type { AgentProfile } from "./profiles";
import type { ConversationMessage } from "./conversationMessage";
import { replyParts, withParts } from "./replyParts";
import { rejectionText } from "../platform/commandError";

export const FAILURE_PREFIX = "**请求失败**：";
export const TRUNCATION_NOTE = "> ⚠️ 输出过长被截断，内容可能不完整。可回复「继续」让我接着写。";
const FLUSH_MS = 64;

let messageCounter = 0;

/** A key no other message of this program run has. */
export const newMessageKey = () => "m" + ++messageCounter;

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return rejectionText(error) ?? String(error);
}

/** What `callModel` needs of its turn. */
export interface ChatTurn {
  docId: string;
  run: number;
  isCurrent(): boolean;
  thinking: boolean;
  profile: AgentProfile;
  provider: string;
  model: string;
  baseUrl: string;
  key: string | null;
  /** The key of the newest round's assistant message. */
  roundKey: string | null;
  /** Sources received by an earlier round of the turn. */
  sources: SearchSource[] | null;
  append(docId: string, message: ConversationMessage): void;
  patch(docId: string, key: string, change: (m: ConversationMessage) => ConversationMessage): void;
}

/**
 * One round: appends the round's assistant message, streams the request and
 * resolves with the reply and the tool calls. Never rejects: a failure shows
 * as the message's text and ends the round without calls.
 */
export function callModel(turn: ChatTurn, messages: readonly ChatMessage[], r: number): Promise<ModelRound> {
  const empty: ModelRound = { reply: "", toolCalls: [] };
  if (!turn.isCurrent()) return Promise.resolve(empty);
  const { docId } = turn;
  const key = newMessageKey();
  turn.roundKey = key;
  turn.append(docId, {
    key,
    role: "assistant",
    content: "",
    steps: [],
    ...(turn.sources ? { sources: turn.sources } : {}),
  });

  let reply = "";
  // What arrived since the last display update, and the reply's parts so far
  // (the panel draws from these: an update then costs what arrived).
  let fresh = "";
  let parts: readonly string[] = [];
  let reasoning = "";
  let calls: WireStreamToolCall[] = [];
  let timer: ReturnType<typeof setTimeout> | null = null;

  const flush = () => {
    timer = null;
    if (!turn.isCurrent()) return;
    if (fresh !== "") parts = [...parts, fresh];
    fresh = "";
    const shown = reply;
    const shownParts = parts;
    const thought = reasoning;
    turn.patch(docId, key, (m) => withParts({ ...m, content: shown, ...(thought !== "" ? { reasoning: thought } : {}) }, shownParts));
  };
  const schedule = () => {
    if (timer === null) timer = setTimeout(flush, FLUSH_MS);
  };
  const cancelFlush = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const fail = (text: string) => {
    cancelFlush();
    turn.patch(docId, key, (m) => ({ ...m, content: FAILURE_PREFIX + text, failure: text }));
  };

  return new Promise<ModelRound>((resolve) => {
    let settled = false;
    const finish = (round: ModelRound) => {
      if (settled) return;
      settled = true;
      resolve(round);
    };
    const onEvent = (event: StreamEvent) => {
      if (settled) return;
      if (!turn.isCurrent()) {
        if (event.kind === "done" || event.kind === "error") finish(empty);
        return;
      }
      switch (event.kind) {
        case "delta":
          reply += event.text;
          fresh += event.text;
          aiDebugLog.appendReply(event.text);
          schedule();
          return;
        case "reasoning":
          reasoning += event.text;
          aiDebugLog.appendReasoning(event.text);
          schedule();
          return;
        case "tool_calls":
          calls = [...calls, ...event.calls];
          for (const c of event.calls) aiDebugLog.toolCall(c.name, c.arguments);
          return;
        case "usage":
          aiDebugLog.usage(event.prompt, event.completion, event.cached);
          return;
        case "sources":
          turn.sources = event.sources;
          turn.patch(docId, key, (m) => ({ ...m, sources: event.sources }));
          return;
        case "error":
          aiDebugLog.error(event.message);
          fail(event.message);
          finish({ reply, toolCalls: [] });
          return;
        case "done": {
          cancelFlush();
          flush();
          if (event.finish_reason === "length") {
            aiDebugLog.error("本轮输出撞 max_tokens 被截断（finish_reason=length），内容可能不完整");
            turn.patch(docId, key, (m) =>
              withParts({ ...m, content: m.content + "\n\n" + TRUNCATION_NOTE }, [...(replyParts(m) ?? [m.content]), "\n\n" + TRUNCATION_NOTE]),
            );
          }
          finish({ reply, toolCalls: roundToolCalls(calls, "tc_" + turn.run + "_" + r + "_") });
          return;
        }
      }
    };
    aiChatCall(
      docId,
      turn.provider,
      turn.model,
      turn.baseUrl,
      messages,
      turn.key,
      turn.thinking,
      false,
      onEvent,
      turn.profile.tools,
      turn.profile.toolChoice,
      turn.profile.search,
    ).then(
      // A call that ends without done or error (a cancelled request) settles the round empty.
      () => {
        cancelFlush();
        finish(empty);
      },
      (error: unknown) => {
        const text = errorText(error);
        aiDebugLog.error(text);
        if (turn.isCurrent() && !settled) fail(text);
        finish(empty);
      },
    );
  });
}
