// The passes over every cut set that the results page states up front (the
// dominant set, the critical event, the count of each order, the leading
// rows of a list), kept with the sets they were made from. With 100,000 sets
// each pass takes several milliseconds, more when its code runs for the first
// time, so they are made once per result, in idle tasks soon after the result
// arrives, and the page finds them ready when it opens. They give way to an
// export built meanwhile (it computes afresh, so its result comes with one):
// a pass then waits until the export is done, not to hold its frames.
import type { TreeAnalysis } from "../document/engineTypes";
import { criticalEvent, dominantCutSet, type CriticalEvent, type DominantCutSet } from "./overviewFacts";
import { cutSetOrderCounts, type OrderCount } from "./resultHelpers";
import { leadingSetRows, type SetRow } from "./tables/setRows";
import { workingNow } from "../shell/foregroundWork";

const kept = new WeakMap<object, Map<string, unknown>>();

/** `make()` once per `owner` and `key`; later calls return what it made. */
function keptFor<T>(owner: object, key: string, make: () => T): T {
  let entries = kept.get(owner);
  if (!entries) {
    entries = new Map();
    kept.set(owner, entries);
  }
  if (entries.has(key)) return entries.get(key) as T;
  const value = make();
  entries.set(key, value);
  return value;
}

export function keptDominantCutSet(result: TreeAnalysis, dynamic: boolean): DominantCutSet | null {
  return keptFor(result, "dominant:" + dynamic, () => dominantCutSet(result, dynamic));
}

export function keptCriticalEvent(result: TreeAnalysis): CriticalEvent | null {
  return keptFor(result, "critical", () => criticalEvent(result));
}

export function keptOrderCounts(sets: readonly (readonly string[])[]): OrderCount[] {
  return keptFor(sets, "orders", () => cutSetOrderCounts(sets));
}

/** The leading rows of a list: kept with its sets, for the probabilities they were ordered by. */
export function keptLeadingRows(sets: readonly (readonly string[])[], probabilities: readonly number[] | undefined, n: number): SetRow[] {
  const made = keptFor(sets, "leading:" + n + ":" + (probabilities ? "p" : ""), () => ({ probabilities, rows: leadingSetRows(sets, probabilities, n) }));
  if (made.probabilities === probabilities) return made.rows;
  return leadingSetRows(sets, probabilities, n);
}

/** Sizes below which a pass is too short to be worth a task of its own. */
const WORTH_AHEAD = 2000;
const LIST_ROWS = 12;
/** How often a queued pass looks again whether the foreground work is done. */
const RETRY_MS = 200;

let queued: (() => void)[] = [];
let timer: ReturnType<typeof setTimeout> | null = null;

function runNext(): void {
  timer = null;
  if (queued.length === 0) return;
  if (workingNow()) {
    timer = setTimeout(runNext, RETRY_MS);
    return;
  }
  const piece = queued.shift();
  if (!piece) return;
  piece();
  if (queued.length > 0) timer = setTimeout(runNext, 0);
}

/**
 * Makes what the results page will show for `result` ahead, one pass per
 * task, starting after `delayMs`; a later result replaces what is still
 * queued for an earlier one.
 */
export function prepareResultFacts(result: TreeAnalysis, dynamic: boolean, delayMs = 50): void {
  if (result.min_cut_sets.length + result.min_path_sets.length < WORTH_AHEAD) return;
  const probabilities = result.quantitative?.cut_set_probability;
  queued = [
    () => keptDominantCutSet(result, dynamic),
    () => keptCriticalEvent(result),
    () => keptOrderCounts(result.min_cut_sets),
    () => keptLeadingRows(result.min_cut_sets, probabilities, LIST_ROWS),
    () => keptOrderCounts(result.min_path_sets),
    () => keptLeadingRows(result.min_path_sets, undefined, LIST_ROWS),
  ];
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(runNext, delayMs);
}
