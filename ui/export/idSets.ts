// Sets of ids handed to a worker as positions in a table of the ids (typed
// arrays it takes over without a copy): cloning a million short strings for a
// message holds the page far longer than packing them.
import { BITS_SET, writeRowMembers } from "../document/bitRows";

interface IdSetsPacked {
  ids: string[];
  /** Set i is `members[ends[i - 1] .. ends[i]]` (from 0 for the first), positions in `ids`. */
  ends: Int32Array;
  members: Int32Array;
}

/**
 * Sets as the rows of bits a packed answer holds them in: bit b (from the
 * top) of byte j of row i, when set, puts position `to[j * 8 + b]` in set i.
 * The worker expands them: the members of a large list are a fresh array of
 * some MB (das9201's path sets hold 1.5 million), which on the page's thread
 * held a frame up by 17–19 ms.
 */
export interface BitRowSets {
  rowBytes: number;
  count: number;
  bytes: Uint8Array;
  to: Int32Array;
}

/** The sets of `rows` as positions, each set's in the rows' order. */
function expandBitRows({ rowBytes, count, bytes, to }: BitRowSets): { ends: Int32Array; members: Int32Array } {
  let total = 0;
  for (let j = 0; j < count * rowBytes; j++) total += BITS_SET[bytes[j]];
  const ends = new Int32Array(count);
  const members = new Int32Array(total);
  let m = 0;
  for (let i = 0; i < count; i++) ends[i] = m = writeRowMembers(bytes, rowBytes, i, to, members, m);
  return { ends, members };
}

/** Sets packed for a worker, either as positions or as the answer's rows of bits. */
export type IdSetsSent = { ids: string[] } & ({ ends: Int32Array; members: Int32Array } | { rows: BitRowSets });

/** The positions of sets as sent. */
export function membersOf(sent: IdSetsSent): { ends: Int32Array; members: Int32Array } {
  return "rows" in sent ? expandBitRows(sent.rows) : { ends: sent.ends, members: sent.members };
}

/** The buffers of sets as sent, to move to a worker instead of copying them. */
export function buffersOf(sent: IdSetsSent): ArrayBuffer[] {
  const arrays = "rows" in sent ? [sent.rows.bytes, sent.rows.to] : [sent.ends, sent.members];
  return arrays.map((a) => a.buffer as ArrayBuffer);
}

/** Ids by position and each id's position: a table the packed sets point into. */
export interface IdTable {
  ids: string[];
  position: Map<string, number>;
}

/** The id's position in the table, the id added at its end when new. */
export function positionIn(table: IdTable, id: string): number {
  let at = table.position.get(id);
  if (at === undefined) {
    at = table.ids.length;
    table.position.set(id, at);
    table.ids.push(id);
  }
  return at;
}

/** Packs the sets into positions of `table` (adding the ids it lacks), pausing every 256 sets. */
export function* packIdSetsInto(sets: readonly (readonly string[])[], table: IdTable): Generator<void, { ends: Int32Array; members: Int32Array }, void> {
  let total = 0;
  for (const set of sets) total += set.length;
  const ends = new Int32Array(sets.length);
  const members = new Int32Array(total);
  let k = 0;
  for (let i = 0; i < sets.length; i++) {
    for (const id of sets[i]) members[k++] = positionIn(table, id);
    ends[i] = k;
    if ((i & 255) === 255) yield;
  }
  return { ends, members };
}

/** Packs the sets against a table of their own, pausing every 256 sets. */
export function* packIdSets(sets: readonly (readonly string[])[]): Generator<void, IdSetsPacked, void> {
  const table: IdTable = { ids: [], position: new Map() };
  const packed = yield* packIdSetsInto(sets, table);
  return { ids: table.ids, ...packed };
}

/** The sets again, each in its order. */
export function unpackIdSets(packed: IdSetsSent): string[][] {
  const { ids } = packed;
  const { ends, members } = membersOf(packed);
  const sets: string[][] = new Array(ends.length);
  let start = 0;
  for (let i = 0; i < ends.length; i++) {
    const set: string[] = new Array(ends[i] - start);
    for (let k = start; k < ends[i]; k++) set[k - start] = ids[members[k]];
    sets[i] = set;
    start = ends[i];
  }
  return sets;
}
