// The rows of the cut- and path-set lists: pairing with probabilities,
// sorting, the dialog's filter, its visible window and its copy.
import { compareIds } from "../document/idFormat";

export interface SetRow {
  set: readonly string[];
  probability?: number;
}

export type SetSortKey = "order" | "prob";
export type SetSortDirection = "asc" | "desc";

const probOf = (r: SetRow) => r.probability ?? 0;

/** Sets with their probabilities: most probable first, or smallest first keeping the engine's order within a size. */
export function setRows(sets: readonly (readonly string[])[], probabilities?: readonly number[]): SetRow[] {
  const rows = sets.map((set, i) => (probabilities ? { set, probability: probabilities[i] } : { set }));
  return probabilities ? rows.sort((a, b) => probOf(b) - probOf(a)) : rows.sort((a, b) => a.set.length - b.set.length);
}

/** Rows holding an event whose id contains the query (trimmed, case ignored). */
export function filterSetRows(rows: readonly SetRow[], query: string): SetRow[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...rows];
  return rows.filter((r) => r.set.some((id) => id.toLowerCase().includes(q)));
}

export function sortSetRows(rows: readonly SetRow[], key: SetSortKey, direction: SetSortDirection): SetRow[] {
  const sign = direction === "asc" ? 1 : -1;
  const value = key === "prob" ? probOf : (r: SetRow) => r.set.length;
  return [...rows].sort((a, b) => sign * (value(a) - value(b)));
}

export const ROW_HEIGHT = 30;
export const VIEWPORT_HEIGHT = 460;
const OVERSCAN = 6;

/** The rows drawn for a scroll offset: the visible ones and six above and below. */
export function visibleRange(scrollTop: number, count: number): { start: number; end: number } {
  return {
    start: Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN),
    end: Math.min(count, Math.ceil((scrollTop + VIEWPORT_HEIGHT) / ROW_HEIGHT) + OVERSCAN),
  };
}

export function setRowsToTsv(rows: readonly SetRow[], hasProbabilities: boolean): string {
  const head = hasProbabilities ? ["#", "割集", "阶", "概率"] : ["#", "集合", "阶"];
  const lines = rows.map((r, i) => {
    const fields = [String(i + 1), [...r.set].sort(compareIds).join(","), String(r.set.length)];
    if (hasProbabilities) fields.push(r.probability === undefined ? "" : String(r.probability));
    return fields.join("\t");
  });
  return [head.join("\t"), ...lines].join("\n");
}
