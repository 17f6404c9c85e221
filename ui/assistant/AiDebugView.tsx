// The live view of the AI debug log: every entry of the exchange with the
// model, re-rendered at most once per notification of the log.
import { useLayoutEffect, useRef, useSyncExternalStore, type CSSProperties } from "react";
import { theme } from "../drawing/theme";
import { copyText } from "../results/clipboard";
import { aiDebugLog, aiDebugTag, debugLogText, formatDebugTime, type AiDebugEntry, type AiDebugKind, type AiDebugLog } from "./aiDebugLog";

const KIND_COLOURS: Readonly<Record<AiDebugKind, string>> = {
  user: "#B98CFF",
  round: theme.accent,
  reply: "#DDE4EC",
  reasoning: "#8A97AA",
  tool_call: "#5B9BFF",
  tool_result: "#46C88A",
  usage: "#E0B24B",
  nudge: theme.warn,
  error: "#FF6B6B",
  info: "#9AA6B8",
};

const STICK_PX = 24;

const barButton: CSSProperties = {
  height: 20,
  padding: "0 8px",
  borderRadius: 5,
  border: "1px solid #2A3442",
  background: "transparent",
  color: "#C7D0DC",
  font: "inherit",
  cursor: "pointer",
};

function Entry({ e }: { e: AiDebugEntry }) {
  const colour = KIND_COLOURS[e.kind];
  const text = e.text === "" ? "·" : e.text;
  if (e.kind === "user") {
    return (
      <div
        data-debug-entry="user"
        style={{ borderTop: "1px solid #2A3442", marginTop: 8, paddingTop: 6, fontWeight: 700, color: colour, whiteSpace: "pre-wrap" }}
      >
        {"▸ " + aiDebugTag("user") + " · " + formatDebugTime(e.t) + "\u3000" + text}
      </div>
    );
  }
  if (e.kind === "round") {
    return (
      <div data-debug-entry="round" style={{ borderTop: "1px dashed #2A3442", marginTop: 6, paddingTop: 4, fontWeight: 700, color: colour }}>
        {"── 第 " + (e.round + 1) + " 轮 · " + formatDebugTime(e.t) + " ──"}
      </div>
    );
  }
  return (
    <div data-debug-entry={e.kind} style={{ display: "flex", gap: 8, padding: "1px 0" }}>
      <span style={{ color: "#5E6B7D", flex: "none" }}>{formatDebugTime(e.t)}</span>
      <span style={{ color: colour, fontWeight: 700, flex: "none" }}>{aiDebugTag(e.kind)}</span>
      <span style={{ color: colour, whiteSpace: "pre-wrap", overflowWrap: "anywhere", minWidth: 0 }}>{text}</span>
    </div>
  );
}

export function AiDebugView({ log = aiDebugLog }: { log?: AiDebugLog }) {
  useSyncExternalStore(
    (listener) => log.subscribe(listener),
    () => log.getVersion(),
  );
  const entries = log.snapshot();
  const list = useRef<HTMLDivElement>(null);
  const nearBottom = useRef(true);

  useLayoutEffect(() => {
    const el = list.current;
    if (el && nearBottom.current) el.scrollTop = el.scrollHeight;
  });

  return (
    <div
      data-ai-debug=""
      style={{
        height: "100%",
        display: "flex",
        flexDirection: "column",
        minHeight: 0,
        background: "#0E131B",
        color: "#C7D0DC",
        fontFamily: "ui-monospace, Menlo, Consolas, monospace",
        fontSize: 11.5,
      }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "5px 10px", borderBottom: "1px solid #1E2733", flex: "none" }}>
        <span>{entries.length + " 条"}</span>
        <span style={{ color: "#5E6B7D" }}>· 实时原始回复 / 工具调用 / 结果 / 催促</span>
        <span style={{ flex: 1 }} />
        <button type="button" style={barButton} onClick={() => void copyText(debugLogText(log.snapshot()))}>
          复制
        </button>
        <button type="button" style={barButton} onClick={() => log.clear()}>
          清空
        </button>
      </div>
      <div
        ref={list}
        data-ai-debug-list=""
        onScroll={(e) => {
          const el = e.currentTarget;
          nearBottom.current = el.scrollHeight - el.scrollTop - el.clientHeight <= STICK_PX;
        }}
        style={{ flex: 1, minHeight: 0, overflow: "auto", padding: "6px 10px" }}
      >
        {entries.length === 0 ? (
          <div style={{ color: "#5E6B7D" }}>（空）发一条消息，这里会实时显示 AI 每轮的原始回复、工具调用与结果。</div>
        ) : (
          entries.map((e) => <Entry key={e.id} e={e} />)
        )}
      </div>
    </div>
  );
}

/** Whether the debug log is on, kept current. */
export function useAiDebugEnabled(log: AiDebugLog = aiDebugLog): boolean {
  return useSyncExternalStore(
    (listener) => log.subscribe(listener),
    () => log.enabled(),
  );
}
