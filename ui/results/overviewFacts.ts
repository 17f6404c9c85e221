// The facts the overview hero states: method, dominant cut set, critical event.
import { sortIds } from "../document/idFormat";
import type { TreeAnalysis } from "../document/engineTypes";
import { importanceRows } from "./resultHelpers";

export function methodBadge(result: TreeAnalysis, dynamic: boolean): string {
  if (result.quantitative?.top_probability_std_error != null) return "蒙特卡洛近似";
  return dynamic ? "动态树 · CTMC 精确" : "静态树 · BDD 精确";
}

export interface DominantCutSet {
  ids: string[];
  /** Its share of the sum of all cut sets' probabilities (not of the top probability). */
  share: number;
  /** How many other cut sets are exactly as probable (12 significant digits). */
  ties: number;
}

/** Twelve significant digits: values one rounding step apart are equal. */
const settled = (x: number) => Number(x.toPrecision(12));

/** The most probable cut set (first on ties), its share of all cut-set probabilities and how many tie with it. */
export function dominantCutSet(result: TreeAnalysis, dynamic: boolean): DominantCutSet | null {
  const q = result.quantitative;
  if (dynamic || !q || result.min_cut_sets.length === 0) return null;
  let best = 0;
  let total = 0;
  result.min_cut_sets.forEach((_, i) => {
    const p = q.cut_set_probability[i] ?? 0;
    total += p;
    if (p > (q.cut_set_probability[best] ?? 0)) best = i;
  });
  const p = q.cut_set_probability[best] ?? 0;
  const top = settled(p);
  let ties = 0;
  result.min_cut_sets.forEach((_, i) => {
    if (i !== best && settled(q.cut_set_probability[i] ?? 0) === top) ties += 1;
  });
  return { ids: sortIds(result.min_cut_sets[best]), share: total > 0 ? p / total : 0, ties };
}

export interface CriticalEvent {
  event: string;
  value: number;
  /** Every event with exactly that value, in id order (the event itself first among them). */
  tied: string[];
}

/** The event with the largest Fussell–Vesely value (first on ties) and all that tie with it; its value may be 0 when every value is. */
export function criticalEvent(result: TreeAnalysis): CriticalEvent | null {
  let best: { event: string; value: number } | null = null;
  const rows = importanceRows(result).filter((r) => r.fussellVesely !== undefined);
  for (const r of rows) if (!best || r.fussellVesely! > best.value) best = { event: r.event, value: r.fussellVesely! };
  if (!best) return null;
  const top = settled(best.value);
  const tied = sortIds(rows.filter((r) => settled(r.fussellVesely!) === top).map((r) => r.event));
  return { ...best, tied };
}

/** A share as a percent a reader can trust: whole above 10 %, else 2 significant digits; "< 0.01%" for a tiny one and "0%" only for none. */
export function sharePercent(share: number): string {
  if (!(share > 0)) return "0%";
  const percent = share * 100;
  if (percent >= 10) return Math.round(percent) + "%";
  if (percent < 0.01) return "< 0.01%";
  return String(Number(percent.toPrecision(2))) + "%";
}
