// The conversation of the active document: the user's bubbles, the
// assistant's replies with reasoning, sources and steps, and the card that
// waits for the user under the last message.
import { memo, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { theme } from "../../drawing/theme";
import { useChatStore, type ConversationMessage } from "../chatStore";
import { isBlankText, replyParts } from "../replyParts";
import { AiReply } from "./AiReply";
import { AgentSteps } from "./AgentSteps";
import { ChoiceCard } from "./ChoiceCard";
import { ConfirmCard } from "./ConfirmCard";
import { ReasoningBlock, SourcesList, UserBubble } from "./MessageParts";
import { useNearWatcher, type NearWatcher } from "./nearWatcher";

const STICK_PX = 48;
const NONE: ConversationMessage[] = [];

/** Whether an assistant message has anything to show (a tool-only round shows its steps only). */
function hasAssistantContent(message: ConversationMessage): boolean {
  return (
    !isBlankText(message.content, replyParts(message)) ||
    !!message.reasoning ||
    (message.steps?.length ?? 0) > 0 ||
    (message.sources?.length ?? 0) > 0 ||
    message.stopped === true
  );
}

// A message draws again only when it changed: a streamed round updates its
// own message, the others keep their identity.
const AssistantMessage = memo(function AssistantMessage({ docId, message, last }: { docId: string; message: ConversationMessage; last: boolean }) {
  const streaming = useChatStore((s) => s.streaming[docId] === true);
  const steps = message.steps ?? [];
  const parts = replyParts(message);
  const thinking = last && streaming && message.content === "" && !message.stopped;
  if (!thinking && !hasAssistantContent(message)) return null;
  return (
    <div data-message="assistant" style={{ fontSize: 13, color: theme.ink }}>
      {message.reasoning ? <ReasoningBlock text={message.reasoning} /> : null}
      {thinking ? (
        <div data-thinking="" style={{ fontStyle: "italic", color: theme.ink3 }}>
          思考中…
        </div>
      ) : !isBlankText(message.content, parts) ? (
        <AiReply text={message.content} parts={parts} sources={message.sources} />
      ) : null}
      {message.sources && message.sources.length > 0 ? <SourcesList sources={message.sources} /> : null}
      {steps.length > 0 ? <AgentSteps steps={steps} /> : null}
      {message.stopped ? (
        <div data-stopped="" style={{ marginTop: 4, fontSize: 11.5, color: theme.ink3 }}>
          已停止
        </div>
      ) : null}
    </div>
  );
});

// Messages stack in plain block flow: a flex column would lay a long
// message out again whole each time a piece is added to it.
const GAP = { marginBottom: 14 } as const;

/** A message is drawn while it is near the visible part of the list; else a box of its last height holds its place. */
const WINDOW_MARGIN = "1200px 0px";

function estimatedHeight(message: ConversationMessage): number {
  const chars = Math.min(message.content.length, 20_000);
  return 40 + Math.round(chars * 0.6) + (message.steps?.length ?? 0) * 24;
}

function Windowed({ watcher, eager, estimate, children }: { watcher: NearWatcher | null; eager: boolean; estimate: number; children: ReactNode }) {
  const box = useRef<HTMLDivElement>(null);
  const [near, setNear] = useState(eager || watcher === null);
  const height = useRef<number | null>(null);
  useEffect(() => {
    const el = box.current;
    if (!el || !watcher) return;
    return watcher.watch(el, (isNear, laidOut) => {
      if (!isNear && laidOut > 0) height.current = laidOut;
      setNear(isNear);
    });
  }, [watcher]);
  const drawn = near || eager;
  return (
    <div ref={box} data-windowed={drawn ? "drawn" : "held"} style={drawn ? GAP : { ...GAP, height: height.current ?? estimate }}>
      {drawn ? children : null}
    </div>
  );
}

/** What the running turn waits for from the user, under the last message shown. */
function PendingCards({ docId }: { docId: string }) {
  const confirm = useChatStore((s) => s.pendingConfirm[docId]);
  const choice = useChatStore((s) => s.pendingChoice[docId]);
  return (
    <>
      {confirm ? <ConfirmCard docId={docId} summary={confirm.summary} /> : null}
      {choice ? <ChoiceCard key={choice.question + "\u0000" + choice.options.join("\u0000")} docId={docId} choice={choice} /> : null}
    </>
  );
}

export function MessageList({ docId, stickRequest }: { docId: string; stickRequest: number }) {
  const messages = useChatStore((s) => s.conversations[docId] ?? NONE);
  const shown = messages.filter((m) => !m.hidden);
  const list = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);
  const watcher = useNearWatcher(list, WINDOW_MARGIN);

  useLayoutEffect(() => {
    atBottom.current = true;
  }, [stickRequest, docId]);

  // Only when the conversation changes: reading the height lays the page out,
  // which a render for any other reason (a view switch) should not pay for.
  // An empty conversation has nothing to scroll (a new tab's frame skips it).
  const empty = shown.length === 0;
  useLayoutEffect(() => {
    const el = list.current;
    if (el && atBottom.current && !empty) el.scrollTop = el.scrollHeight;
  }, [messages, stickRequest, docId, empty]);

  // Pieces of a reply drawn in later frames, and held messages drawn when
  // scrolled to, change the height: the list keeps sticking to the bottom.
  const content = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = list.current;
    const inner = content.current;
    if (!el || !inner || typeof ResizeObserver === "undefined") return;
    const watcher = new ResizeObserver(() => {
      if (atBottom.current) el.scrollTop = el.scrollHeight;
    });
    watcher.observe(inner);
    return () => watcher.disconnect();
  }, []);

  const lastMessage = shown[shown.length - 1];
  return (
    <div
      ref={list}
      data-message-list=""
      onScroll={(e) => {
        const el = e.currentTarget;
        atBottom.current = el.scrollHeight - el.scrollTop - el.clientHeight <= STICK_PX;
      }}
      style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "12px 14px 0", display: shown.length === 0 ? "flex" : "block" }}
    >
      <div ref={content} style={shown.length === 0 ? { display: "flex", flex: 1 } : undefined}>
        {shown.length === 0 ? (
          <div style={{ margin: "auto 0", textAlign: "center", color: theme.ink3, fontSize: 12.5, lineHeight: 1.7, padding: "0 10px" }}>
            描述系统让我生成事故树，或问关于当前这棵树的问题。
          </div>
        ) : (
          shown
            .filter((m) => m.role === "user" || m === lastMessage || hasAssistantContent(m))
            .map((m, i, all) => (
              <Windowed key={m.key} watcher={watcher} eager={i >= all.length - 2} estimate={estimatedHeight(m)}>
                {m.role === "user" ? <UserBubble message={m} /> : <AssistantMessage docId={docId} message={m} last={m === lastMessage} />}
              </Windowed>
            ))
        )}
        {lastMessage ? (
          <div style={{ paddingBottom: 12 }}>
            <PendingCards docId={docId} />
          </div>
        ) : null}
      </div>
    </div>
  );
}
