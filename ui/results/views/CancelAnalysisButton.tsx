// The button that stops every analysis of the active document while one runs
// (the tree analysis, its curve or its state view).
import type { CSSProperties, ReactElement } from "react";
import { CircleStop } from "lucide-react";
import { useDocumentStore } from "../../document/documentStore";
import { useActiveDocSelect } from "../../shell/useActiveDocSelect";
import { theme } from "../../drawing/theme";

const buttonStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 4,
  height: 24,
  padding: "0 9px",
  border: `1px solid ${theme.line}`,
  borderRadius: 6,
  background: "#fff",
  color: theme.ink2,
  fontSize: 12,
  cursor: "pointer",
  fontFamily: "inherit",
  whiteSpace: "nowrap",
};

export function CancelAnalysisButton({ style }: { style?: CSSProperties }): ReactElement | null {
  const running = useActiveDocSelect((d) => !!d && (d.computing || d.curveComputing || d.processComputing));
  if (!running) return null;
  return (
    <button
      type="button"
      data-cancel-analysis=""
      title="停止本文档正在进行的计算"
      onClick={() => useDocumentStore.getState().cancelAnalysis()}
      style={{ ...buttonStyle, ...style }}
    >
      <CircleStop size={13} aria-hidden="true" />
      取消计算
    </button>
  );
}
