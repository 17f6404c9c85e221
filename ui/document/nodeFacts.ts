// What the program calls each node kind and gate type, and the probability the
// analysis uses for a leaf: plain facts of the model, shared by the views, the
// assistant and the export workers. No store, React or platform code here, so
// a worker that needs a name or a probability bundles only this file.
import type { GateTypeName, NodeKind, ProbMode } from "./treeModel";

const gateTypeNames: Readonly<Record<GateTypeName, string>> = {
  and: "与门",
  or: "或门",
  vote: "表决门",
  inhibit: "禁门",
  pand: "优先与门",
  seq: "顺序门",
  spare: "备件门",
  fdep: "功能相关门",
};

/** The gate type's name; a type this program does not know (a file may hold any text) shows as itself. */
export function gateTypeName(type: string): string {
  return Object.hasOwn(gateTypeNames, type) ? gateTypeNames[type as GateTypeName] : type;
}

export const panelKindNames: Readonly<Record<NodeKind, string>> = {
  top: "顶事件",
  intermediate: "中间事件",
  basic: "基本事件",
  undeveloped: "未展开事件",
  conditional: "条件事件",
  house: "屋形事件（开关）",
};

/** The probability the analysis uses for a leaf, or null when it has none. */
export function effectiveProb(
  probMode: ProbMode | undefined | null,
  prob: number | null | undefined,
  rate: number | null | undefined,
  taskTime: number | null | undefined,
): number | null {
  if (probMode === "rate") {
    if (typeof rate !== "number" || typeof taskTime !== "number") return null;
    return 1 - Math.exp(-rate * taskTime);
  }
  return typeof prob === "number" ? prob : null;
}
