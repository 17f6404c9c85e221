// The rows of a long result table drawn a step at a time: the first rows with
// the table, then the next ones in each following commit, so that a table of
// a few hundred cells does not lay out within one frame. While a table is
// still growing it tells the page (which marks itself busy until it is done).
import { createContext, useContext, useEffect } from "react";
import { useStagedCount } from "../useStagedCount";

/** Rows drawn per commit. */
export const ROW_STEP = 16;

/** Told +1 when a table starts growing and -1 when it has all its rows (or is gone). */
export const TableStaging = createContext<((change: number) => void) | null>(null);

/** How many of `count` rows to draw; starts again from the first step whenever `key` changes. */
export function useStagedRows(count: number, key: unknown): number {
  const steps = Math.ceil(count / ROW_STEP);
  const more = useStagedCount(Math.max(0, steps - 1), key);
  const shown = Math.min(count, (more + 1) * ROW_STEP);
  const report = useContext(TableStaging);
  const growing = shown < count;
  useEffect(() => {
    if (!growing || !report) return;
    report(1);
    return () => report(-1);
  }, [growing, report]);
  return shown;
}
