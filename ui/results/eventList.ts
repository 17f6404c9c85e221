// One row per node of a project with what the event table, the derivations and
// the basic-event list show, and the sorting of those rows.
import type { NodeKind, Project, ProbMode } from "../document/projectModel";
import { childrenOf } from "../document/treeQueries";
import { compareIds } from "../document/analysisClient";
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
  for (const node of Object.values(project.tree.nodes)) {
    if (node.kind !== "top" && node.kind !== "intermediate") continue;
    for (const child of childrenOf(node)) refs.set(child, (refs.get(child) ?? 0) + 1);
  }
  return refs;
}

/** One row per node, in the order of the project's nodes. */
export function eventListRows(project: Project): EventRow[] {
  const refs = referenceCounts(project);
  return Object.values(project.tree.nodes).map((node) => {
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

const zhCollator = new Intl.Collator("zh");

/** Sorted rows; ties (and rows without a probability, which always come last) follow the ids. */
export function sortEventRows(rows: readonly EventRow[], key: EventSortKey | string, direction: SortDirection | string): EventRow[] {
  const sign = direction === "asc" ? 1 : -1;
  const byId = (a: EventRow, b: EventRow) => compareIds(a.id, b.id);
  let primary: (a: EventRow, b: EventRow) => number;
  switch (key) {
    case "label":
      primary = (a, b) => sign * zhCollator.compare(a.label, b.label);
      break;
    case "kind":
      primary = (a, b) => sign * (eventKindOrder[a.kind] - eventKindOrder[b.kind]);
      break;
    case "refs":
      primary = (a, b) => sign * (a.refs - b.refs);
      break;
    case "prob":
      primary = (a, b) => {
        const x = typeof a.prob === "number" ? a.prob : null;
        const y = typeof b.prob === "number" ? b.prob : null;
        if (x === null || y === null) return x === y ? 0 : x === null ? 1 : -1;
        return sign * (x - y);
      };
      break;
    default:
      return [...rows].sort((a, b) => sign * byId(a, b));
  }
  return [...rows].sort((a, b) => primary(a, b) || byId(a, b));
}
