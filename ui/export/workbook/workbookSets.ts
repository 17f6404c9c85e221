// The workbook's input as the worker receives it: the sets as positions in a
// table of ids (typed arrays, handed over without a copy), the cut sets'
// probabilities as doubles, and the two small tables as rows of cells.
import type { WorkbookNotes } from "./workbookNotes";
import { buffersOf, membersOf, type IdSetsSent } from "../idSets";

export type WorkbookCell = string | number | undefined;
export type WorkbookRow = WorkbookCell[];

/**
 * Sets of ids: set i holds the ids at `members[ends[i - 1] .. ends[i]]` (from
 * 0 for the first), each a position in `ids`. `rank` gives every position its
 * place in natural id order (ids the order cannot tell apart share one), so
 * sorting a set's positions by rank sorts its ids.
 */
export interface PackedIdSets {
  ids: string[];
  rank: Int32Array;
  ends: Int32Array;
  members: Int32Array;
}

/** Sets as the page sends them (see idSets), with their ranks; expanded where the sheet is written. */
export type PackedIdSetsSent = IdSetsSent & { rank: Int32Array };

/** The sets as positions, rows of bits expanded. */
export function receivedIdSets(sent: PackedIdSetsSent): PackedIdSets {
  return { ids: sent.ids, rank: sent.rank, ...membersOf(sent) };
}

/** The buffers of sets as sent, moved to the worker instead of copied. */
export function sentBuffers(sent: PackedIdSetsSent): ArrayBuffer[] {
  return [sent.rank.buffer as ArrayBuffer, ...buffersOf(sent)];
}

export interface WorkbookInput {
  cutSets: PackedIdSets;
  /** One per cut set (NaN where the engine gave none); null for a result without probabilities. */
  cutProbabilities: Float64Array | null;
  pathSets: PackedIdSets;
  /** 事件, 结构重要度, Birnbaum, Fussell-Vesely. */
  importance: WorkbookRow[];
  /** 编号, 名称, 概率, 概率来源. */
  events: WorkbookRow[];
  /** What each sheet without rows says instead (why it is empty). */
  notes?: WorkbookNotes;
}

/**
 * Puts the positions of set i in natural order of their ids, in place (a
 * stable insertion sort by rank: sets are short, and ties keep the engine's
 * order). Returns where the set starts and ends in `members`.
 */
export function orderSet(sets: PackedIdSets, i: number): [number, number] {
  const { rank, ends, members } = sets;
  const start = i === 0 ? 0 : ends[i - 1];
  const end = ends[i];
  for (let a = start + 1; a < end; a++) {
    const m = members[a];
    const r = rank[m];
    let b = a - 1;
    while (b >= start && rank[members[b]] > r) {
      members[b + 1] = members[b];
      b--;
    }
    members[b + 1] = m;
  }
  return [start, end];
}

export function setSize(sets: PackedIdSets, i: number): number {
  return sets.ends[i] - (i === 0 ? 0 : sets.ends[i - 1]);
}
