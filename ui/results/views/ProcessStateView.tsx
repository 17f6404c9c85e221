// The section "状态转移": how the engine solved a dynamic tree — the states
// of its Markov chain, the transitions, and a drawing of them.
import { useLayoutEffect, useRef, type CSSProperties, type ReactElement, type ReactNode } from "react";
import { analysisCacheKey } from "../../document/analysisRequest";
import type { MarkovStateView, MarkovTransition, ProcessView } from "../../document/engineTypes";
import { theme } from "../../drawing/theme";
import { useActiveDoc } from "../../shell/useActiveDoc";
import { EventSetLabel } from "../resultLabels";
import { DiagramLegend, StateDiagram } from "../charts/StateDiagram";
import { LevelOverview } from "../charts/LevelOverview";
import { DIAGRAM_STATE_LIMIT, processDrawing } from "../charts/stateDiagramLayout";
import { bodyCell, headCell, numberCell } from "../tables/tableStyles";
import { FoldedTable } from "../tables/FoldedTable";
import { compareIds } from "../../document/analysisClient";
import "../tables/windowedTable.css";

type DynamicView = Extract<ProcessView, { kind: "dynamic" }>;

const BADGES: { test: (s: MarkovStateView) => boolean; text: string; background: string; color: string }[] = [
  { test: (s) => s.is_initial, text: "初态", background: "#EAF3FF", color: "#2A6FB0" },
  { test: (s) => s.is_top_failed, text: "吸收·顶失效", background: theme.accentSoft, color: theme.accent },
  { test: (s) => s.is_absorbing, text: "吸收", background: theme.well, color: theme.ink2 },
];

const STATE_HEAD = ["#", "已失效事件", "标记"];
const TRANSITION_HEAD = ["从→到", "触发事件", "速率"];
const stateTexts = (s: MarkovStateView) => [
  String(s.index),
  s.failed_events.length === 0 ? "—" : [...s.failed_events].sort(compareIds).join(" · "),
  BADGES.find((b) => b.test(s))?.text ?? "",
];
const transitionTexts = (t: MarkovTransition) => [t.from + " → " + t.to, t.event, t.rate.toExponential(2)];

function StateBadge({ state }: { state: MarkovStateView }): ReactElement | null {
  const badge = BADGES.find((b) => b.test(state));
  if (!badge) return null;
  return <span style={{ fontSize: 11, padding: "1px 7px", borderRadius: 9, background: badge.background, color: badge.color }}>{badge.text}</span>;
}

/**
 * The diagram's scrolling box, opened with the initial state in view: a
 * large chain centres its single initial state far down the first column.
 */
function InitialStateInView({ children }: { children: ReactNode }): ReactElement {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = box.current;
    const initial = el?.querySelector("[data-initial-state]");
    if (!el || !initial) return;
    const boxRect = el.getBoundingClientRect();
    const stateRect = initial.getBoundingClientRect();
    el.scrollTop += stateRect.top + stateRect.height / 2 - (boxRect.top + boxRect.height / 2);
    el.scrollLeft = 0;
  }, []);
  return (
    <div
      ref={box}
      data-testid="state-diagram-box"
      style={{ border: `1px solid ${theme.line}`, borderRadius: 8, maxHeight: 440, overflow: "auto", background: theme.canvas }}
    >
      {children}
    </div>
  );
}

const notice: CSSProperties = { fontSize: 12.5, color: theme.ink2, marginBottom: 8 };

function DynamicProcess({ view }: { view: DynamicView }): ReactElement {
  const listed = view.states.length;
  return (
    <div>
      {processDrawing(view.total_states) === "diagram" ? (
        <>
          {view.truncated && (
            <div style={notice}>
              状态数 {view.total_states}，表格仅收录前 {listed} 个。
            </div>
          )}
          <InitialStateInView>
            <StateDiagram states={view.states} transitions={view.transitions} />
          </InitialStateInView>
          <DiagramLegend />
        </>
      ) : (
        <>
          <div style={notice}>
            状态数 {view.total_states} 超图示上限 {DIAGRAM_STATE_LIMIT}，逐态图会密到读不出，
            {view.levels.length > 0 ? "改用下方分层概览" : "仅显示下方表格"}
            {view.truncated && "（表格仅收录前 " + listed + " 个状态）"}。
          </div>
          {view.levels.length > 0 && (
            <>
              <div style={{ overflowX: "auto", border: `1px solid ${theme.line}`, borderRadius: 8, background: theme.canvas }}>
                <LevelOverview levels={view.levels} totalStates={view.total_states} />
              </div>
              <div style={{ display: "flex", gap: 14, fontSize: 11.5, color: theme.ink2, marginTop: 6 }}>
                <span>圆面积 ∝ 该层状态数</span>
                <span>边粗细 ∝ 该层出边条数</span>
                <span style={{ color: theme.accent }}>玫红 = 该层含顶失效状态</span>
              </div>
            </>
          )}
        </>
      )}
      <FoldedTable<MarkovStateView>
        caption={"状态（" + view.total_states + "）"}
        rows={view.states}
        headTexts={STATE_HEAD}
        texts={stateTexts}
        head={
          <tr>
            <th style={{ ...headCell, width: 48 }}>#</th>
            <th style={headCell}>已失效事件</th>
            <th style={headCell}>标记</th>
          </tr>
        }
        row={(s) => (
          <tr key={s.index}>
            <td style={{ ...bodyCell, color: theme.ink3 }}>{s.index}</td>
            <td style={bodyCell}>{s.failed_events.length === 0 ? "—" : <EventSetLabel ids={s.failed_events} />}</td>
            <td style={bodyCell}>
              <StateBadge state={s} />
            </td>
          </tr>
        )}
      />
      <FoldedTable<MarkovTransition>
        caption={"转移（" + view.transitions.length + "）"}
        rows={view.transitions}
        headTexts={TRANSITION_HEAD}
        texts={transitionTexts}
        head={
          <tr>
            <th style={headCell}>从→到</th>
            <th style={headCell}>触发事件</th>
            <th style={{ ...headCell, textAlign: "right" }}>速率</th>
          </tr>
        }
        row={(t, i) => (
          <tr key={i}>
            <td style={bodyCell}>
              {t.from} → {t.to}
            </td>
            <td style={bodyCell}>{t.event}</td>
            <td style={numberCell}>{t.rate.toExponential(2)}</td>
          </tr>
        )}
      />
    </div>
  );
}

export function ProcessStateView(): ReactElement | null {
  const doc = useActiveDoc();
  if (!doc) return null;
  if (doc.processError) return <div style={{ color: theme.warn, fontSize: 12.5 }}>{doc.processError.join("；")}</div>;
  const view = doc.process;
  if (!view || doc.processKey !== analysisCacheKey(doc.project)) return <div style={notice}>计算中…</div>;
  if (view.kind === "not_available") return <div style={notice}>{view.reason}</div>;
  if (view.kind === "static") return <div style={notice}>静态树无 CTMC 状态过程</div>;
  return <DynamicProcess view={view} />;
}
