// The strip at the bottom of the workspace: AI state, mode, node counts,
// display mode, the selected node and the last analysis in brief.
import { Fragment, type ReactNode } from "react";
import { setCountSummary, topProbabilityText } from "../results/resultHelpers";
import { isGateNode, nodeOf, nodesInOrder, type Project } from "../document/treeModel";
import { useShallow } from "zustand/react/shallow";
import { useDocumentStore } from "../document/documentStore";
import { useActiveDocId } from "./useActiveDoc";
import { useChatActivity } from "../document/chatLink";
import { aiStatusOf, useAiReadiness } from "./aiStatus";
import { useUiStore } from "./uiStore";
import { MONO_FONT, theme } from "../drawing/theme";

const STATUS_KIND_NAMES: Readonly<Record<string, string>> = {
  top: "顶事件",
  intermediate: "中间事件",
  basic: "基本事件",
  undeveloped: "未展开事件",
  conditional: "条件事件",
  house: "屋形事件",
};

function kindNameOf(kind: string): string {
  return Object.prototype.hasOwnProperty.call(STATUS_KIND_NAMES, kind) ? STATUS_KIND_NAMES[kind] : kind;
}

type NodeCounts = { nodes: number; gates: number; events: number };
const countsByNodes = new WeakMap<Project["tree"]["nodes"], NodeCounts>();

/** Nodes, gates and events of the project (counted once per version of its nodes). */
function nodeCounts(project: Project): NodeCounts {
  const known = countsByNodes.get(project.tree.nodes);
  if (known) return known;
  const all = nodesInOrder(project.tree);
  const gates = all.filter((n) => isGateNode(n)).length;
  const counts = { nodes: all.length, gates, events: all.length - gates };
  countsByNodes.set(project.tree.nodes, counts);
  return counts;
}

const mono = { fontFamily: MONO_FONT } as const;

function Dot({ color, breathe = false }: { color: string; breathe?: boolean }) {
  return (
    <span
      className={breathe ? "kolve-breathe" : undefined}
      style={{ width: 8, height: 8, borderRadius: "50%", background: color, display: "inline-block", flex: "none" }}
    />
  );
}

function Separator() {
  return <span aria-hidden="true" style={{ width: 1, height: 13, background: theme.line, flex: "none" }} />;
}

function AiItem() {
  const docId = useActiveDocId();
  const streaming = useChatActivity((s) => s.streaming[docId] === true);
  const ready = useAiReadiness((s) => s.ready);
  const providerName = useAiReadiness((s) => s.providerName);
  const status = aiStatusOf(streaming, ready);
  if (status === "streaming") {
    return (
      <span style={{ display: "inline-flex", alignItems: "center", gap: 6 }}>
        <Dot color={theme.accent} breathe />
        AI 运行中…
      </span>
    );
  }
  if (status === "ready") {
    return (
      <span style={{ display: "inline-flex", alignItems: "center", gap: 6 }}>
        <Dot color={theme.ok} />
        AI 就绪 <span style={{ color: theme.ink3 }}>{"· " + providerName}</span>
      </span>
    );
  }
  return (
    <button
      type="button"
      aria-label="AI 未配置，点击打开设置"
      onClick={() => {
        const ui = useUiStore.getState();
        ui.setAiCollapsed(false);
        ui.setAiSettingsOpen(true);
      }}
      style={{
        display: "inline-flex",
        alignItems: "center",
        gap: 6,
        border: "none",
        background: "transparent",
        padding: 0,
        font: "inherit",
        color: "inherit",
        cursor: "pointer",
      }}
    >
      <Dot color={theme.ink3} />
      <span
        style={{
          textDecorationLine: "underline",
          textDecorationStyle: "dotted",
          textDecorationColor: "#B7C0CE",
          textUnderlineOffset: 2,
        }}
      >
        AI 未配置
      </span>
    </button>
  );
}

/** What the status bar shows of the active document: it draws again only when one of these changes. */
function useStatusView() {
  return useDocumentStore(
    useShallow((s) => {
      const doc = s.docs[s.activeId];
      if (!doc) return null;
      const { nodes, gates, events } = nodeCounts(doc.project);
      const selectedId = doc.selectedPath?.[doc.selectedPath.length - 1];
      return {
        nodes,
        gates,
        events,
        selected: nodeOf(doc.project, selectedId),
        displayMode: doc.displayMode,
        result: doc.result,
        project: doc.result ? doc.project : null,
      };
    }),
  );
}

export function StatusBar() {
  const doc = useStatusView();
  const docId = useActiveDocId();
  const proposing = useAiReadiness((s) => s.proposing[docId] === true);
  if (!doc) return null;
  const { nodes, gates, events, selected } = doc;
  const top = doc.result && doc.project ? topProbabilityText(doc.result, doc.project) : null;
  const sets = doc.result && doc.project ? setCountSummary(doc.project, doc.result) : null;

  const items: ReactNode[] = [
    <AiItem key="ai" />,
    proposing ? (
      <span key="mode" style={{ color: theme.accent, fontWeight: 600, display: "inline-flex", alignItems: "center", gap: 6 }}>
        <Dot color={theme.accent} breathe />
        沉浸模式
      </span>
    ) : (
      <span key="mode" style={{ color: theme.ink3 }}>
        普通模式
      </span>
    ),
    <span key="count">
      <span style={{ color: theme.ink3 }}>节点</span> <b style={mono}>{nodes}</b>{" "}
      <span style={{ ...mono, color: theme.ink3 }}>{"· 门" + gates + "·事件" + events}</span>
    </span>,
    <span key="display" style={{ color: theme.ink3 }}>
      {"显示：" + (doc.displayMode === "transfer" ? "转移" : "完整")}
    </span>,
  ];
  if (selected) {
    items.push(
      <span key="sel" style={{ color: theme.accent, minWidth: 0, display: "inline-flex", gap: 4, overflow: "hidden", whiteSpace: "nowrap" }}>
        选中：<span style={{ display: "inline-block", overflow: "hidden", textOverflow: "ellipsis", maxWidth: 220 }}>{selected.label}</span>
        <span style={mono}>{"(" + selected.id + ")"}</span>
        <span style={{ color: theme.ink3 }}>{"· " + kindNameOf(selected.kind)}</span>
      </span>,
    );
  }

  return (
    <div
      role="status"
      aria-label="状态栏"
      style={{
        height: 26,
        flex: "none",
        display: "flex",
        alignItems: "center",
        gap: 14,
        padding: "0 12px",
        fontSize: 12,
        color: theme.ink2,
        background: theme.panel,
        borderTop: `1px solid ${theme.line}`,
        whiteSpace: "nowrap",
      }}
    >
      {items.map((item, i) => (
        <Fragment key={i}>
          {i > 0 && <Separator />}
          {item}
        </Fragment>
      ))}
      <span style={{ flex: 1 }} />
      {sets && (
        <>
          {top !== null && (
            <>
              <span>
                顶事件概率 <b style={{ ...mono, color: theme.accent }}>{top}</b>
              </span>
              <Separator />
            </>
          )}
          <span title={sets.title} data-status-sets="">
            {sets.label} <b style={{ ...mono, color: theme.ink2 }}>{sets.value}</b>
          </span>
        </>
      )}
    </div>
  );
}
