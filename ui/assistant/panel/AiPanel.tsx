// The AI panel beside the canvas: the header with the model switch, the
// conversation of the active document and the composer.
import { useEffect, useState, type CSSProperties } from "react";
import { PanelLeftClose, Settings, SquarePen } from "lucide-react";
import { theme } from "../../drawing/theme";
import { useUiStore } from "../../shell/uiStore";
import { useActiveDocId } from "../../shell/useActiveDoc";
import { warmMarkdown } from "../AiMarkdown";
import { useChatStore } from "../chatStore";
import { Composer } from "./Composer";
import { MessageList } from "./MessageList";
import { ModelMenu } from "./ModelMenu";

const headerButton: CSSProperties = {
  width: 28,
  height: 28,
  flex: "none",
  border: "none",
  borderRadius: 7,
  background: "transparent",
  color: theme.ink2,
  display: "inline-flex",
  alignItems: "center",
  justifyContent: "center",
  cursor: "pointer",
};

function PanelHeader({ docId }: { docId: string }) {
  return (
    <div
      style={{ flex: "none", height: 42, display: "flex", alignItems: "center", gap: 2, padding: "0 8px 0 6px", borderBottom: `1px solid ${theme.hairline}` }}
    >
      <div style={{ flex: 1, minWidth: 0 }}>
        <ModelMenu />
      </div>
      <button
        type="button"
        aria-label="新对话"
        title="新对话"
        className="kolve-ghost-btn"
        style={headerButton}
        onClick={() => useChatStore.getState().clear(docId)}
      >
        <SquarePen size={15} />
      </button>
      <button
        type="button"
        aria-label="AI 设置"
        title="AI 设置"
        className="kolve-ghost-btn"
        style={headerButton}
        onClick={() => useUiStore.getState().setAiSettingsOpen(true)}
      >
        <Settings size={15} />
      </button>
      <button
        type="button"
        aria-label="收起"
        title="收起"
        className="kolve-ghost-btn"
        style={headerButton}
        onClick={() => useUiStore.getState().setAiCollapsed(true)}
      >
        <PanelLeftClose size={15} />
      </button>
    </div>
  );
}

export function AiPanel() {
  const docId = useActiveDocId();
  const [stick, setStick] = useState(0);
  useEffect(() => warmMarkdown(800), []);
  return (
    <div data-ai-panel="" style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", background: "#fff" }}>
      <PanelHeader docId={docId} />
      <MessageList docId={docId} stickRequest={stick} />
      <Composer docId={docId} onSent={() => setStick((n) => n + 1)} />
    </div>
  );
}
