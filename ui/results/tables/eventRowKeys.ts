// Keys of the event table's drawn rows. A row element is kept for its node
// while that node stays drawn (an edit that moves one row leaves the other
// elements as they are), and a node drawn anew takes the element of a node no
// longer drawn: a sort, or a scroll step, fills the elements it has with other
// rows instead of removing them and making new ones.

export interface RowKeys {
  /** The key of each drawn node, by id. */
  byId: Map<string, string>;
  /** The number the next key never used before is made from. */
  next: number;
}

export const NO_ROW_KEYS: RowKeys = { byId: new Map(), next: 0 };

/**
 * The keys of the nodes `ids` (drawn in this order): a node drawn before keeps
 * its key; the others take, in order, the keys of the nodes no longer drawn
 * (in the order those were drawn), then new ones.
 */
export function recycledRowKeys(ids: readonly string[], before: RowKeys): RowKeys {
  const drawn = new Set(ids);
  const free: string[] = [];
  for (const [id, key] of before.byId) if (!drawn.has(id)) free.push(key);
  const byId = new Map<string, string>();
  let next = before.next;
  let taken = 0;
  for (const id of ids) byId.set(id, before.byId.get(id) ?? (taken < free.length ? free[taken++] : "r" + next++));
  return { byId, next };
}
