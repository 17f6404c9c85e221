// PLACEHOLDERS: stand-ins for the AI panel and its folded rail until the
// assistant's panel is built. Each keeps its place in the frame and offers the
// little that the frame needs to be usable.
import type { CSSProperties, ReactNode } from "react";
import { useUiStore } from "./uiStore";
import { theme } from "../drawing/theme";

function Placeholder({ name, style, children }: { name: string; style?: CSSProperties; children?: ReactNode }) {
  return (
    <div
      data-placeholder={name}
      style={{ color: theme.ink3, fontSize: 12, display: "flex", flexDirection: "column", gap: 8, ...style }}
    >
      {children}
    </div>
  );
}

const ghostButton: CSSProperties = {
  height: 28,
  padding: "0 12px",
  borderRadius: 7,
  border: `1px solid ${theme.line}`,
  background: "#fff",
  color: theme.ink2,
  fontSize: 12.5,
  cursor: "pointer",
};

/** PLACEHOLDER for the AI panel. */
export function AiPanelPlaceholder() {
  return (
    <Placeholder name="ai-panel" style={{ padding: 14 }}>
      <button type="button" style={ghostButton} onClick={() => useUiStore.getState().setAiCollapsed(true)}>
        收起
      </button>
    </Placeholder>
  );
}

/** PLACEHOLDER for the folded AI rail. */
export function AiRailPlaceholder() {
  return (
    <Placeholder
      name="ai-rail"
      style={{ width: 36, flex: "none", borderRight: `1px solid ${theme.line}`, alignItems: "center", paddingTop: 10 }}
    >
      <button
        type="button"
        aria-label="展开 AI 面板"
        style={{ ...ghostButton, padding: 0, width: 26 }}
        onClick={() => useUiStore.getState().setAiCollapsed(false)}
      >
        AI
      </button>
    </Placeholder>
  );
}
