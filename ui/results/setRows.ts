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

/** The first `n` rows of `setRows` without sorting them all (a list shows a dozen of 100,000). */
export function leadingSetRows(sets: readonly (readonly string[])[], probabilities: readonly number[] | undefined, n: number): SetRow[] {
  const before = probabilities
    ? (i: number, j: number) => (probabilities[i] ?? 0) > (probabilities[j] ?? 0)
    : (i: number, j: number) => sets[i].length < sets[j].length;
  const best: number[] = [];
  for (let i = 0; i < sets.length; i++) {
    if (best.length === n && !before(i, best[n - 1])) continue;
    let at = best.length;
    while (at > 0 && before(i, best[at - 1])) at--;
    best.splice(at, 0, i);
    if (best.length > n) best.pop();
  }
  return best.map((i) => (probabilities ? { set: sets[i], probability: probabilities[i] } : { set: sets[i] }));
}

/** The ids of each row lowercased and joined, for the search. */
export function searchKeys(rows: readonly SetRow[]): string[] {
  return rows.map((r) => r.set.join("\u0000").toLowerCase());
}

/** Rows holding an event whose id contains the query (trimmed, case ignored); the rows themselves for an empty query. */
export function filterSetRows(rows: readonly SetRow[], query: string, keys: readonly string[] = searchKeys(rows)): readonly SetRow[] {
  const q = query.trim().toLowerCase();
  if (!q) return rows;
  // a query holding the separator could match across two ids: check those per id
  if (q.includes("\u0000")) return rows.filter((r) => r.set.some((id) => id.toLowerCase().includes(q)));
  return rows.filter((_, i) => keys[i].includes(q));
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
