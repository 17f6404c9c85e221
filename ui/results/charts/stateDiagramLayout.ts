// Geometry of the state-transition drawings, apart from their SVG: the state
// diagram (one circle per state, columns by number of failed events) and the
// level overview (one circle per level).
import { subscriptId } from "../../document/idFormat";
import type { MarkovLevel, MarkovStateView, MarkovTransition } from "../../document/engineTypes";
import { formatRate } from "./formatRate";

export const DIAGRAM_STATE_LIMIT = 64;
const COLUMN_PITCH = 132;
const ROW_PITCH = 78;
export const STATE_RADIUS = 19;
const MARGIN = 53;
const ARROW_START = 19;
const ARROW_END = 23;
const LABEL_OFFSET = 11;

type ProcessDrawing = "diagram" | "overview";

/** Chains of at most 64 states are drawn state by state, larger ones by level. */
export function processDrawing(totalStates: number): ProcessDrawing {
  return totalStates <= DIAGRAM_STATE_LIMIT ? "diagram" : "overview";
}

interface DiagramColumn {
  level: number;
  x: number;
  head: string;
  /** x of the divider to the previous column (levels above 0). */
  dividerX: number | null;
}

interface DiagramState {
  state: MarkovStateView;
  x: number;
  y: number;
  /** The failed set under the circle; "" for the empty set. */
  setText: string;
}

export interface DiagramArrow {
  /** Position in the transition list. */
  key: number;
  transition: MarkovTransition;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  labelX: number;
  labelY: number;
  label: string;
}

interface DiagramLayout {
  width: number;
  height: number;
  /** Bottom of the dividers: 2 px below the content. */
  dividerBottom: number;
  columns: DiagramColumn[];
  states: DiagramState[];
  arrows: DiagramArrow[];
}

function failedSetText(ids: readonly string[]): string {
  if (ids.length === 0) return "";
  return "{" + ids.slice(0, 3).map(subscriptId).join(",") + (ids.length > 3 ? ",…" : "") + "}";
}

export function stateDiagramLayout(states: readonly MarkovStateView[], transitions: readonly MarkovTransition[]): DiagramLayout {
  const byLevel = new Map<number, MarkovStateView[]>();
  for (const s of states) {
    const level = s.failed_events.length;
    const list = byLevel.get(level);
    if (list) list.push(s);
    else byLevel.set(level, [s]);
  }
  const levels = [...byLevel.keys()].sort((a, b) => a - b);
  const highest = levels.length > 0 ? levels[levels.length - 1] : 0;
  const c = Math.max(1, ...[...byLevel.values()].map((l) => l.length));
  const u = (c - 1) * ROW_PITCH;
  const middle = MARGIN + u / 2;
  const contentBottom = middle + u / 2 + 41;
  const columnX = (level: number) => MARGIN + COLUMN_PITCH * level;

  const placed: DiagramState[] = [];
  const position = new Map<number, DiagramState>();
  for (const level of levels) {
    const list = byLevel.get(level)!;
    list.forEach((state, r) => {
      const entry = {
        state,
        x: columnX(level),
        y: middle + ROW_PITCH * r - (ROW_PITCH * (list.length - 1)) / 2,
        setText: failedSetText(state.failed_events),
      };
      placed.push(entry);
      position.set(state.index, entry);
    });
  }

  const arrows: DiagramArrow[] = [];
  transitions.forEach((transition, key) => {
    const a = position.get(transition.from);
    const b = position.get(transition.to);
    if (!a || !b) return;
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const length = Math.hypot(dx, dy) || 1;
    const ux = dx / length;
    const uy = dy / length;
    const x1 = a.x + ux * ARROW_START;
    const y1 = a.y + uy * ARROW_START;
    const x2 = b.x - ux * ARROW_END;
    const y2 = b.y - uy * ARROW_END;
    // left of the direction of travel: (uy, -ux) in y-down coordinates
    arrows.push({
      key,
      transition,
      x1,
      y1,
      x2,
      y2,
      labelX: (x1 + x2) / 2 + uy * LABEL_OFFSET,
      labelY: (y1 + y2) / 2 - ux * LABEL_OFFSET + 3,
      label: subscriptId(transition.event) + "·" + formatRate(transition.rate),
    });
  });

  return {
    width: 68 + COLUMN_PITCH * highest + 38,
    height: contentBottom + 14,
    dividerBottom: contentBottom + 2,
    columns: levels.map((level) => ({
      level,
      x: columnX(level),
      head: level === 0 ? "初态" : "失效 " + level + " 个",
      dividerX: level > 0 ? columnX(level) - COLUMN_PITCH / 2 : null,
    })),
    states: placed,
    arrows,
  };
}

interface OverviewLevel {
  level: MarkovLevel;
  x: number;
  y: number;
  radius: number;
  /** Rim width: heavier for a level without outgoing transitions. */
  rim: number;
  captionY: number;
  caption: string;
}

interface OverviewArrow {
  x1: number;
  x2: number;
  y: number;
  width: number;
}

interface LevelOverviewLayout {
  width: number;
  height: number;
  caption: string;
  levels: OverviewLevel[];
  arrows: OverviewArrow[];
}

/** Room for the tallest level: its circle (radius 32 at y 96) and its caption 16 px below, with the descenders. */
const OVERVIEW_HEIGHT = 160;

export function levelOverviewLayout(levels: readonly MarkovLevel[], totalStates: number): LevelOverviewLayout {
  const largestStates = Math.max(1, ...levels.map((l) => l.states));
  const largestOut = Math.max(1, ...levels.map((l) => l.out_transitions));
  const placed = levels.map((level, i) => {
    const radius = 15 + 17 * Math.sqrt(level.states / largestStates);
    return {
      level,
      x: 70 + 96 * i,
      y: 96,
      radius,
      rim: level.out_transitions === 0 ? 2.6 : 1.8,
      // under the circle (at most 32 px), inside the drawing's height
      captionY: 96 + Math.max(26, radius) + 16,
      caption: level.failed_count === 0 ? "初态" : "失效 " + level.failed_count,
    };
  });
  const arrows: OverviewArrow[] = [];
  for (let i = 0; i + 1 < placed.length; i++) {
    const a = placed[i];
    const b = placed[i + 1];
    const x1 = a.x + a.radius + 2;
    const x2 = b.x - b.radius - 6;
    if (x2 > x1) arrows.push({ x1, x2, y: 96, width: 3 + 13 * (a.level.out_transitions / largestOut) });
  }
  return {
    width: Math.max(140, 80 + 96 * (levels.length - 1) + 60),
    height: OVERVIEW_HEIGHT,
    caption: "按「已失效事件数」聚合 · " + totalStates + " 个状态 → " + levels.length + " 层",
    levels: placed,
    arrows,
  };
}
