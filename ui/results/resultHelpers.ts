// Pure readings of an analysis result shared by the result views: constant
// tops, cut-set orders, the merged importance table, the Monte Carlo texts and
// the display of small values.
import type { CutSequenceLimit, ImportanceEntry, MonteCarloReason, TreeAnalysis } from "../document/engineTypes";
import { compareIds } from "../document/idFormat";
import { formatProb, superscript } from "../document/probFormat";
import { hasDynamicGates } from "../document/treeClassify";
import type { Project } from "../document/projectModel";
import { packedOriginOf } from "../document/packedAnalysis";

export type ConstantResult = "const_false" | "const_true" | null;

export interface OrderCount {
  order: number;
  count: number;
}

/**
 * "const_false" without cut sets, "const_true" when one cut set is empty, else
 * null. `orders`: the sets' order counts when the caller has them (no walk
 * over the sets then).
 */
export function constantResult(result: Pick<TreeAnalysis, "min_cut_sets">, orders?: readonly OrderCount[]): ConstantResult {
  if (result.min_cut_sets.length === 0) return "const_false";
  const empty = orders ? orders.some((o) => o.order === 0) : result.min_cut_sets.some((set) => set.length === 0);
  return empty ? "const_true" : null;
}

/** How many sets there are of each size that occurs, smallest size first. */
export function cutSetOrderCounts(sets: readonly (readonly string[])[]): OrderCount[] {
  // a list read from a packed answer counts from its positions (a large one's arrays are not walked)
  const origin = packedOriginOf(sets);
  if (origin && origin.count === sets.length) return origin.sizeCounts().map(({ size, count }) => ({ order: size, count }));
  const counts = new Map<number, number>();
  for (const set of sets) counts.set(set.length, (counts.get(set.length) ?? 0) + 1);
  return [...counts.entries()].sort((a, b) => a[0] - b[0]).map(([order, count]) => ({ order, count }));
}

export interface ImportanceRow {
  event: string;
  structural?: number;
  birnbaum?: number;
  fussellVesely?: number;
  raw?: number;
  rrw?: number;
}

export type ImportanceMeasure = "structural" | "birnbaum" | "fussellVesely" | "raw" | "rrw";
export type ImportanceSortKey = "event" | ImportanceMeasure;
export type SortDirection = "asc" | "desc";

/** One row per event, in the order the events are first met across the measures. */
export function importanceRows(result: TreeAnalysis): ImportanceRow[] {
  const rows = new Map<string, ImportanceRow>();
  const take = (measure: ImportanceMeasure, list: readonly ImportanceEntry[] | null | undefined) => {
    for (const { event, value } of list ?? []) {
      let row = rows.get(event);
      if (!row) {
        row = { event };
        rows.set(event, row);
      }
      row[measure] = value;
    }
  };
  take("structural", result.structural_importance);
  const q = result.quantitative;
  if (q) {
    take("birnbaum", q.birnbaum);
    take("fussellVesely", q.fussell_vesely);
    take("raw", q.raw);
    take("rrw", q.rrw);
  }
  return [...rows.values()];
}

/** A stable sort; an absent value counts as minus infinity, two absent values are equal. */
export function sortImportanceRows(rows: readonly ImportanceRow[], key: ImportanceSortKey, direction: string): ImportanceRow[] {
  const sign = direction === "asc" ? 1 : -1;
  const compare =
    key === "event"
      ? (a: ImportanceRow, b: ImportanceRow) => compareIds(a.event, b.event)
      : (a: ImportanceRow, b: ImportanceRow) => {
          const x = a[key];
          const y = b[key];
          if (x === undefined && y === undefined) return 0;
          if (x === undefined) return -1;
          if (y === undefined) return 1;
          return x < y ? -1 : x > y ? 1 : 0;
        };
  return [...rows].sort((a, b) => sign * compare(a, b));
}

// ---------------------------------------------------------------------------
// Dynamic and Monte Carlo results

export const DEFAULT_MC_TRIALS = 200000;
export const MAX_MC_TRIALS = 4294967295;

/** A Monte Carlo estimate (of a dynamic or a static tree). */
export function isMonteCarloResult(result: TreeAnalysis | null | undefined): boolean {
  const se = result?.quantitative?.top_probability_std_error;
  return typeof se === "number";
}

/** Views take the dynamic overview for a dynamic tree and for any Monte Carlo estimate. */
export function isDynamicResult(project: Project, result: TreeAnalysis | null | undefined): boolean {
  return hasDynamicGates(project) || isMonteCarloResult(result) || (!!result && project.solveMethod === "monte_carlo");
}

/** The trial count the engine used: the project's, or the engine's default. */
export function mcTrialsOf(project: Project): number {
  return project.mcTrials ?? DEFAULT_MC_TRIALS;
}

/** The trial count the field commits: a whole number in 1..4294967295, or undefined for none. */
export function clampMcTrials(value: number | null | undefined): number | undefined {
  if (typeof value !== "number" || !Number.isFinite(value)) return undefined;
  return Math.min(MAX_MC_TRIALS, Math.max(1, Math.round(value)));
}

/**
 * Seconds of one trial over a tree of n nodes: a + b·n², fitted to the
 * engine's sampling of wide trees of 16 to 2,000 nodes (one trial walks the
 * failures up through the gates, so its cost grows faster than the node
 * count): 0.01 s for 200,000 trials over 16 nodes, 3.9 s over 1,000, 15 s
 * over 2,000. A deep chain of gates of the same size takes up to 20 times
 * longer, so the figure is a rough one and the warning says so.
 */
const SECONDS_PER_TRIAL_NODE = 5e-9;
const SECONDS_PER_TRIAL_NODE_SQUARED = 1.9e-11;
/** Sampling expected to take longer than this is worth a warning. */
const LONG_SAMPLING_SECONDS = 10;

/**
 * A rough duration of a Monte Carlo analysis of `trials` trials over a tree
 * of `nodes` nodes: the top's estimate, and as much again for the F(t) curve
 * the results page samples after it.
 */
function estimatedSamplingSeconds(trials: number, nodes: number): number {
  const n = Math.max(1, nodes);
  return 2 * trials * (n * SECONDS_PER_TRIAL_NODE + n * n * SECONDS_PER_TRIAL_NODE_SQUARED);
}

function durationText(seconds: number): string {
  if (seconds < 90) return "约 " + Math.max(1, Math.round(seconds)) + " 秒";
  if (seconds < 5400) return "约 " + Math.round(seconds / 60) + " 分钟";
  if (seconds < 48 * 3600) return "约 " + Math.round(seconds / 3600) + " 小时";
  return "约 " + Math.round(seconds / 86400) + " 天";
}

/** The trials field's warning when sampling will take long, else null. */
export function longSamplingWarning(trials: number, nodes: number): string | null {
  const seconds = estimatedSamplingSeconds(trials, nodes);
  if (seconds < LONG_SAMPLING_SECONDS) return null;
  return (
    "采样 " +
    trials +
    " 次、树有 " +
    nodes +
    " 个节点，粗估需" +
    durationText(seconds) +
    "（含 F(t) 曲线的再次采样；按节点数估计，层次深的树可能更久）；计算中可点「取消计算」停止。"
  );
}

/** How the Monte Carlo estimate came about, from the engine's reason (the project's method where the answer names none). */
function monteCarloMethodText(project: Project, reason?: MonteCarloReason | null): string {
  if (reason === "requested" || (!reason && project.solveMethod === "monte_carlo")) return "蒙特卡洛采样";
  if (reason === "stiff_chain") return "马尔可夫链过于刚性（任务时间内均匀化步数过多），已自动改用蒙特卡洛采样";
  if (reason === "too_many_states") return "Markov 状态过多，已自动改用蒙特卡洛采样";
  return "精确求解不可行，已自动改用蒙特卡洛采样";
}

interface MonteCarloTexts {
  /** The value line: "< bound" for no hit, "> bound" for all hits, else "≈ p ± half-width". */
  value: string;
  note: string;
}

/** The 95 % interval of a Monte Carlo estimate; without a hit [0, 3/N], with every trial a hit [1 − 3/N, 1] (rule of three). */
export function confidenceInterval(p: number, sigma: number, trials: number): [number, number] {
  const n = Math.max(1, trials);
  if (p === 0) return [0, Math.min(1, 3 / n)];
  if (p === 1) return [Math.max(0, 1 - 3 / n), 1];
  return [Math.max(0, p - 1.96 * sigma), Math.min(1, p + 1.96 * sigma)];
}

/** The value and note of a Monte Carlo top probability with its 95 % interval. */
export function monteCarloTexts(topProbability: number, stdError: number, project: Project, reason?: MonteCarloReason | null): MonteCarloTexts {
  const n = mcTrialsOf(project);
  const method = monteCarloMethodText(project, reason);
  if (topProbability === 0) {
    return {
      value: "< " + formatProb(zeroHitBound(project)),
      note: method + "·0 命中，低于采样分辨率（95% 上界 3/N，N=" + n + "）",
    };
  }
  if (topProbability === 1) {
    // every trial a hit: the standard error is 0, which is no interval
    return {
      value: "> " + formatProb(confidenceInterval(1, 0, n)[0]),
      note: method + "·" + n + " 次全部命中，高于采样分辨率（95% 下界 1−3/N，N=" + n + "）",
    };
  }
  return {
    value: "≈ " + formatProb(topProbability) + " ± " + formatProbShort(1.96 * stdError, 2),
    note: method + "·95% 置信（N=" + n + "）",
  };
}

/** A Monte Carlo estimate without a single hit: the top probability is below the sampling's resolution, not 0. */
export function isZeroHitEstimate(result: TreeAnalysis | null | undefined): boolean {
  return isMonteCarloResult(result) && result?.quantitative?.top_probability === 0;
}

/** The 95 % upper bound of a no-hit estimate, 3 / N (never above 1). */
export function zeroHitBound(project: Project): number {
  return Math.min(1, 3 / mcTrialsOf(project));
}

/**
 * The top probability as every view states it: the exact value, or for a
 * Monte Carlo estimate "≈ p ± half-width" of its 95 % interval ("< 3/N"
 * without a hit, "> 1 − 3/N" with every trial a hit); null without a
 * quantitative result.
 */
export function topProbabilityText(result: TreeAnalysis | null | undefined, project: Project): string | null {
  const q = result?.quantitative;
  if (!q) return null;
  if (typeof q.top_probability_std_error === "number") {
    return monteCarloTexts(q.top_probability, q.top_probability_std_error, project, q.monte_carlo_reason).value;
  }
  return formatProb(q.top_probability);
}

/**
 * What the analysis listed besides the probabilities: the cut and path sets
 * (BDD of a static tree), the cut sequences and path sets (dynamic tree), or
 * nothing at all (Monte Carlo of a static tree only estimates the top).
 */
type QualitativeRoad = "static" | "dynamic" | "sampled";

export function qualitativeRoad(project: Project, result: TreeAnalysis | null | undefined): QualitativeRoad {
  if (hasDynamicGates(project)) return "dynamic";
  // also without an estimate (events without probabilities): the Monte Carlo road lists no sets either way
  return isMonteCarloResult(result) || project.solveMethod === "monte_carlo" ? "sampled" : "static";
}

export const SETS_NOT_COMPUTED = "蒙特卡洛法只估计顶事件概率，本次未计算最小割集、割序与径集";

interface SetCountSummary {
  label: string;
  value: string;
  title?: string;
}

/** The status bar's brief of the sets: cut sets, cut sequences, or that none were computed. */
export function setCountSummary(project: Project, result: TreeAnalysis): SetCountSummary {
  switch (qualitativeRoad(project, result)) {
    case "static":
      return { label: "最小割集", value: String(result.min_cut_sets.length) };
    case "dynamic":
      return result.cut_sequences_approximate && result.min_cut_sequences.length === 0
        ? { label: "最小割序", value: "未列出", title: cutSequencesGaveUpText(result) }
        : { label: "最小割序", value: String(result.min_cut_sequences.length) };
    case "sampled":
      return { label: "割集", value: "未计算", title: SETS_NOT_COMPUTED };
  }
}

export const CUT_SEQUENCES_GAVE_UP = "割序搜索超出上限（割集过多或单个割集事件过多），未能列出最小割序";

const CUT_SEQUENCE_LIMIT_TEXT: Record<CutSequenceLimit, string> = {
  too_many_cut_sets: "割序搜索超出上限（候选割集过多），未能列出最小割序",
  set_too_large: "割序搜索超出上限（单个割集事件过多、失效顺序过多），未能列出最小割序",
  model_too_large: "割序搜索超出上限（备件门或事件过多，超出割序搜索的模型规模），未能列出最小割序",
  stiff_chain: "割序概率需解马尔可夫链，而任务时间内该链过于刚性（均匀化步数过多），未能列出最小割序",
};

/** Why the cut sequences were not listed, from the engine's code (the general text where the answer names none). */
export function cutSequencesGaveUpText(result: Pick<TreeAnalysis, "cut_sequences_limit">): string {
  const limit = result.cut_sequences_limit;
  return limit ? (CUT_SEQUENCE_LIMIT_TEXT[limit] ?? CUT_SEQUENCES_GAVE_UP) : CUT_SEQUENCES_GAVE_UP;
}

/** The solution method named under the charts. */
export function curveMethodTag(project: Project, result: TreeAnalysis | null | undefined, density: boolean): string {
  if (isMonteCarloResult(result)) return density ? "蒙特卡洛（核密度估计）" : "蒙特卡洛近似";
  return hasDynamicGates(project) ? "精确（Markov）" : "精确（BDD）";
}

// ---------------------------------------------------------------------------
// Number texts

/** x with the given significant digits in the ×10 form (an interval's half-width, a share): 1.2×10⁻⁵. */
export function formatProbShort(x: number, digits = 3): string {
  if (x === 0 || !Number.isFinite(x)) return String(x);
  const [mantissa, exponent] = x.toExponential(Math.max(0, digits - 1)).split("e");
  return String(Number(mantissa)) + "×10" + superscript(Number(exponent));
}

/** x rounded to the given significant digits, as a plain number (no exponent for ordinary sizes). */
export function formatSignificant(x: number, digits: number): string {
  if (!Number.isFinite(x)) return String(x);
  return String(Number(x.toPrecision(digits)));
}
