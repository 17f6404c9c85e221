// The web UI's side of the analysis commands: request building, the three
// calls, cache keys, messages and the shared formatting helpers.
import { invoke } from "../platform";
import type { CurvePoint, ProcessView, Tree, TreeAnalysis } from "./engineTypes";
import { unpackTreeAnalysis } from "./packedAnalysis";

export * from "./engineTypes";
export { buildAnalysisRequest, analysisCacheKey } from "./analysisRequest";
export { analysisErrorMessages } from "./analysisMessages";
export { formatProb, formatProbCanvas, formatProbReport, formatNumber12 } from "./probFormat";
export { splitId, subscriptId, texId, compareIds, sortIds, formatIdList } from "./idFormat";
export {
  isDynamicGateType,
  isExpandableNode,
  hasDynamicGates,
  hasRateEvents,
  spareRoleOf,
  isSpareStandby,
  type SpareRole,
} from "./treeClassify";

/** Rejects with the engine's validation-error array or a text. The sets travel packed (packedAnalysis.ts). */
export function analyzeTree(tree: Tree): Promise<TreeAnalysis> {
  return invoke<unknown>("analyze_tree", { tree, packedSets: true }).then(unpackTreeAnalysis);
}

export function analyzeCurve(tree: Tree, numPoints = 60): Promise<CurvePoint[]> {
  return invoke<CurvePoint[]>("analyze_curve", { tree, numPoints });
}

export function analyzeProcess(tree: Tree): Promise<ProcessView> {
  return invoke<ProcessView>("analyze_process", { tree });
}
