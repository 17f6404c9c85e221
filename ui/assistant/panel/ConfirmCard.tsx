// The card with which the user lets a heavy operation run or skips it.
import { TriangleAlert } from "lucide-react";
import { theme } from "../../drawing/theme";
import { useChatStore } from "../chatStore";
import { cardStyle, cardButton } from "./cardStyles";

export function ConfirmCard({ docId, summary }: { docId: string; summary: string }) {
  return (
    <div data-confirm-card="" style={cardStyle}>
      <div style={{ display: "flex", gap: 8, alignItems: "flex-start", fontSize: 12.5, color: theme.ink }}>
        <TriangleAlert size={15} color={theme.warn} style={{ flex: "none", marginTop: 2 }} />
        <span style={{ overflowWrap: "anywhere" }}>{summary + "？"}</span>
      </div>
      <div style={{ display: "flex", gap: 8, justifyContent: "flex-end", marginTop: 10 }}>
        <button type="button" style={cardButton(false)} onClick={() => useChatStore.getState().resolveConfirm(docId, false)}>
          跳过
        </button>
        <button type="button" style={cardButton(true)} onClick={() => useChatStore.getState().resolveConfirm(docId, true)}>
          确认
        </button>
      </div>
    </div>
  );
}
