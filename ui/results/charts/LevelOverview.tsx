// The overview of a large Markov chain: one circle per number of failed
// events, sized by its states, with arrows as wide as its outgoing transitions.
import type { ReactElement } from "react";
import type { MarkovLevel } from "../../document/engineTypes";
import { MONO_FONT, theme } from "../../drawing/theme";
import { levelOverviewLayout } from "./stateDiagramLayout";

export function LevelOverview({ levels, totalStates }: { levels: readonly MarkovLevel[]; totalStates: number }): ReactElement {
  const layout = levelOverviewLayout(levels, totalStates);
  return (
    <svg width={layout.width} height={layout.height} viewBox={`0 0 ${layout.width} ${layout.height}`} style={{ display: "block" }} data-testid="level-overview">
      <text x={40} y={16} fontSize={11} fill={theme.ink2}>
        {layout.caption}
      </text>
      {layout.arrows.map((a, i) => (
        <line key={i} x1={a.x1} x2={a.x2} y1={a.y} y2={a.y} stroke={theme.edge} strokeOpacity={0.45} strokeWidth={a.width} strokeLinecap="round" />
      ))}
      {layout.levels.map(({ level, x, y, radius, rim, captionY, caption }) => {
        const top = level.top_failed_states > 0;
        return (
          <g key={level.failed_count} data-level={level.failed_count}>
            <circle cx={x} cy={y} r={radius} fill={top ? theme.accentSoft : theme.well} stroke={top ? theme.accent : theme.ink2} strokeWidth={rim} />
            <text x={x} y={y + 4} textAnchor="middle" fontSize={12} fontWeight={700} fill={top ? theme.accent : theme.ink} fontFamily={MONO_FONT}>
              {level.states}
            </text>
            <text x={x} y={captionY} textAnchor="middle" fontSize={10.5} fill={theme.ink2}>
              {caption}
            </text>
            {top && (
              <text x={x} y={y - radius - 7} textAnchor="middle" fontSize={10} fill={theme.accent}>
                顶失效 {level.top_failed_states}
              </text>
            )}
          </g>
        );
      })}
    </svg>
  );
}
