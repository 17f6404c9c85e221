// The drawing of every state of a small Markov chain and its transitions,
// with hover highlighting, and its legend.
import { useId, useState, type ReactElement } from "react";
import type { MarkovStateView, MarkovTransition } from "../../document/engineTypes";
import { MONO_FONT, theme } from "../../drawing/theme";
import { STATE_RADIUS, stateDiagramLayout, type DiagramArrow } from "./stateDiagramLayout";

type Highlight = { kind: "arrow"; key: number } | { kind: "state"; index: number } | null;

const FADE = "opacity .12s, stroke .12s, stroke-width .12s";

function isArrowLit(arrow: DiagramArrow, lit: Highlight): boolean {
  if (!lit) return false;
  if (lit.kind === "arrow") return lit.key === arrow.key;
  return arrow.transition.from === lit.index || arrow.transition.to === lit.index;
}

function isStateLit(index: number, lit: Highlight, arrows: readonly DiagramArrow[]): boolean {
  if (!lit) return false;
  if (lit.kind === "state") return lit.index === index;
  const arrow = arrows.find((a) => a.key === lit.key);
  return !!arrow && (arrow.transition.from === index || arrow.transition.to === index);
}

export function StateDiagram({ states, transitions }: { states: readonly MarkovStateView[]; transitions: readonly MarkovTransition[] }): ReactElement {
  const layout = stateDiagramLayout(states, transitions);
  const [lit, setLit] = useState<Highlight>(null);
  const markerBase = "kolve-state-arrow-" + useId().replace(/[^a-zA-Z0-9_-]/g, "");
  const marker = (accent: boolean) => markerBase + (accent ? "-lit" : "");
  return (
    <svg
      width={layout.width}
      height={layout.height}
      viewBox={`0 0 ${layout.width} ${layout.height}`}
      style={{ display: "block", fontFamily: MONO_FONT }}
      data-testid="state-diagram"
      onMouseLeave={() => setLit(null)}
    >
      <defs>
        {[false, true].map((accent) => (
          <marker key={String(accent)} id={marker(accent)} markerWidth={9} markerHeight={9} refX={8} refY={3} orient="auto" markerUnits="userSpaceOnUse">
            <path d="M0 .4 L7.4 3 L0 5.6 Z" fill={accent ? theme.accent : theme.edge} />
          </marker>
        ))}
      </defs>
      {layout.columns.map((c) => (
        <g key={c.level}>
          <text x={c.x} y={14} textAnchor="middle" fontSize={10.5} fill={theme.ink3} fontFamily="inherit">
            {c.head}
          </text>
          {c.dividerX !== null && <line x1={c.dividerX} x2={c.dividerX} y1={22} y2={layout.dividerBottom} stroke={theme.hairline} strokeWidth={1} />}
        </g>
      ))}
      {layout.arrows.map((a) => {
        const on = isArrowLit(a, lit);
        const faded = lit !== null && !on;
        return (
          <g key={a.key} style={{ opacity: faded ? 0.28 : 1, transition: FADE }} data-transition={`${a.transition.from}-${a.transition.to}`}>
            <line
              x1={a.x1}
              y1={a.y1}
              x2={a.x2}
              y2={a.y2}
              stroke={on ? theme.accent : theme.edge}
              strokeWidth={on ? 2.4 : 1.5}
              markerEnd={`url(#${marker(on)})`}
              style={{ transition: FADE }}
            />
            <line
              x1={a.x1}
              y1={a.y1}
              x2={a.x2}
              y2={a.y2}
              stroke="transparent"
              strokeWidth={14}
              style={{ cursor: "pointer" }}
              onMouseEnter={() => setLit({ kind: "arrow", key: a.key })}
              onMouseLeave={() => setLit(null)}
            />
            <text
              x={a.labelX}
              y={a.labelY}
              textAnchor="middle"
              fontSize={on ? 10.5 : 9.5}
              fontWeight={on ? 700 : 400}
              fill={theme.accent}
              stroke={theme.canvas}
              strokeWidth={3.5}
              paintOrder="stroke"
              fontFamily="inherit"
              pointerEvents="none"
            >
              {a.label}
            </text>
          </g>
        );
      })}
      {layout.states.map(({ state, x, y, setText }) => {
        const top = state.is_top_failed;
        const faded = lit !== null && !isStateLit(state.index, lit, layout.arrows);
        const ink = top ? theme.accent : theme.ink2;
        return (
          <g
            key={state.index}
            style={{ opacity: faded ? 0.42 : 1, transition: FADE }}
            data-state={state.index}
            data-initial-state={state.is_initial ? "" : undefined}
          >
            {state.is_absorbing && <circle cx={x} cy={y} r={23.5} fill="none" stroke={ink} strokeOpacity={top ? 0.55 : 0.35} strokeWidth={1.2} />}
            <circle cx={x} cy={y} r={STATE_RADIUS} fill={top ? theme.accentSoft : "#fff"} stroke={ink} strokeWidth={2} />
            <text x={x} y={y + 4} textAnchor="middle" fontSize={11} fill={ink} fontFamily="inherit">
              s{state.index}
            </text>
            {setText && (
              <text x={x} y={y + 35} textAnchor="middle" fontSize={9.5} fill={theme.ink2} fontFamily="inherit">
                {setText}
              </text>
            )}
            <circle
              cx={x}
              cy={y}
              r={23}
              fill="transparent"
              style={{ cursor: "pointer" }}
              onMouseEnter={() => setLit({ kind: "state", index: state.index })}
              onMouseLeave={() => setLit(null)}
            />
          </g>
        );
      })}
    </svg>
  );
}

function LegendCircle({ fill, rim, ring = false }: { fill: string; rim: string; ring?: boolean }): ReactElement {
  return (
    <svg width={18} height={18} viewBox="0 0 18 18" style={{ flex: "none" }}>
      {ring && <circle cx={9} cy={9} r={8.2} fill="none" stroke={rim} strokeOpacity={0.55} strokeWidth={1} />}
      <circle cx={9} cy={9} r={ring ? 5.6 : 6.5} fill={fill} stroke={rim} strokeWidth={1.6} />
    </svg>
  );
}

export function DiagramLegend(): ReactElement {
  const entry = { display: "inline-flex", alignItems: "center", gap: 5 } as const;
  return (
    <div style={{ display: "flex", flexWrap: "wrap", gap: "6px 16px", marginTop: 8, fontSize: 11.5, color: theme.ink2 }} data-testid="diagram-legend">
      <span style={entry}>
        <LegendCircle fill="#fff" rim={theme.ink2} />
        初态 / 顶未失效
      </span>
      <span style={entry}>
        <LegendCircle fill={theme.accentSoft} rim={theme.accent} />
        顶事件已失效
      </span>
      <span style={entry}>
        <LegendCircle fill={theme.accentSoft} rim={theme.accent} ring />
        吸收态（无出边）
      </span>
      <span style={entry}>
        <span style={{ fontFamily: MONO_FONT, color: theme.ink }}>{"{X₁,X₃}"}</span>
        圆下方 = 该状态已失效的事件集
      </span>
      <span style={entry}>线上标注 = 触发该转移的事件 · 失效率</span>
      <span style={entry}>悬停某条边或某个状态可高亮，理清交叉处的归属</span>
    </div>
  );
}
