// The strip under the canvas with the latest analysis of the active document
// at a glance (overview) and the event table.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactElement, type RefObject } from "react";
import { ArrowRight } from "lucide-react";
import { useDocumentStore } from "../../document/documentStore";
import { useActiveDoc } from "../../shell/useActiveDoc";
import { useActiveDocSelect } from "../../shell/useActiveDocSelect";
import { useDragResize } from "../../shell/useDragResize";
import { theme } from "../../drawing/theme";
import { Skeleton } from "../charts/CurveChart";
import { NodeTable } from "../tables/NodeTable";
import { ResultsOverview, WarningBox } from "./ResultsOverview";
import { AiDebugView, useAiDebugEnabled } from "../../assistant/AiDebugView";
import { warmResultsDrawing } from "../warm-up/warmResultsDrawing";
import { prepareResultFacts } from "../resultFacts";
import { isDynamicResult } from "../resultHelpers";
import { CancelAnalysisButton } from "./CancelAnalysisButton";

type PanelTab = "overview" | "events" | "aidebug";

const TABS: { id: PanelTab; label: string }[] = [
  { id: "overview", label: "概览" },
  { id: "events", label: "事件清单" },
];
const DEBUG_TAB: { id: PanelTab; label: string } = { id: "aidebug", label: "AI 调试" };

const PANEL_HEIGHT_DEFAULT = 190;
const PANEL_HEIGHT_MIN = 110;
const PANEL_HEIGHT_MAX = 640;

/** What the canvas keeps above the panel, however far the panel is dragged up. */
const CANVAS_MIN_HEIGHT = 140;

/** A height within 110..640 px and within the room the window leaves (`room`: the column the panel shares with the canvas). */
export function clampPanelHeight(h: number, room = Infinity): number {
  const max = Math.max(PANEL_HEIGHT_MIN, Math.min(PANEL_HEIGHT_MAX, room - CANVAS_MIN_HEIGHT));
  return Math.min(max, Math.max(PANEL_HEIGHT_MIN, h));
}

/** The height of the column the panel shares with the canvas, followed as the window resizes. */
function useColumnRoom(panel: RefObject<HTMLElement | null>, present: boolean): number {
  const [room, setRoom] = useState(Infinity);
  useLayoutEffect(() => {
    const column = panel.current?.parentElement;
    if (!column) return;
    const measure = () => setRoom(column.clientHeight > 0 ? column.clientHeight : Infinity);
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [panel, present]);
  return room;
}

function PanelContent({ tab }: { tab: PanelTab }): ReactElement {
  // the event table follows the project through its own subscription; only the overview follows the whole document
  return tab === "events" ? <NodeTable /> : <OverviewContent />;
}

function OverviewContent(): ReactElement {
  const doc = useActiveDoc();
  if (!doc) return <></>;
  if (doc.computeError && doc.computeError.length > 0) {
    return (
      <WarningBox>
        {doc.computeError.map((m, i) => (
          <div key={i}>{m}</div>
        ))}
      </WarningBox>
    );
  }
  if (doc.computing && !doc.result) {
    return (
      <div data-panel-skeleton="" style={{ display: "flex", flexDirection: "column", gap: 8 }}>
        <Skeleton width={90} height={10} />
        <Skeleton width={140} height={22} />
        <Skeleton width={220} height={12} />
        <Skeleton width={180} height={12} />
      </div>
    );
  }
  if (!doc.result) return <div style={{ color: theme.ink3, fontSize: 12.5 }}>点击『计算』运行分析</div>;
  return (
    <div style={{ opacity: doc.computing ? 0.5 : 1, display: "flex", flexDirection: "column", gap: 10 }}>
      <button
        type="button"
        title="切换到分析视图查看完整报告"
        onClick={() => useDocumentStore.getState().setViewMode("analysis")}
        style={{
          alignSelf: "flex-start",
          display: "inline-flex",
          alignItems: "center",
          gap: 4,
          padding: 0,
          border: "none",
          background: "transparent",
          color: theme.accent,
          cursor: "pointer",
          fontSize: 12.5,
          fontFamily: "inherit",
        }}
      >
        查看完整分析
        <ArrowRight size={13} />
      </button>
      <ResultsOverview result={doc.result} project={doc.project} />
    </div>
  );
}

function tabStyle(on: boolean): CSSProperties {
  return {
    height: 24,
    padding: "0 10px",
    border: "none",
    borderRadius: 6,
    background: on ? theme.accentSoft : "transparent",
    color: on ? theme.accent : theme.ink2,
    fontWeight: on ? 600 : 400,
    fontSize: 12,
    cursor: "pointer",
    fontFamily: "inherit",
  };
}

export function ResultsPanel(): ReactElement | null {
  const hasDoc = useDocumentStore((s) => !!s.docs[s.activeId]);
  const [tab, setTab] = useState<PanelTab>("overview");
  const [height, setHeight] = useState(PANEL_HEIGHT_DEFAULT);
  const [collapsed, setCollapsed] = useState(false);
  const debugOn = useAiDebugEnabled();
  // what the results page and its dialogs draw first, before they first open
  useEffect(() => warmResultsDrawing(), []);
  // and what it states of a new result
  const result = useActiveDocSelect((d) => d?.result ?? null);
  // under the results page the panel's content is neither laid out nor drawn
  const covered = useActiveDocSelect((d) => d?.viewMode === "analysis");
  useEffect(() => {
    const project = useDocumentStore.getState().docs[useDocumentStore.getState().activeId]?.project;
    if (result && project) prepareResultFacts(result, isDynamicResult(project, result));
  }, [result]);
  useEffect(() => {
    if (!debugOn) return;
    setTab("aidebug");
    setCollapsed(false);
  }, [debugOn]);
  const tabs = debugOn ? [...TABS, DEBUG_TAB] : TABS;
  const shown = tabs.some((t) => t.id === tab) ? tab : "overview";
  const panel = useRef<HTMLElement>(null);
  const room = useColumnRoom(panel, hasDoc);
  const shownHeight = clampPanelHeight(height, room);
  const { dragging, onMouseDown: onDown } = useDragResize(
    () => shownHeight,
    (from, _dx, dy) => setHeight(clampPanelHeight(from - dy, room)),
  );
  if (!hasDoc) return null;

  return (
    <section
      ref={panel}
      data-results-panel=""
      aria-label="结果面板"
      // behind the results page: Tab passes its buttons by
      inert={covered}
      style={{
        position: "relative",
        flex: "none",
        height: collapsed ? undefined : shownHeight,
        borderTop: `1px solid ${theme.line}`,
        background: "#fff",
        display: "flex",
        flexDirection: "column",
        minHeight: 0,
      }}
    >
      {!collapsed ? (
        <div
          data-panel-resize=""
          title="拖动调整高度"
          onMouseDown={onDown}
          style={{
            position: "absolute",
            left: 0,
            right: 0,
            top: -3,
            height: 7,
            cursor: "ns-resize",
            zIndex: 5,
            background: dragging ? theme.accent : "transparent",
            opacity: dragging ? 0.5 : 1,
          }}
        />
      ) : null}
      <div
        role="tablist"
        style={{
          display: "flex",
          alignItems: "center",
          gap: 4,
          padding: "4px 10px",
          borderBottom: collapsed ? "none" : `1px solid ${theme.hairline}`,
          flex: "none",
        }}
      >
        {tabs.map((t) => (
          <button key={t.id} type="button" role="tab" aria-selected={shown === t.id} style={tabStyle(shown === t.id)} onClick={() => setTab(t.id)}>
            {t.label}
          </button>
        ))}
        <span style={{ flex: 1 }} />
        <CancelAnalysisButton />
        <button
          type="button"
          title={collapsed ? "展开" : "收起"}
          aria-label={collapsed ? "展开" : "收起"}
          onClick={() => setCollapsed((c) => !c)}
          style={{ ...tabStyle(false), color: theme.ink3 }}
        >
          {collapsed ? "▲" : "▼"}
        </button>
      </div>
      {collapsed ? null : shown === "aidebug" ? (
        <div style={{ flex: 1, minHeight: 0, contentVisibility: covered ? "hidden" : undefined }}>
          <AiDebugView />
        </div>
      ) : (
        // contained: its size comes from the panel, never from what it holds, so a change inside (a sort, an
        // edit of the event table) lays out and paints this box alone, not the canvas and the page around it
        <div style={{ flex: 1, minHeight: 0, overflow: "auto", padding: 12, contain: "strict", contentVisibility: covered ? "hidden" : undefined }}>
          <PanelContent tab={shown} />
        </div>
      )}
    </section>
  );
}
