// One row per node of a project with what the event table, the derivations and
// the basic-event list show, and the sorting of those rows.
import {
  hasOwn,
  nodeIdsInOrder,
  nodesInOrder,
  type NodeKind,
  type NodeMap,
  type Project,
  type ProjectTree,
  type ProbMode,
  type TreeNode,
} from "../../document/projectModel";
import { childrenOf } from "../../document/treeQueries";
import { splitId } from "../../document/idFormat";
import { CollatedRanks } from "./collatedRanks";
import type { SlicedJob } from "../slicedWork";
import type { SortDirection } from "../resultHelpers";

export interface EventRow {
  id: string;
  label: string;
  kind: NodeKind;
  kindLabel: string;
  isLeaf: boolean;
  prob?: number | null;
  rate?: number | null;
  probMode: ProbMode;
  refs: number;
  missingProb: boolean;
  shared: boolean;
  houseState?: boolean;
}

export type EventSortKey = "id" | "label" | "kind" | "prob" | "refs";

const eventKindLabels: Readonly<Record<NodeKind, string>> = {
  top: "顶事件",
  intermediate: "中间事件",
  basic: "基本事件",
  undeveloped: "未展开事件",
  conditional: "条件事件",
  house: "屋形事件",
};

export const eventKindOrder: Readonly<Record<NodeKind, number>> = {
  top: 0,
  intermediate: 1,
  basic: 2,
  undeveloped: 3,
  conditional: 4,
  house: 5,
};

function isLeafKind(kind: NodeKind): boolean {
  return kind === "basic" || kind === "undeveloped" || kind === "conditional";
}

/** How often each id is listed as a child of a top or intermediate node. */
function referenceCounts(project: Project): Map<string, number> {
  const refs = new Map<string, number>();
  for (const node of nodesInOrder(project.tree)) {
    if (node.kind !== "top" && node.kind !== "intermediate") continue;
    for (const child of childrenOf(node)) refs.set(child, (refs.get(child) ?? 0) + 1);
  }
  return refs;
}

function eventRowOf(node: TreeNode, count: number): EventRow {
  const isLeaf = isLeafKind(node.kind);
  const probMode: ProbMode = isLeaf && node.probMode === "rate" ? "rate" : "fixed";
  const row: EventRow = {
    id: node.id,
    label: node.label,
    kind: node.kind,
    kindLabel: eventKindLabels[node.kind] ?? node.kind,
    isLeaf,
    probMode,
    refs: count,
    missingProb: false,
    shared: count > 1,
  };
  if (isLeaf) {
    row.prob = node.prob;
    row.rate = node.rate;
    row.missingProb = probMode === "rate" ? typeof node.rate !== "number" : typeof node.prob !== "number";
  }
  if (node.kind === "house") row.houseState = node.state === true;
  return row;
}

/** One row per node, in the order of the project's nodes. */
export function eventListRows(project: Project): EventRow[] {
  const refs = referenceCounts(project);
  return nodesInOrder(project.tree).map((node) => eventRowOf(node, refs.get(node.id) ?? 0));
}

/** The rows of one version of a project, with what the next version needs to keep the unchanged ones. */
export interface EventRowsMemo {
  tree: ProjectTree;
  ids: readonly string[];
  refs: Map<string, number>;
  rows: EventRow[];
  /** The node each row was made from, at the row's place. */
  nodes: TreeNode[];
}

function countsReferences(node: TreeNode | undefined): boolean {
  return node?.kind === "top" || node?.kind === "intermediate";
}

/** Whether going from `before` to `after` may change what some id's reference count is. */
function referencesChanged(before: NodeMap, after: NodeMap, ids: readonly string[], previousIds: readonly string[]): boolean {
  for (const id of ids) {
    const node = after[id];
    const old = hasOwn(before, id) ? before[id] : undefined;
    if (old === node) continue;
    if (!countsReferences(old) && !countsReferences(node)) continue;
    if (old?.kind !== node.kind || old.children !== node.children) return true;
  }
  // a removed gate took its references along
  if (previousIds.length !== ids.length || previousIds.some((id) => !hasOwn(after, id)))
    for (const id of previousIds) if (!hasOwn(after, id) && countsReferences(before[id])) return true;
  return false;
}

function sameIds(a: readonly string[], b: readonly string[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * eventListRows of `project`, each row of `memo` kept (the same object) while
 * its node and reference count are as they were, and the memo's very list
 * while no row changed: an edit of one leaf makes one row, not one per node.
 */
export function eventRowsAfter(project: Project, memo: EventRowsMemo | null): EventRowsMemo {
  const tree = project.tree;
  if (memo && memo.tree === tree) return memo;
  const ids = nodeIdsInOrder(tree);
  if (memo && sameIds(memo.ids, ids)) return rowsOfNodesInPlace(project, ids, memo);
  const nodes = tree.nodes;
  const refs = memo && !referencesChanged(memo.tree.nodes, nodes, ids, memo.ids) ? memo.refs : referenceCounts(project);
  // where each id was, looked up
  let placeOf: Map<string, number> | null = null;
  if (memo) {
    placeOf = new Map();
    memo.ids.forEach((id, i) => placeOf!.set(id, i));
  }
  const rowNodes: TreeNode[] = new Array(ids.length);
  const rows = ids.map((id, i) => {
    const node = nodes[id];
    rowNodes[i] = node;
    return keptRow(node, refs.get(id) ?? 0, memo, placeOf?.get(id));
  });
  return { tree, ids, refs, rows, nodes: rowNodes };
}

/** The row of `node` with `count` references: the memo's row at `at` while it shows the same. */
function keptRow(node: TreeNode, count: number, memo: EventRowsMemo | null, at: number | undefined): EventRow {
  const oldRow = at === undefined ? undefined : memo!.rows[at];
  if (oldRow && memo!.nodes[at!] === node && oldRow.refs === count) return oldRow;
  const row = eventRowOf(node, count);
  return oldRow && ROW_FIELDS.every((f) => oldRow[f] === row[f]) ? oldRow : row;
}

/**
 * eventRowsAfter while the ids keep their places (an edit of nodes, not of the
 * tree's shape): one look-up per node finds those that changed, and only their
 * rows are made again, unless a changed gate changed what is referenced.
 */
function rowsOfNodesInPlace(project: Project, ids: readonly string[], memo: EventRowsMemo): EventRowsMemo {
  const nodes = project.tree.nodes;
  const changed: number[] = [];
  for (let i = 0; i < ids.length; i++) if (nodes[ids[i]] !== memo.nodes[i]) changed.push(i);
  if (changed.length === 0) return { ...memo, tree: project.tree, ids };
  const rowNodes = memo.nodes.slice();
  let refsChanged = false;
  for (const i of changed) {
    const old = memo.nodes[i];
    const node = nodes[ids[i]];
    rowNodes[i] = node;
    if ((countsReferences(old) || countsReferences(node)) && (old.kind !== node.kind || old.children !== node.children)) refsChanged = true;
  }
  if (refsChanged) {
    // a count may change in any row
    const refs = referenceCounts(project);
    const rows = ids.map((id, i) => keptRow(rowNodes[i], refs.get(id) ?? 0, memo, i));
    return { tree: project.tree, ids, refs, rows: rows.every((r, i) => r === memo.rows[i]) ? memo.rows : rows, nodes: rowNodes };
  }
  let rows: EventRow[] | null = null;
  for (const i of changed) {
    const row = keptRow(rowNodes[i], memo.rows[i].refs, memo, i);
    if (row !== memo.rows[i]) (rows ??= memo.rows.slice())[i] = row;
  }
  return { tree: project.tree, ids, refs: memo.refs, rows: rows ?? memo.rows, nodes: rowNodes };
}

const ROW_FIELDS: readonly (keyof EventRow)[] = [
  "id",
  "label",
  "kind",
  "kindLabel",
  "isLeaf",
  "prob",
  "rate",
  "probMode",
  "refs",
  "missingProb",
  "shared",
  "houseState",
];

/**
 * The probability the 数据 column shows and sorts by: a leaf in rate mode shows
 * its rate, so a probability it keeps from before its mode changed is not
 * shown and does not place it (it sorts with the rows without a value).
 */
function shownProb(row: EventRow): number | null {
  return row.probMode !== "rate" && typeof row.prob === "number" ? row.prob : null;
}

/** The field a sort by `key` reads beside the id. */
function sortField(row: EventRow, key: EventSortKey | string): unknown {
  switch (key) {
    case "label":
      return row.label;
    case "kind":
      return row.kind;
    case "refs":
      return row.refs;
    case "prob":
      return shownProb(row);
    default:
      return null;
  }
}

const labelRanks = new CollatedRanks(new Intl.Collator("zh").compare);
// what String.prototype.localeCompare uses, as compareIds does for the ids' prefixes
const prefixRanks = new CollatedRanks(new Intl.Collator().compare);

/** Places the rows' labels ahead of a sort by name (a job, run between frames while the table shows). */
export function placeEventLabels(rows: readonly EventRow[]): SlicedJob<void> {
  return labelRanks.place(rows.map((r) => r.label));
}

interface IdKey {
  prefix: string;
  prefixRank: number;
  /** The trailing digits without leading zeros ("0" stays), "" when there are none. */
  digits: string;
}

/** An id's prefix and trailing digits (leading zeros dropped), kept per id: ids are few and stay. */
const splitIds = new Map<string, { prefix: string; digits: string }>();

function splitOf(id: string): { prefix: string; digits: string } {
  let known = splitIds.get(id);
  if (!known) {
    if (splitIds.size > 200_000) splitIds.clear();
    const [prefix, digits] = splitId(id);
    known = { prefix, digits: digits.replace(/^0+(?=.)/, "") };
    splitIds.set(id, known);
  }
  return known;
}

function idKeys(rows: readonly EventRow[]): IdKey[] {
  const split = rows.map((r) => splitOf(r.id));
  const ranks = prefixRanks.ranks(new Set(split.map((p) => p.prefix)));
  return split.map(({ prefix, digits }) => ({ prefix, prefixRank: ranks.get(prefix)!, digits }));
}

/** compareIds on keys made once per row. */
function compareIdKeys(a: IdKey, b: IdKey): number {
  if (a.prefix !== b.prefix) return a.prefixRank - b.prefixRank;
  if (!a.digits || !b.digits) return a.digits ? 1 : b.digits ? -1 : 0;
  if (a.digits.length !== b.digits.length) return a.digits.length < b.digits.length ? -1 : 1;
  return a.digits < b.digits ? -1 : a.digits > b.digits ? 1 : 0;
}

/** Sorted rows; ties (and rows without a probability, which always come last) follow the ids. */
export function sortEventRows(rows: readonly EventRow[], key: EventSortKey | string, direction: SortDirection | string): EventRow[] {
  return sortedEventOrder(rows, key, direction).map((i) => rows[i]);
}

/** The order of sortEventRows as a comparison of places in `rows` (a total order: ties follow the ids). */
function eventOrderCompare(rows: readonly EventRow[], key: EventSortKey | string, direction: SortDirection | string): (i: number, j: number) => number {
  const sign = direction === "asc" ? 1 : -1;
  const ids = idKeys(rows);
  const byId = (i: number, j: number) => compareIdKeys(ids[i], ids[j]);
  let primary: ((i: number, j: number) => number) | null = null;
  switch (key) {
    case "label": {
      const ranks = labelRanks.ranks(new Set(rows.map((r) => r.label)));
      const rank = rows.map((r) => ranks.get(r.label)!);
      primary = (i, j) => sign * (rank[i] - rank[j]);
      break;
    }
    case "kind":
      primary = (i, j) => sign * (eventKindOrder[rows[i].kind] - eventKindOrder[rows[j].kind]);
      break;
    case "refs":
      primary = (i, j) => sign * (rows[i].refs - rows[j].refs);
      break;
    case "prob": {
      const prob = rows.map(shownProb);
      primary = (i, j) => {
        const x = prob[i];
        const y = prob[j];
        if (x === null || y === null) return x === y ? 0 : x === null ? 1 : -1;
        return sign * (x - y);
      };
      break;
    }
  }
  const by = primary;
  return by ? (i, j) => by(i, j) || byId(i, j) : (i, j) => sign * byId(i, j);
}

/** The places of the rows in sorted order (see sortEventRows). */
export function sortedEventOrder(rows: readonly EventRow[], key: EventSortKey | string, direction: SortDirection | string): number[] {
  const order = rows.map((_, i) => i);
  order.sort(eventOrderCompare(rows, key, direction));
  return order;
}

/** Past this many moved rows a new order is sorted afresh rather than mended. */
const MENDED_ROWS_LIMIT = 64;

/**
 * sortedEventOrder of `rows`, made from `order`, the same sort of `previous`:
 * the same order while the ids keep their places and no sorted field
 * changed; with the few rows whose field changed taken out and put back in
 * their places (by binary search) while that is all; else sorted afresh.
 */
export function resortedEventOrder(
  previous: readonly EventRow[],
  order: readonly number[],
  rows: readonly EventRow[],
  key: EventSortKey | string,
  direction: SortDirection | string,
): number[] {
  if (previous.length !== rows.length || order.length !== rows.length) return sortedEventOrder(rows, key, direction);
  const moved: number[] = [];
  for (let i = 0; i < rows.length; i++) {
    const a = previous[i];
    const b = rows[i];
    if (a === b) continue;
    if (a.id !== b.id) return sortedEventOrder(rows, key, direction);
    if (sortField(a, key) !== sortField(b, key)) {
      moved.push(i);
      if (moved.length > MENDED_ROWS_LIMIT) return sortedEventOrder(rows, key, direction);
    }
  }
  if (moved.length === 0) return order as number[];
  const compare = eventOrderCompare(rows, key, direction);
  const out = dropPlaces(order, new Set(moved));
  for (const i of moved) {
    let lo = 0;
    let hi = out.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (compare(out[mid], i) < 0) lo = mid + 1;
      else hi = mid;
    }
    out.splice(lo, 0, i);
  }
  return out;
}

function dropPlaces(order: readonly number[], drop: ReadonlySet<number>): number[] {
  const out: number[] = [];
  for (const i of order) if (!drop.has(i)) out.push(i);
  return out;
}
