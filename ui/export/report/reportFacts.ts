// What an analysis result did and did not compute, read once so that every
// sentence of the report states only what is true of that result.
import { compareIds, sortIds } from "../../document/idFormat";
import type { TreeAnalysis } from "../../document/engineTypes";
import type { Project } from "../../document/treeModel";
import { hasDynamicGates } from "../../document/treeClassify";
import { constantResult, importanceRows, isMonteCarloResult, type ConstantResult, type ImportanceRow } from "../../results/resultHelpers";

export interface ResultFacts {
  quantitative: boolean;
  /** A Monte Carlo estimate (it carries a standard error). */
  estimate: boolean;
  /** The project asks for Monte Carlo (the estimate is not a fallback). */
  asked: boolean;
  dynamic: boolean;
  /** The minimal cut sets were computed (a static tree solved exactly, with or without probabilities). */
  cutSetsComputed: boolean;
  /** A top event fixed by the house events: never ("const_false") or always ("const_true"). */
  constant: ConstantResult;
  /** Dynamic road: the cut sequences are complete (a search limit was not passed, probabilities were given). */
  sequencesComplete: boolean;
  /** Probability importances (Birnbaum, Fussell-Vesely) came with the result. */
  probabilityImportance: boolean;
  /** The importance rows with the values that follow from the cut sets made exact. */
  importance: ImportanceRow[];
}

/**
 * An event that is in no minimal cut set cannot change the top event: its
 * structural, Birnbaum and Fussell-Vesely importances are zero. The floating
 * point sums give such an event a rounding residue (2.98e-16); it is written
 * and ranked as the zero it is.
 */
function exactImportance(result: TreeAnalysis, cutSetsComputed: boolean): ImportanceRow[] {
  const rows = importanceRows(result);
  if (!cutSetsComputed) return rows;
  const relevant = new Set(result.min_cut_sets.flat());
  return rows.map((row) => {
    if (relevant.has(row.event)) return row;
    const out: ImportanceRow = { ...row };
    for (const key of ["structural", "birnbaum", "fussellVesely"] as const) if (out[key] !== undefined) out[key] = 0;
    return out;
  });
}

export function resultFacts(project: Project, result: TreeAnalysis): ResultFacts {
  const estimate = isMonteCarloResult(result);
  const dynamic = hasDynamicGates(project);
  const quantitative = result.quantitative !== null;
  // A dynamic tree has no static cut sets; the Monte Carlo road of a static tree none either
  // (also when it stopped early for want of probabilities, and so carries no standard error).
  const cutSetsComputed = !dynamic && !estimate && project.solveMethod !== "monte_carlo";
  const constant = cutSetsComputed ? constantResult(result) : null;
  const sequencesComplete = dynamic && quantitative && !result.cut_sequences_approximate;
  return {
    quantitative,
    estimate,
    asked: project.solveMethod === "monte_carlo",
    dynamic,
    cutSetsComputed,
    constant,
    sequencesComplete,
    probabilityImportance: (result.quantitative?.birnbaum.length ?? 0) > 0,
    importance: exactImportance(result, cutSetsComputed),
  };
}

/** Below this share of the largest value a measure is rounding noise, not a ranking. */
const NOISE = 1e-12;

/** Twelve significant digits: values one rounding step apart compare equal. */
const settled = (x: number) => Number(x.toPrecision(12));

/** The events ranked first by a measure: the leaders, then the group that ties at the last place kept (whole). */
interface RankedTop {
  /** Every event named, highest first, equal values in id order. */
  events: string[];
  /** Where the group that ties with the last place starts in `events` (events.length when no group crosses the cut). */
  tieStart: number;
}

/**
 * The events ranked first by a measure: only values that are more than
 * rounding noise, highest first, equal values in id order; the first
 * `count`, and every further event whose value equals the last one's (a tie
 * is never cut).
 */
export function rankedTop(entries: readonly { event: string; value: number | undefined }[], count = 3): RankedTop {
  const valued = entries.filter((e): e is { event: string; value: number } => typeof e.value === "number" && Number.isFinite(e.value));
  const largest = Math.max(0, ...valued.map((e) => e.value));
  if (largest <= 0) return { events: [], tieStart: 0 };
  const sorted = valued
    .filter((e) => e.value > largest * NOISE)
    .map((e) => ({ event: e.event, value: settled(e.value) }))
    .sort((a, b) => b.value - a.value || compareIds(a.event, b.event));
  if (sorted.length <= count) return { events: sorted.map((e) => e.event), tieStart: sorted.length };
  const last = sorted[count - 1].value;
  let end = count;
  while (end < sorted.length && sorted[end].value === last) end += 1;
  if (end === count) return { events: sorted.slice(0, count).map((e) => e.event), tieStart: count };
  let start = count - 1;
  while (start > 0 && sorted[start - 1].value === last) start -= 1;
  return { events: sorted.slice(0, end).map((e) => e.event), tieStart: start };
}

/** The ranking as a sentence names it: "X1、X2、X3", or with a tie at the cut "X1，以及并列的 X6、X7、X10、X11". */
export function rankedText(top: RankedTop): string {
  const { events, tieStart } = top;
  if (tieStart >= events.length) return events.join("、");
  const leaders = events.slice(0, tieStart).join("、");
  const tied = events.slice(tieStart).join("、");
  return leaders ? `${leaders}，以及并列的 ${tied}` : `并列的 ${tied}`;
}

/**
 * The events that fail the top on their own: the order-1 cut sets, or on the
 * dynamic road the order-1 cut sequences.
 */
export function singlePointEvents(result: TreeAnalysis, facts: Pick<ResultFacts, "dynamic">): string[] {
  if (facts.dynamic) {
    return sortIds([...new Set((result.min_cut_sequences ?? []).filter((s) => s.events.length === 1).map((s) => s.events[0]))]);
  }
  return sortIds(result.min_cut_sets.filter((s) => s.length === 1).map((s) => s[0]));
}
