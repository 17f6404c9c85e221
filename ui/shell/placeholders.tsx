// PLACEHOLDERS: stand-ins for views that later parts of the program provide
// (the canvas, property panel, results panel, toolbar, AI panel and
// rail, compute result card, home page, update dialog, banner and toast,
// About dialog and help viewer). Each keeps its place in the frame and offers
// the little that the frame needs to be usable; replace each with the real
// component when it lands and delete it here.
import type { CSSProperties, ReactNode } from "react";
import { useDocumentStore, tabTitle } from "../document/documentStore";
import { formatProb } from "../document/analysisClient";
import { useActiveDoc } from "./useActiveDoc";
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

/** PLACEHOLDER for the tree canvas: lists the nodes of the active document. */
export function TreeCanvasPlaceholder() {
  const doc = useActiveDoc();
  if (!doc) return null;
  const nodes = Object.values(doc.project.tree.nodes);
  return (
    <Placeholder name="canvas" style={{ padding: 16, overflow: "auto", height: "100%" }}>
      <div style={{ fontWeight: 600, color: theme.ink2 }}>{tabTitle(doc)}</div>
      {nodes.map((n) => (
        <div
          key={n.id}
          data-node-id={n.id}
          onClick={() => useDocumentStore.getState().selectPath([n.id])}
          style={{ color: theme.ink2 }}
        >
          {n.id} · {n.label}
        </div>
      ))}
    </Placeholder>
  );
}

/** PLACEHOLDER for the property panel. */
export function PropertyPanelPlaceholder() {
  return <Placeholder name="property-panel">属性</Placeholder>;
}

/** PLACEHOLDER for the results panel below the canvas. */
export function ResultsPanelPlaceholder() {
  const doc = useActiveDoc();
  if (!doc || (!doc.result && !doc.computeError && !doc.computing)) return null;
  return (
    <Placeholder
      name="results-panel"
      style={{ borderTop: `1px solid ${theme.line}`, padding: "8px 14px", flex: "none", maxHeight: 160, overflow: "auto" }}
    >
      {doc.computing && <span>计算中…</span>}
      {doc.computeError?.map((m, i) => (
        <span key={i} style={{ color: theme.warn }}>
          {m}
        </span>
      ))}
      {doc.result?.quantitative && <span>顶事件概率 {formatProb(doc.result.quantitative.top_probability)}</span>}
    </Placeholder>
  );
}

/** PLACEHOLDER for the toolbar: undo, redo and compute. */
export function ToolbarPlaceholder() {
  const doc = useActiveDoc();
  const s = useDocumentStore.getState;
  return (
    <Placeholder
      name="toolbar"
      style={{
        flexDirection: "row",
        alignItems: "center",
        height: 40,
        flex: "none",
        padding: "0 10px",
        borderBottom: `1px solid ${theme.line}`,
        background: "#fff",
      }}
    >
      <button type="button" style={ghostButton} disabled={!doc?.past.length} onClick={() => s().undo()}>
        撤销
      </button>
      <button type="button" style={ghostButton} disabled={!doc?.future.length} onClick={() => s().redo()}>
        重做
      </button>
      <button type="button" style={ghostButton} disabled={!doc || doc.computing} onClick={() => void s().compute()}>
        计算
      </button>
    </Placeholder>
  );
}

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

/** PLACEHOLDER for the compute result card. */
export function ComputeResultCardPlaceholder() {
  return null;
}
