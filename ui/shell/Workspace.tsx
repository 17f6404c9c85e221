// The workspace while projects are open: tabs, banner and toolbar, the AI
// area beside the canvas with its property panel and results, the status bar.
import { useDragResize } from "./useDragResize";
import type { ReactNode } from "react";
import { useActiveDocId } from "./useActiveDoc";
import { useActiveDocSelect } from "./useActiveDocSelect";
import { useUiStore } from "./uiStore";
import { TabBar } from "./TabBar";
import { UpdateBanner } from "../updates/UpdateBanner";
import { StatusBar } from "./StatusBar";
import { ToastHost, CANVAS_AREA_ATTRIBUTE } from "./ToastHost";
import { AiPanel } from "../assistant/panel/AiPanel";
import { AiRail } from "../assistant/panel/AiRail";
import { Toolbar } from "../toolbar/Toolbar";
import { ResultsPanel } from "../results/views/ResultsPanel";
import { ComputeResultCard } from "../results/views/ComputeResultCard";
import { SANS_FONT, theme } from "../drawing/theme";
import { TreeCanvas } from "../editor/TreeCanvas";
import { PropertyPanel } from "../editor/PropertyPanel";
import { ViewBoundary } from "./ViewBoundary";
import { ResultsPage } from "../results/views/ResultsPage";

function AiArea() {
  const collapsed = useUiStore((s) => s.aiCollapsed);
  const width = useUiStore((s) => s.aiWidth);
  const { dragging, onMouseDown: onDown } = useDragResize(
    () => useUiStore.getState().aiWidth,
    (from, dx) => useUiStore.getState().setAiWidth(from + dx),
  );

  if (collapsed) return <AiRail />;

  return (
    <aside
      style={{
        width,
        flex: "none",
        position: "relative",
        borderRight: `1px solid ${theme.line}`,
        transition: dragging ? "none" : "width 0.16s",
        display: "flex",
        flexDirection: "column",
        minHeight: 0,
      }}
    >
      <ViewBoundary name="AI 助手">
        <AiPanel />
      </ViewBoundary>
      <div
        title="拖动调整宽度"
        onMouseDown={onDown}
        style={{
          position: "absolute",
          top: 0,
          bottom: 0,
          right: -4,
          width: 7,
          cursor: "ew-resize",
          zIndex: 5,
          background: dragging ? "#C2338B" : "transparent",
          opacity: dragging ? 0.5 : 1,
        }}
      />
    </aside>
  );
}

/**
 * A view of the active document, tried again after a failure once the
 * document or its project changes. Only this boundary follows the project:
 * the view inside draws again on its own subscriptions, not on every edit.
 */
function DocumentBoundary({ name, children }: { name: string; children: ReactNode }) {
  const docId = useActiveDocId();
  const project = useActiveDocSelect((d) => d?.project);
  return (
    <ViewBoundary name={name} resetKeys={[docId, project]}>
      {children}
    </ViewBoundary>
  );
}

const useAnalysisView = () => useActiveDocSelect((d) => d?.viewMode === "analysis");

/**
 * The canvas and its panel: under the results page they are neither laid out nor drawn (the page
 * covers them), and inert, so that Tab does not stop at their buttons behind the page.
 */
function CoveredByResults({ children }: { children: ReactNode }) {
  const analysis = useAnalysisView();
  return (
    <div inert={analysis} style={{ flex: 1, display: "flex", minHeight: 0, contentVisibility: analysis ? "hidden" : undefined }}>
      {children}
    </div>
  );
}

/** The results page over the canvas while the document is in its analysis view; only this follows the view, not the workspace around. */
function ResultsPageLayer() {
  const analysis = useAnalysisView();
  if (!analysis) return null;
  return (
    <div style={{ position: "absolute", inset: 0, background: "#fff", zIndex: 10 }}>
      <DocumentBoundary name="分析结果页">
        <ResultsPage />
      </DocumentBoundary>
    </div>
  );
}

export function Workspace() {
  const docId = useActiveDocId();
  return (
    <div
      style={{
        height: "100%",
        display: "flex",
        flexDirection: "column",
        fontFamily: SANS_FONT,
        color: "#16202E",
        minHeight: 0,
      }}
    >
      <TabBar />
      <UpdateBanner />
      <Toolbar />
      <div style={{ flex: 1, display: "flex", minHeight: 0 }}>
        <AiArea />
        <div style={{ flex: 1, minWidth: 0, position: "relative", display: "flex", flexDirection: "column" }}>
          <CoveredByResults>
            <div {...{ [CANVAS_AREA_ATTRIBUTE]: "" }} style={{ flex: 1, minWidth: 0, position: "relative" }}>
              <DocumentBoundary name="画布">
                <TreeCanvas key={docId} />
              </DocumentBoundary>
            </div>
            <aside
              data-kolve-bounds=""
              style={{
                width: 250,
                flex: "none",
                borderLeft: `1px solid ${theme.line}`,
                background: "#F8F9FB",
                padding: 14,
                fontSize: 12.5,
                overflow: "auto",
              }}
            >
              <DocumentBoundary name="属性面板">
                <PropertyPanel />
              </DocumentBoundary>
            </aside>
          </CoveredByResults>
          <DocumentBoundary name="分析结果">
            <ResultsPanel />
          </DocumentBoundary>
          <ResultsPageLayer />
        </div>
      </div>
      <StatusBar />
      <ToastHost />
      <ComputeResultCard />
    </div>
  );
}
