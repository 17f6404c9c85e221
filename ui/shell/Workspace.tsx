// The workspace while projects are open: tabs, banner and toolbar, the AI
// area beside the canvas with its property panel and results, the status bar.
import { useDragResize } from "./useDragResize";
import { useActiveDoc, useActiveDocId } from "./useActiveDoc";
import { useUiStore } from "./uiStore";
import { TabBar } from "./TabBar";
import { UpdateBanner } from "../updates/UpdateBanner";
import { StatusBar } from "./StatusBar";
import { ToastHost, CANVAS_AREA_ATTRIBUTE } from "./ToastHost";
import { AiPanel } from "../assistant/panel/AiPanel";
import { AiRail } from "../assistant/panel/AiRail";
import { Toolbar } from "../toolbar/Toolbar";
import { ResultsPanel } from "../results/ResultsPanel";
import { ComputeResultCard } from "../results/ComputeResultCard";
import { SANS_FONT, theme } from "../drawing/theme";
import { TreeCanvas } from "../editor/TreeCanvas";
import { PropertyPanel } from "../editor/PropertyPanel";
import { ViewBoundary } from "./ViewBoundary";
import { ResultsPage } from "../results/ResultsPage";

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

export function Workspace() {
  const doc = useActiveDoc();
  const docId = useActiveDocId();
  const viewKeys = [docId, doc?.project];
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
          <div style={{ flex: 1, display: "flex", minHeight: 0 }}>
            <div {...{ [CANVAS_AREA_ATTRIBUTE]: "" }} style={{ flex: 1, minWidth: 0, position: "relative" }}>
              <ViewBoundary name="画布" resetKeys={viewKeys}>
                <TreeCanvas key={docId} />
              </ViewBoundary>
            </div>
            <aside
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
              <ViewBoundary name="属性面板" resetKeys={viewKeys}>
                <PropertyPanel />
              </ViewBoundary>
            </aside>
          </div>
          <ViewBoundary name="分析结果" resetKeys={viewKeys}>
            <ResultsPanel />
          </ViewBoundary>
          {doc?.viewMode === "analysis" && (
            <div style={{ position: "absolute", inset: 0, background: "#fff", zIndex: 10 }}>
              <ViewBoundary name="分析结果页" resetKeys={viewKeys}>
                <ResultsPage />
              </ViewBoundary>
            </div>
          )}
        </div>
      </div>
      <StatusBar />
      <ToastHost />
      <ComputeResultCard />
    </div>
  );
}
