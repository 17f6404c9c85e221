// What the workbook is written from, gathered on the page (workbookSets.ts
// describes it): the sets as positions in a table of ids, the cut sets'
// probabilities as doubles, and the two small tables. The parts that need only
// the project (the event list, the table of its ids) are made while the tree
// is computed; the sets are packed after, in slices short enough for a frame.
import { compareIds, sortIds, type TreeAnalysis } from "../../document/analysisClient";
import { nodesInOrder } from "../../document/projectModel";
import type { Project } from "../../document/treeModel";
import { packedOriginOf, type PackedOrigin } from "../../document/packedAnalysis";
import { effectiveProb } from "../../document/nodeFacts";
import { importanceRows, mcTrialsOf } from "../../results/resultHelpers";
import { hasDynamicGates } from "../../document/treeClassify";
import { workbookNotes, type WorkbookRoad } from "./workbookNotes";
import { receivedIdSets, sentBuffers, type PackedIdSetsSent, type WorkbookInput, type WorkbookRow } from "./workbookSets";
import { packIdSetsInto, positionIn, type BitRowSets, type IdTable } from "../idSets";
import { runToEnd } from "../slices";
import { bitRowsToSend } from "../answerSets";

export { runSliced, runToEnd } from "../slices";

export type { WorkbookInput } from "./workbookSets";

const EVENT_KINDS = new Set(["basic", "undeveloped", "conditional", "house"]);

/** The event list: a leaf's probability is the q the analysis used (a rate's q at the task time). */
function eventRows(project: Project): WorkbookRow[] {
  const nodes = nodesInOrder(project.tree).filter((n) => EVENT_KINDS.has(n.kind));
  const byId = new Map(nodes.map((n) => [n.id, n]));
  return sortIds(nodes.map((n) => n.id)).map((id) => {
    const n = byId.get(id)!;
    if (n.kind === "house") return [n.id, n.label, n.state === true ? 1 : 0, "屋形事件（开关状态）"];
    const q = effectiveProb(n.probMode, n.prob, n.rate, project.taskTime);
    return [n.id, n.label, q ?? undefined, n.probSource];
  });
}

/** Every position's place in natural id order (ids the order cannot tell apart share one). */
function ranksOf(ids: readonly string[]): Int32Array {
  const order = Array.from(ids, (_, i) => i).sort((a, b) => compareIds(ids[a], ids[b]));
  const rank = new Int32Array(ids.length);
  for (let k = 1; k < order.length; k++) rank[order[k]] = compareIds(ids[order[k - 1]], ids[order[k]]) === 0 ? rank[order[k - 1]] : k;
  return rank;
}

/** What the workbook takes from the project alone, made before the result is in. */
export interface WorkbookPrelude {
  events: WorkbookRow[];
  /** The project's node ids: the sets' ids are among them (others are added while packing). */
  ids: readonly string[];
  /** What the empty sheets' notes need of the project. */
  road: WorkbookRoad;
}

export function workbookPrelude(project: Project): WorkbookPrelude {
  return {
    events: eventRows(project),
    ids: sortIds(Object.keys(project.tree.nodes)),
    road: { dynamic: hasDynamicGates(project), monteCarlo: project.solveMethod === "monte_carlo", trials: mcTrialsOf(project) },
  };
}

/** The position of each of `origin`'s ids in the table (adding the ids it lacks, in the order of their first use). */
function* positionsOf(origin: PackedOrigin, table: IdTable): Generator<void, Int32Array, void> {
  const to = new Int32Array(origin.ids.length);
  for (const p of yield* origin.findingFirstUse()) to[p] = positionIn(table, origin.ids[p]);
  return to;
}

/**
 * Packs the sets into positions of the table (adding the ids it lacks), pausing every 256 sets.
 * Sets read from a packed answer are mapped from the positions they were read
 * from: a pass over small integers or bits, not a lookup of every member
 * (das9201's path sets hold 1.5 million), pausing too (that pass was one
 * task of 40–50 ms for das9201 in a freshly started program), and so do the
 * walk for the ids the sets use and the count of their members (together
 * 20–30 ms in the frame after the result was drawn).
 */
function* packSets(sets: readonly string[][], table: IdTable): Generator<void, { ends: Int32Array; members: Int32Array } | { rows: BitRowSets }, void> {
  const origin = packedOriginOf(sets);
  if (origin && origin.count === sets.length) {
    const to = yield* positionsOf(origin, table);
    // rows of bits go as they are, the worker expands them
    const rows = bitRowsToSend(origin, to);
    if (rows) return { rows };
    return yield* origin.mapping(to);
  }
  return yield* packIdSetsInto(sets, table);
}

/** The sets packed against the table as it stands (its ids and ranks taken now). */
function packed(table: IdTable, sets: { ends: Int32Array; members: Int32Array } | { rows: BitRowSets }): PackedIdSetsSent {
  const ids = [...table.ids];
  return { ids, rank: ranksOf(ids), ...sets };
}

/** The cut sets' sheet's input: the sets and their probabilities. */
export interface WorkbookCuts {
  cutSets: PackedIdSetsSent;
  cutProbabilities: Float64Array | null;
  /** The sheet's note where it has no rows. */
  cutNote?: string;
}

/** The rest: the path sets and the two small tables. */
export type WorkbookRest = Omit<WorkbookInput, keyof WorkbookCuts | "pathSets"> & { pathSets: PackedIdSetsSent };

/**
 * Gathers the workbook's input from the result in two parts, handing the cut
 * sets' part to `cuts` as soon as it is packed (its sheet can be written
 * while the path sets are packed), pausing now and then (each pause a point
 * where the caller may give the page a turn); its value is the rest.
 */
export function* gatherWorkbookParts(prelude: WorkbookPrelude, result: TreeAnalysis, cuts: (part: WorkbookCuts) => void): Generator<void, WorkbookRest, void> {
  const q = result.quantitative;
  // the project's ids first, in natural order; others as the sets meet them
  const table: IdTable = { ids: [...prelude.ids], position: new Map(prelude.ids.map((id, i) => [id, i])) };
  const cutSets = packed(table, yield* packSets(result.min_cut_sets, table));
  let cutProbabilities: Float64Array | null = null;
  if (q) {
    cutProbabilities = new Float64Array(result.min_cut_sets.length).fill(NaN);
    const probs = q.cut_set_probability ?? [];
    for (let i = 0; i < cutProbabilities.length && i < probs.length; i++) {
      const p = probs[i];
      if (typeof p === "number") cutProbabilities[i] = p;
    }
  }
  const notes = workbookNotes(prelude.road, result);
  cuts({ cutSets, cutProbabilities, ...(notes.cuts ? { cutNote: notes.cuts } : {}) });
  const pathSets = packed(table, yield* packSets(result.min_path_sets, table));
  return {
    pathSets,
    importance: importanceRows(result).map((r) => [r.event, r.structural, r.birnbaum, r.fussellVesely]),
    events: prelude.events,
    notes,
  };
}

/** The whole input, gathered with pauses. */
export function* gatherWorkbookInput(prelude: WorkbookPrelude, result: TreeAnalysis): Generator<void, WorkbookInput, void> {
  let cuts: WorkbookCuts | null = null;
  const rest = yield* gatherWorkbookParts(prelude, result, (part) => (cuts = part));
  const { cutSets, cutProbabilities } = cuts!;
  return { ...rest, cutSets: receivedIdSets(cutSets), cutProbabilities, pathSets: receivedIdSets(rest.pathSets) };
}

/** The whole input in one go. */
export function workbookInput(project: Project, result: TreeAnalysis): WorkbookInput {
  return runToEnd(gatherWorkbookInput(workbookPrelude(project), result));
}

/** The buffers of a part of the input that can be moved to a worker instead of copied. */
export function transferablesOf(part: Partial<WorkbookCuts & WorkbookRest>): ArrayBuffer[] {
  const buffers = new Set<ArrayBuffer>();
  for (const sets of [part.cutSets, part.pathSets]) if (sets) for (const b of sentBuffers(sets)) buffers.add(b);
  if (part.cutProbabilities) buffers.add(part.cutProbabilities.buffer as ArrayBuffer);
  return [...buffers];
}
