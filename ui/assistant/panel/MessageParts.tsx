// The pieces of one message of the AI panel: the user's bubble, the
// assistant's reasoning toggle and its list of web sources.
import { memo, useState, type ReactNode } from "react";
import { ChevronDown, ChevronRight } from "lucide-react";
import { theme } from "../../drawing/theme";
import { openExternalUrl } from "../../updates/openExternalUrl";
import type { SearchSource } from "../aiConfig";
import type { ConversationMessage } from "../chatStore";
import { FoldedText } from "./AiReply";

function Toggle({ label, open, onClick, attr }: { label: string; open: boolean; onClick: () => void; attr: string }) {
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <button
      type="button"
      aria-expanded={open}
      {...{ [attr]: "" }}
      onClick={onClick}
      style={{
        display: "inline-flex",
        alignItems: "center",
        gap: 3,
        border: "none",
        background: "transparent",
        padding: 0,
        color: theme.ink3,
        fontSize: 11.5,
        fontFamily: "inherit",
        cursor: "pointer",
      }}
    >
      <Chevron size={12} />
      {label}
    </button>
  );
}

function Collapsible({ label, attr, children }: { label: string; attr: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <div style={{ margin: "2px 0 6px" }}>
      <Toggle label={label} open={open} onClick={() => setOpen(!open)} attr={attr} />
      {open ? children : null}
    </div>
  );
}

export function ReasoningBlock({ text }: { text: string }) {
  return (
    <Collapsible label="Reasoning" attr="data-reasoning-toggle">
      <div
        data-reasoning=""
        style={{ marginTop: 4, padding: "6px 10px", borderLeft: `2px solid ${theme.line}`, color: theme.ink3, fontSize: 12, lineHeight: 1.6 }}
      >
        <FoldedText text={text} style={{ lineHeight: 1.6 }} />
      </div>
    </Collapsible>
  );
}

const usable = (s: string) => s.trim() !== "" && s.trim() !== "无";

export function SourcesList({ sources }: { sources: readonly SearchSource[] }) {
  return (
    <Collapsible label={"参考了 " + sources.length + " 个来源"} attr="data-sources-toggle">
      <div data-sources="" style={{ display: "flex", flexDirection: "column", gap: 2, marginTop: 4 }}>
        {sources.map((s) => (
          <button
            key={s.index + "|" + s.url}
            type="button"
            title={s.url}
            className="kolve-ghost-btn"
            onClick={() => openExternalUrl(s.url)}
            style={{
              display: "flex",
              alignItems: "center",
              gap: 6,
              width: "100%",
              padding: "3px 6px",
              border: "none",
              borderRadius: 6,
              background: "transparent",
              fontSize: 11.5,
              fontFamily: "inherit",
              cursor: "pointer",
              textAlign: "left",
              minWidth: 0,
            }}
          >
            <span style={{ color: theme.accent, fontVariantNumeric: "tabular-nums", flex: "none" }}>{s.index}</span>
            <span style={{ color: theme.ink2, flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
              {s.title || s.url}
            </span>
            {usable(s.site_name) ? <span style={{ color: theme.ink3, flex: "none" }}>{s.site_name}</span> : null}
          </button>
        ))}
      </div>
    </Collapsible>
  );
}

export const UserBubble = memo(function UserBubble({ message }: { message: ConversationMessage }) {
  return (
    <div data-message="user" style={{ display: "flex", justifyContent: "flex-end", gap: 8, alignItems: "flex-start" }}>
      <div
        style={{
          maxWidth: "84%",
          background: theme.accentSoft,
          color: theme.ink,
          borderRadius: "12px 4px 12px 12px",
          padding: "7px 11px",
          fontSize: 13,
          lineHeight: 1.6,
        }}
      >
        {message.images && message.images.length > 0 ? (
          <div style={{ display: "flex", flexWrap: "wrap", gap: 6, marginBottom: message.content ? 6 : 0 }}>
            {message.images.map((src, i) => (
              <img key={i} src={src} alt="" style={{ maxWidth: 120, maxHeight: 120, borderRadius: 6, objectFit: "cover" }} />
            ))}
          </div>
        ) : null}
        <FoldedText text={message.content} style={{ lineHeight: 1.6 }} />
      </div>
      <span
        aria-hidden="true"
        style={{
          width: 26,
          height: 26,
          flex: "none",
          borderRadius: "50%",
          background: theme.brand,
          color: "#fff",
          fontSize: 11.5,
          display: "inline-flex",
          alignItems: "center",
          justifyContent: "center",
        }}
      >
        你
      </span>
    </div>
  );
});
