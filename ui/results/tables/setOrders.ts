// The orders and the search of the all-sets dialog as sliced jobs over set
// indices, so 100,000 sets sort and filter without holding up a frame.
import { ITEMS_PER_YIELD, type SlicedJob } from "../slicedWork";

export type SetSortKey = "order" | "prob";
type SetSortDirection = "asc" | "desc";

export interface SetSort {
  key: SetSortKey;
  direction: SetSortDirection;
}

/** Most probable first with probabilities, smallest first without. */
export const initialSetSort = (hasProbabilities: boolean): SetSort =>
  hasProbabilities ? { key: "prob", direction: "desc" } : { key: "order", direction: "asc" };

/** The value each set is sorted by, negated for a descending order. */
function* sortKeys(sets: readonly (readonly string[])[], probabilities: readonly number[] | undefined, sort: SetSort): SlicedJob<Float64Array> {
  const sign = sort.direction === "asc" ? 1 : -1;
  const keys = new Float64Array(sets.length);
  for (let i = 0; i < sets.length; i++) {
    keys[i] = sign * (sort.key === "prob" ? (probabilities?.[i] ?? 0) : sets[i].length);
    if (i % ITEMS_PER_YIELD === ITEMS_PER_YIELD - 1) yield;
  }
  return keys;
}

/** The sets of `from` in `sort`'s order, ties kept in `from`'s order; the engine's order when `from` is null. */
export function* sortedSets(
  sets: readonly (readonly string[])[],
  probabilities: readonly number[] | undefined,
  sort: SetSort,
  from: Uint32Array | null,
): SlicedJob<Uint32Array> {
  const keys = yield* sortKeys(sets, probabilities, sort);
  return yield* sortedIndices(from ?? engineOrder(sets.length), keys);
}

const RUN = 32;

/** `from` sorted by `keys` (smallest first), equal keys kept in `from`'s order: a merge sort that yields as it goes. */
function* sortedIndices(from: Uint32Array, keys: Float64Array): SlicedJob<Uint32Array> {
  const n = from.length;
  let a = Uint32Array.from(from);
  let b = new Uint32Array(n);
  let work = 0;
  for (let lo = 0; lo < n; lo += RUN) {
    const hi = Math.min(n, lo + RUN);
    for (let i = lo + 1; i < hi; i++) {
      const x = a[i];
      const key = keys[x];
      let j = i - 1;
      while (j >= lo && keys[a[j]] > key) {
        a[j + 1] = a[j];
        j--;
      }
      a[j + 1] = x;
    }
    work += RUN;
    if (work >= ITEMS_PER_YIELD) {
      work = 0;
      yield;
    }
  }
  for (let width = RUN; width < n; width *= 2) {
    for (let lo = 0; lo < n; lo += 2 * width) {
      const mid = Math.min(n, lo + width);
      const hi = Math.min(n, lo + 2 * width);
      let i = lo;
      let j = mid;
      let k = lo;
      while (i < mid && j < hi) b[k++] = keys[a[j]] < keys[a[i]] ? a[j++] : a[i++];
      while (i < mid) b[k++] = a[i++];
      while (j < hi) b[k++] = a[j++];
      work += hi - lo;
      if (work >= ITEMS_PER_YIELD) {
        work = 0;
        yield;
      }
    }
    [a, b] = [b, a];
  }
  return a;
}

/** The engine's order of `count` sets. */
export function engineOrder(count: number): Uint32Array {
  const order = new Uint32Array(count);
  for (let i = 0; i < count; i++) order[i] = i;
  return order;
}

/** One mark per set that holds an event whose id contains the query (trimmed, case ignored); null for an empty query. */
export function* searchMask(sets: readonly (readonly string[])[], query: string): SlicedJob<Uint8Array | null> {
  const q = query.trim().toLowerCase();
  if (!q) return null;
  const hits = new Map<string, boolean>();
  const mask = new Uint8Array(sets.length);
  let work = 0;
  for (let i = 0; i < sets.length; i++) {
    for (const id of sets[i]) {
      let hit = hits.get(id);
      if (hit === undefined) {
        hit = id.toLowerCase().includes(q);
        hits.set(id, hit);
      }
      if (hit) {
        mask[i] = 1;
        break;
      }
    }
    work += sets[i].length + 1;
    if (work >= ITEMS_PER_YIELD) {
      work = 0;
      yield;
    }
  }
  return mask;
}

/** The indices of `order` that the mask keeps, in `order`'s order; `order` itself without a mask. */
export function* maskedIndices(order: Uint32Array, mask: Uint8Array | null): SlicedJob<Uint32Array> {
  if (!mask) return order;
  const kept = new Uint32Array(order.length);
  let k = 0;
  for (let i = 0; i < order.length; i++) {
    if (mask[order[i]]) kept[k++] = order[i];
    if (i % ITEMS_PER_YIELD === ITEMS_PER_YIELD - 1) yield;
  }
  return kept.slice(0, k);
}
