// The places of texts in a collator's order, kept between sorts: a sort of
// thousands of rows then compares small numbers instead of calling the
// collator tens of thousands of times. Texts that collate equal share a rank.
// New texts are merged into the kept order (a few by binary search, many by a
// sort of their own), so an edit that adds one label costs a dozen compares.
import { ITEMS_PER_YIELD, finish, type SlicedJob } from "../slicedWork";

/** Past this many kept texts the order starts afresh (texts of closed projects go with it). */
const KEPT_LIMIT = 200_000;

/** A merge sort of `items` that yields now and then (stable). */
function* mergeSorted(items: string[], compare: (a: string, b: string) => number): SlicedJob<string[]> {
  let from = items.slice();
  let to = new Array<string>(from.length);
  let work = 0;
  for (let width = 1; width < from.length; width *= 2) {
    for (let lo = 0; lo < from.length; lo += 2 * width) {
      const mid = Math.min(lo + width, from.length);
      const hi = Math.min(lo + 2 * width, from.length);
      let i = lo;
      let j = mid;
      let k = lo;
      while (i < mid && j < hi) to[k++] = compare(from[j], from[i]) < 0 ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
      work += hi - lo;
      if (work >= ITEMS_PER_YIELD) {
        work = 0;
        yield;
      }
    }
    [from, to] = [to, from];
  }
  return from;
}

export class CollatedRanks {
  private order: string[] = [];
  private rankOf = new Map<string, number>();

  constructor(private readonly compare: (a: string, b: string) => number) {}

  /** The texts not placed yet. */
  private missing(texts: Iterable<string>): string[] {
    const out = new Set<string>();
    for (const t of texts) if (!this.rankOf.has(t)) out.add(t);
    return [...out];
  }

  /** Places every text (a job: a long first sort runs in slices); afterwards `rank` knows them all. */
  *place(texts: Iterable<string>): SlicedJob<void> {
    let fresh = this.missing(texts);
    if (fresh.length === 0) return;
    if (this.order.length + fresh.length > KEPT_LIMIT) {
      this.order = [];
      this.rankOf = new Map();
      fresh = this.missing(texts);
    }
    if (fresh.length * 8 < this.order.length) {
      for (const t of fresh) {
        let lo = 0;
        let hi = this.order.length;
        while (lo < hi) {
          const mid = (lo + hi) >> 1;
          if (this.compare(this.order[mid], t) <= 0) lo = mid + 1;
          else hi = mid;
        }
        this.order.splice(lo, 0, t);
      }
    } else {
      const sorted = yield* mergeSorted(fresh, this.compare);
      const merged: string[] = [];
      let i = 0;
      let j = 0;
      while (i < this.order.length && j < sorted.length) merged.push(this.compare(sorted[j], this.order[i]) < 0 ? sorted[j++] : this.order[i++]);
      while (i < this.order.length) merged.push(this.order[i++]);
      while (j < sorted.length) merged.push(sorted[j++]);
      this.order = merged;
      yield;
    }
    const ranks = new Map<string, number>();
    let rank = 0;
    for (let k = 0; k < this.order.length; k++) {
      if (k > 0 && this.compare(this.order[k - 1], this.order[k]) !== 0) rank++;
      ranks.set(this.order[k], rank);
    }
    this.rankOf = ranks;
  }

  /** The ranks of the texts, placing at once those not placed yet. */
  ranks(texts: Iterable<string>): ReadonlyMap<string, number> {
    finish(this.place(texts));
    return this.rankOf;
  }
}
