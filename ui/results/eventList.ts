// One row per node of a project with what the event table, the derivations and
// the basic-event list show, and the sorting of those rows.
import { nodesInOrder, type NodeKind, type Project, type ProbMode } from "../document/projectModel";
import { childrenOf } from "../document/treeQueries";
import { splitId } from "../document/idFormat";
import { CollatedRanks } from "./collatedRanks";
import type { SlicedJob } from "./slicedWork";
import type { SortDirection } from "./resultHelpers";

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

export const eventKindLabels: Readonly<Record<NodeKind, string>> = {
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

/** One row per node, in the order of the project's nodes. */
export function eventListRows(project: Project): EventRow[] {
  const refs = referenceCounts(project);
  return nodesInOrder(project.tree).map((node) => {
    const isLeaf = isLeafKind(node.kind);
    const count = refs.get(node.id) ?? 0;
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
  });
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
 * The rows with each one that equals the row of the same id in `previous`
 * replaced by that earlier object, so a table drawing rows by identity redraws
 * only those an edit changed.
 */
export function keepUnchangedRows(rows: EventRow[], previous: readonly EventRow[]): EventRow[] {
  if (previous.length === 0) return rows;
  // the nodes mostly keep their places: the row at the same place first, else by id
  let before: Map<string, EventRow> | null = null;
  return rows.map((row, i) => {
    let old: EventRow | undefined = previous[i];
    if (old?.id !== row.id) old = (before ??= new Map(previous.map((r) => [r.id, r]))).get(row.id);
    return old && ROW_FIELDS.every((f) => old[f] === row[f]) ? old : row;
  });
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
      return typeof row.prob === "number" ? row.prob : null;
    default:
      return null;
  }
}

/** True when a sort by `key` of `next` gives the order it gave for `previous`: the same ids in the same places, and the same sorted field. */
export function sameSortInputs(previous: readonly EventRow[], next: readonly EventRow[], key: EventSortKey | string): boolean {
  if (previous.length !== next.length) return false;
  for (let i = 0; i < next.length; i++) {
    const a = previous[i];
    const b = next[i];
    if (a !== b && (a.id !== b.id || sortField(a, key) !== sortField(b, key))) return false;
  }
  return true;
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

function idKeys(rows: readonly EventRow[]): IdKey[] {
  const split = rows.map((r) => splitId(r.id));
  const ranks = prefixRanks.ranks(split.map(([prefix]) => prefix));
  return split.map(([prefix, digits]) => ({ prefix, prefixRank: ranks.get(prefix)!, digits: digits.replace(/^0+(?=.)/, "") }));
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

/** The places of the rows in sorted order (see sortEventRows). */
export function sortedEventOrder(rows: readonly EventRow[], key: EventSortKey | string, direction: SortDirection | string): number[] {
  const sign = direction === "asc" ? 1 : -1;
  const ids = idKeys(rows);
  const byId = (i: number, j: number) => compareIdKeys(ids[i], ids[j]);
  let primary: ((i: number, j: number) => number) | null = null;
  switch (key) {
    case "label": {
      const ranks = labelRanks.ranks(rows.map((r) => r.label));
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
      const prob = rows.map((r) => (typeof r.prob === "number" ? r.prob : null));
      primary = (i, j) => {
        const x = prob[i];
        const y = prob[j];
        if (x === null || y === null) return x === y ? 0 : x === null ? 1 : -1;
        return sign * (x - y);
      };
      break;
    }
  }
  const order = rows.map((_, i) => i);
  const by = primary;
  order.sort(by ? (i, j) => by(i, j) || byId(i, j) : (i, j) => sign * byId(i, j));
  return order;
}
