// The folded AI panel: a narrow column that unfolds it.
import { ChevronRight, Sparkles } from "lucide-react";
import { theme } from "../../drawing/theme";
import { useUiStore } from "../../shell/uiStore";

export function AiRail() {
  return (
    <button
      type="button"
      aria-label="展开 AI 对话"
      title="展开 AI 对话"
      data-ai-rail=""
      className="kolve-ghost-btn"
      onClick={() => useUiStore.getState().setAiCollapsed(false)}
      style={{
        width: 34,
        flex: "none",
        border: "none",
        borderRight: `1px solid ${theme.line}`,
        background: theme.panel,
        color: theme.ink2,
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        gap: 10,
        padding: "12px 0",
        cursor: "pointer",
        fontFamily: "inherit",
      }}
    >
      <Sparkles size={15} color={theme.accent} />
      <span style={{ display: "flex", flexDirection: "column", alignItems: "center", fontSize: 12, fontWeight: 600, lineHeight: 1.2 }}>
        <span>A</span>
        <span>I</span>
      </span>
      <ChevronRight size={14} color={theme.ink3} />
    </button>
  );
}
