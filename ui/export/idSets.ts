// Sets of ids handed to a worker as positions in a table of the ids (typed
// arrays it takes over without a copy): cloning a million short strings for a
// message holds the page far longer than packing them.

export interface IdSetsPacked {
  ids: string[];
  /** Set i is `members[ends[i - 1] .. ends[i]]` (from 0 for the first), positions in `ids`. */
  ends: Int32Array;
  members: Int32Array;
}

/** Packs the sets, pausing every 256 sets. */
export function* packIdSets(sets: readonly (readonly string[])[]): Generator<void, IdSetsPacked, void> {
  let total = 0;
  for (const set of sets) total += set.length;
  const ends = new Int32Array(sets.length);
  const members = new Int32Array(total);
  const position = new Map<string, number>();
  const ids: string[] = [];
  let k = 0;
  for (let i = 0; i < sets.length; i++) {
    for (const id of sets[i]) {
      let at = position.get(id);
      if (at === undefined) {
        at = ids.length;
        position.set(id, at);
        ids.push(id);
      }
      members[k++] = at;
    }
    ends[i] = k;
    if ((i & 255) === 255) yield;
  }
  return { ids, ends, members };
}

/** The sets again, each in its order. */
export function unpackIdSets(packed: IdSetsPacked): string[][] {
  const { ids, ends, members } = packed;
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
