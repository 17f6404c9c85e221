// What the workbook is written from, gathered on the page (workbookSets.ts
// describes it): the sets as positions in a table of ids, the cut sets'
// probabilities as doubles, and the two small tables. The parts that need only
// the project (the event list, the table of its ids) are made while the tree
// is computed; the sets are packed after, in slices short enough for a frame.
import { compareIds, sortIds, type TreeAnalysis } from "../document/analysisClient";
import { nodesInOrder } from "../document/projectModel";
import type { Project } from "../document/treeModel";
import { effectiveProb } from "../editor/nodeWidgets";
import { importanceRows } from "../results/resultHelpers";
import type { PackedIdSets, WorkbookInput, WorkbookRow } from "./workbookSets";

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

/** Ids in natural order with their ranks (ids the order cannot tell apart share one) and positions. */
interface IdTable {
  ids: string[];
  rank: Int32Array;
  position: Map<string, number>;
}

function idTableOf(ids: string[]): IdTable {
  ids.sort(compareIds);
  const rank = new Int32Array(ids.length);
  for (let i = 1; i < ids.length; i++) rank[i] = compareIds(ids[i - 1], ids[i]) === 0 ? rank[i - 1] : i;
  return { ids, rank, position: new Map(ids.map((id, i) => [id, i])) };
}

/** What the workbook takes from the project alone, made before the result is in. */
export interface WorkbookPrelude {
  events: WorkbookRow[];
  /** The project's node ids: the sets' ids are among them (others are added while packing). */
  table: IdTable;
}

export function workbookPrelude(project: Project): WorkbookPrelude {
  return { events: eventRows(project), table: idTableOf(Object.keys(project.tree.nodes)) };
}

/** Packs the sets into positions of the table (ids it lacks are appended to `extra`), pausing every 256 sets. */
function* packSets(
  sets: readonly string[][],
  table: IdTable,
  extra: string[],
  into: { ends: Int32Array; members: Int32Array }[],
): Generator<void, void, void> {
  let total = 0;
  for (const set of sets) total += set.length;
  const ends = new Int32Array(sets.length);
  const members = new Int32Array(total);
  const { position } = table;
  let k = 0;
  for (let i = 0; i < sets.length; i++) {
    for (const id of sets[i]) {
      let at = position.get(id);
      if (at === undefined) {
        at = position.size;
        position.set(id, at);
        extra.push(id);
      }
      members[k++] = at;
    }
    ends[i] = k;
    if ((i & 255) === 255) yield;
  }
  into.push({ ends, members });
}

/** With ids outside the project among the sets: the table sorted again and the positions moved to match. */
function reordered(table: IdTable, extra: string[], packed: { members: Int32Array }[]): IdTable {
  if (extra.length === 0) return table;
  const all = [...table.ids, ...extra];
  const sorted = idTableOf([...all]);
  const moved = Int32Array.from(all, (id) => sorted.position.get(id)!);
  for (const { members } of packed) for (let i = 0; i < members.length; i++) members[i] = moved[members[i]];
  return sorted;
}

/**
 * Gathers the workbook's input from the result, pausing now and then (each
 * pause a point where the caller may give the page a turn); its value is the input.
 */
export function* gatherWorkbookInput(prelude: WorkbookPrelude, result: TreeAnalysis): Generator<void, WorkbookInput, void> {
  const q = result.quantitative;
  // The prelude's table is the export's own: packing adds to a copy of its positions.
  const base: IdTable = { ids: [...prelude.table.ids], rank: prelude.table.rank.slice(), position: new Map(prelude.table.position) };
  const extra: string[] = [];
  const packed: { ends: Int32Array; members: Int32Array }[] = [];
  yield* packSets(result.min_cut_sets, base, extra, packed);
  yield* packSets(result.min_path_sets, base, extra, packed);
  const [cut, path] = packed;
  const table = reordered(base, extra, packed);
  let cutProbabilities: Float64Array | null = null;
  if (q) {
    cutProbabilities = new Float64Array(result.min_cut_sets.length).fill(NaN);
    const probs = q.cut_set_probability ?? [];
    for (let i = 0; i < cutProbabilities.length && i < probs.length; i++) {
      const p = probs[i];
      if (typeof p === "number") cutProbabilities[i] = p;
    }
  }
  return {
    cutSets: { ids: table.ids, rank: table.rank, ...cut },
    cutProbabilities,
    pathSets: { ids: table.ids, rank: table.rank, ...path },
    importance: importanceRows(result).map((r) => [r.event, r.structural, r.birnbaum, r.fussellVesely]),
    events: prelude.events,
  };
}

/** Runs a gathering to its end in one go. */
export function runToEnd<T>(steps: Generator<void, T, void>): T {
  for (;;) {
    const next = steps.next();
    if (next.done) return next.value;
  }
}

/** Runs a gathering in slices of about `sliceMs`, a task of its own between them (the page draws meanwhile). */
export async function runSliced<T>(steps: Generator<void, T, void>, sliceMs: number, signal?: AbortSignal): Promise<T> {
  for (;;) {
    const until = performance.now() + sliceMs;
    for (;;) {
      const next = steps.next();
      if (next.done) return next.value;
      if (performance.now() >= until) break;
    }
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (signal?.aborted) throw new DOMException("cancelled", "AbortError");
  }
}

/** The whole input in one go. */
export function workbookInput(project: Project, result: TreeAnalysis): WorkbookInput {
  return runToEnd(gatherWorkbookInput(workbookPrelude(project), result));
}

/** The buffers of the input that can be moved to a worker instead of copied. */
export function transferablesOf(input: WorkbookInput): ArrayBuffer[] {
  const buffers = new Set<ArrayBuffer>();
  for (const a of [input.cutSets.rank, input.cutSets.ends, input.cutSets.members, input.pathSets.ends, input.pathSets.members, input.cutProbabilities])
    if (a) buffers.add(a.buffer as ArrayBuffer);
  return [...buffers];
}

export type { PackedIdSets };
