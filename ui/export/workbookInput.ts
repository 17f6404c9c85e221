// What the workbook is written from, gathered on the page (workbookSets.ts
// describes it): the sets as positions in a table of ids, the cut sets'
// probabilities as doubles, and the two small tables.
import { compareIds, sortIds, type TreeAnalysis } from "../document/analysisClient";
import { nodesInOrder } from "../document/projectModel";
import type { Project } from "../document/treeModel";
import { packedOriginOf, type PackedOrigin } from "../document/packedAnalysis";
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

/** The ids of all the sets in one table in natural order, with their ranks. */
function idTable(lists: readonly (readonly string[][])[]): { ids: string[]; rank: Int32Array; position: Map<string, number> } {
  const seen = new Set<string>();
  for (const sets of lists) {
    const origin = packedOriginOf(sets);
    if (origin && origin.count === sets.length) usedIds(origin, seen);
    else for (const set of sets) for (const id of set) seen.add(id);
  }
  const ids = [...seen].sort(compareIds);
  const rank = new Int32Array(ids.length);
  for (let i = 1; i < ids.length; i++) rank[i] = compareIds(ids[i - 1], ids[i]) === 0 ? rank[i - 1] : i;
  return { ids, rank, position: new Map(ids.map((id, i) => [id, i])) };
}

/**
 * The sets as positions in `table`, from the positions the packed answer gave
 * (a pass over small integers or bits, not a lookup of every member: das9201's
 * path sets hold 1.5 million).
 */
function packSetsFromOrigin(origin: PackedOrigin, table: ReturnType<typeof idTable>): PackedIdSets {
  const to = new Int32Array(origin.ids.length);
  for (let i = 0; i < origin.ids.length; i++) to[i] = table.position.get(origin.ids[i]) ?? -1;
  const { ends, members } = origin.mapped(to);
  return { ids: table.ids, rank: table.rank, ends, members };
}

/** Adds the ids the sets hold to `seen`, in the order of their first use (as a walk over the sets would). */
function usedIds(origin: PackedOrigin, seen: Set<string>): void {
  for (const p of origin.firstUse()) seen.add(origin.ids[p]);
}

function packSets(sets: readonly string[][], table: ReturnType<typeof idTable>): PackedIdSets {
  const origin = packedOriginOf(sets);
  if (origin && origin.count === sets.length) return packSetsFromOrigin(origin, table);
  let total = 0;
  for (const set of sets) total += set.length;
  const ends = new Int32Array(sets.length);
  const members = new Int32Array(total);
  let k = 0;
  for (let i = 0; i < sets.length; i++) {
    for (const id of sets[i]) members[k++] = table.position.get(id)!;
    ends[i] = k;
  }
  return { ids: table.ids, rank: table.rank, ends, members };
}

export function workbookInput(project: Project, result: TreeAnalysis): WorkbookInput {
  const q = result.quantitative;
  const table = idTable([result.min_cut_sets, result.min_path_sets]);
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
    cutSets: packSets(result.min_cut_sets, table),
    cutProbabilities,
    pathSets: packSets(result.min_path_sets, table),
    importance: importanceRows(result).map((r) => [r.event, r.structural, r.birnbaum, r.fussellVesely]),
    events: eventRows(project),
  };
}

/** The buffers of the input that can be moved to a worker instead of copied. */
export function transferablesOf(input: WorkbookInput): ArrayBuffer[] {
  const buffers = new Set<ArrayBuffer>();
  for (const a of [input.cutSets.rank, input.cutSets.ends, input.cutSets.members, input.pathSets.ends, input.pathSets.members, input.cutProbabilities])
    if (a) buffers.add(a.buffer as ArrayBuffer);
  return [...buffers];
}
