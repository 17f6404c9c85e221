// Readings of a tree analysis shared by the workbook and the report.
import type { TreeAnalysis } from "../document/analysisClient";

export interface ImportanceRow {
  event: string;
  structural?: number;
  birnbaum?: number;
  fussellVesely?: number;
  raw?: number;
  rrw?: number;
}

/** One row per event, in the order events are first met in the importance lists. */
export function importanceRows(result: TreeAnalysis): ImportanceRow[] {
  const rows = new Map<string, ImportanceRow>();
  const read = (list: readonly { event: string; value: number }[] | undefined, key: keyof Omit<ImportanceRow, "event">) => {
    for (const { event, value } of list ?? []) {
      let row = rows.get(event);
      if (!row) rows.set(event, (row = { event }));
      row[key] = value;
    }
  };
  read(result.structural_importance, "structural");
  const q = result.quantitative;
  if (q) {
    read(q.birnbaum, "birnbaum");
    read(q.fussell_vesely, "fussellVesely");
    read(q.raw, "raw");
    read(q.rrw, "rrw");
  }
  return [...rows.values()];
}

/** How many sets there are of each size, smallest size first. */
export function cutSetOrderCounts(sets: readonly (readonly string[])[]): { order: number; count: number }[] {
  const counts = new Map<number, number>();
  for (const s of sets) counts.set(s.length, (counts.get(s.length) ?? 0) + 1);
  return [...counts.entries()].sort((a, b) => a[0] - b[0]).map(([order, count]) => ({ order, count }));
}
