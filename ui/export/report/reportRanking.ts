// Picking the first rows of a long list for the report's tables: the order is
// decided on cheap numeric keys first, and the sets' texts (sorted ids joined)
// are made only for the rows that keys alone cannot place.
import { splitId } from "../../document/idFormat";
import { joinCn } from "./reportFormat";

/**
 * A comparison in the natural id order (as `compareIds`) that splits each id
 * once: sorting many sets of the same few ids compares them again and again.
 */
export function idComparer(): (a: string, b: string) => number {
  const keys = new Map<string, [string, string]>();
  const keyOf = (id: string): [string, string] => {
    let key = keys.get(id);
    if (key === undefined) {
      const [prefix, digits] = splitId(id);
      key = [prefix, digits.replace(/^0+(?=.)/, "")];
      keys.set(id, key);
    }
    return key;
  };
  return (a, b) => {
    const [pa, da] = keyOf(a);
    const [pb, db] = keyOf(b);
    if (pa !== pb) return pa.localeCompare(pb);
    if (!da || !db) return da ? 1 : db ? -1 : 0;
    if (da.length !== db.length) return da.length < db.length ? -1 : 1;
    return da < db ? -1 : da > db ? 1 : 0;
  };
}

/** A set's text, made when first asked: its ids in natural order, joined with "、". */
export function setTexter(sets: readonly (readonly string[])[]): (i: number) => string {
  const compare = idComparer();
  const texts = new Map<number, string>();
  return (i) => {
    let text = texts.get(i);
    if (text === undefined) {
      text = joinCn([...sets[i]].sort(compare));
      texts.set(i, text);
    }
    return text;
  };
}

/** A set's ids in natural order, made when first asked (the tie-break of equal sets compares them). */
export function sortedMembers(sets: readonly (readonly string[])[]): (i: number) => readonly string[] {
  const compare = idComparer();
  const sorted = new Map<number, string[]>();
  return (i) => {
    let ids = sorted.get(i);
    if (ids === undefined) {
      ids = [...sets[i]].sort(compare);
      sorted.set(i, ids);
    }
    return ids;
  };
}

/**
 * Sets (their ids in natural order) in the program's order of sets of one
 * size: member by member in natural id order (X6 before X10), the shorter
 * first on a common start.
 */
export function setComparer(): (a: readonly string[], b: readonly string[]) => number {
  const naturalIds = idComparer();
  return (a, b) => {
    const n = Math.min(a.length, b.length);
    for (let k = 0; k < n; k++) {
      const c = naturalIds(a[k], b[k]);
      if (c !== 0) return c;
    }
    return a.length - b.length;
  };
}

/**
 * The first `limit` of the indices 0..n-1 in the order `coarse`, then `fine`
 * among those `coarse` calls equal. `fine` is asked only about indices that
 * tie with the last one kept, or before it.
 */
export function firstRanked(n: number, limit: number, coarse: (a: number, b: number) => number, fine: (a: number, b: number) => number): number[] {
  const order = Array.from({ length: n }, (_, i) => i).sort(coarse);
  if (order.length <= limit) return order.sort((a, b) => coarse(a, b) || fine(a, b));
  let end = limit;
  const last = order[limit - 1];
  while (end < order.length && coarse(order[end], last) === 0) end += 1;
  return order
    .slice(0, end)
    .sort((a, b) => coarse(a, b) || fine(a, b))
    .slice(0, limit);
}
