// The rows of the cut- and path-set lists: the leading rows, the dialog's
// visible window and its copy.
import { compareIds } from "../../document/idFormat";
import { formatNumber12 } from "../../document/probFormat";

export interface SetRow {
  set: readonly string[];
  probability?: number;
}

/**
 * The first `n` rows of the all-sets dialog's first order (most probable
 * first, or smallest first; ties in the engine's order) without sorting every
 * set: a list shows a dozen of 100,000.
 */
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

/** A row of one line of ids, and of two (a list with a set too long for one line). */
export const ONE_LINE_ROW_HEIGHT = 30;
export const TWO_LINE_ROW_HEIGHT = 48;
export const VIEWPORT_HEIGHT = 460;
const OVERSCAN = 6;

/** The rows drawn for a scroll offset: the visible ones and six above and below. */
export function visibleRange(scrollTop: number, count: number, rowHeight = ONE_LINE_ROW_HEIGHT): { start: number; end: number } {
  return {
    start: Math.max(0, Math.floor(scrollTop / rowHeight) - OVERSCAN),
    end: Math.min(count, Math.ceil((scrollTop + VIEWPORT_HEIGHT) / rowHeight) + OVERSCAN),
  };
}

export function setRowsToTsv(rows: readonly SetRow[], hasProbabilities: boolean): string {
  const head = hasProbabilities ? ["#", "割集", "阶", "概率"] : ["#", "集合", "阶"];
  const lines = rows.map((r, i) => {
    const fields = [String(i + 1), [...r.set].sort(compareIds).join(","), String(r.set.length)];
    if (hasProbabilities) fields.push(r.probability === undefined ? "" : formatNumber12(r.probability));
    return fields.join("\t");
  });
  return [head.join("\t"), ...lines].join("\n");
}
