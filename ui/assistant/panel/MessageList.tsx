// The conversation of the active document: the user's bubbles, the
// assistant's replies with reasoning, sources and steps, and the card that
// waits for the user under the last message.
import { useLayoutEffect, useRef } from "react";
import { theme } from "../../drawing/theme";
import { useChatStore, type ConversationMessage } from "../chatStore";
import { AiMarkdown } from "../AiMarkdown";
import { AgentSteps } from "./AgentSteps";
import { ChoiceCard } from "./ChoiceCard";
import { ConfirmCard } from "./ConfirmCard";
import { ReasoningBlock, SourcesList, UserBubble } from "./MessageParts";

const STICK_PX = 48;
const NONE: ConversationMessage[] = [];

function AssistantMessage({ docId, message, last }: { docId: string; message: ConversationMessage; last: boolean }) {
  const streaming = useChatStore((s) => s.streaming[docId] === true);
  const steps = message.steps ?? [];
  return (
    <div data-message="assistant" style={{ fontSize: 13, color: theme.ink }}>
      {message.reasoning ? <ReasoningBlock text={message.reasoning} /> : null}
      {last && streaming && message.content === "" ? (
        <div data-thinking="" style={{ fontStyle: "italic", color: theme.ink3 }}>
          思考中…
        </div>
      ) : (
        <AiMarkdown text={message.content} sources={message.sources} />
      )}
      {message.sources && message.sources.length > 0 ? <SourcesList sources={message.sources} /> : null}
      {steps.length > 0 ? <AgentSteps steps={steps} /> : null}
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

  useLayoutEffect(() => {
    atBottom.current = true;
  }, [stickRequest, docId]);

  // Only when the conversation changes: reading the height lays the page out,
  // which a render for any other reason (a view switch) should not pay for.
  useLayoutEffect(() => {
    const el = list.current;
    if (el && atBottom.current) el.scrollTop = el.scrollHeight;
  }, [messages, stickRequest, docId]);

  const lastMessage = shown[shown.length - 1];
  return (
    <div
      ref={list}
      data-message-list=""
      onScroll={(e) => {
        const el = e.currentTarget;
        atBottom.current = el.scrollHeight - el.scrollTop - el.clientHeight <= STICK_PX;
      }}
      style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "12px 14px", display: "flex", flexDirection: "column", gap: 14 }}
    >
      {shown.length === 0 ? (
        <div style={{ margin: "auto 0", textAlign: "center", color: theme.ink3, fontSize: 12.5, lineHeight: 1.7, padding: "0 10px" }}>描述系统让我生成事故树，或问关于当前这棵树的问题。</div>
      ) : (
        shown.map((m) =>
          m.role === "user" ? <UserBubble key={m.key} message={m} /> : <AssistantMessage key={m.key} docId={docId} message={m} last={m === lastMessage} />,
        )
      )}
      {lastMessage ? <PendingCards docId={docId} /> : null}
    </div>
  );
}
