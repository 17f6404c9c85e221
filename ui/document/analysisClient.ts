// The web UI's side of the analysis commands: request building, the three
// calls, cache keys, messages and the shared formatting helpers.
import { invoke } from "../platform";
import type { CurvePoint, ProcessView, Tree, TreeAnalysis } from "./engineTypes";
import { unpackTreeAnalysisSliced } from "./packedAnalysis";

export * from "./engineTypes";
export { buildAnalysisRequest, analysisCacheKey } from "./analysisRequest";
export { analysisErrorMessages, isCancelled, isMissingBridge, CANCELLED } from "./analysisMessages";
export { formatProb, formatProbCanvas, formatProbReport, formatNumber12 } from "./probFormat";
export { splitId, subscriptId, texId, compareIds, sortIds, formatIdList } from "./idFormat";
export { isExpandableNode, hasDynamicGates, hasRateEvents, spareRoleOf, isSpareStandby } from "./treeClassify";

const GATE_TYPES = new Set(["and", "or", "vote", "inhibit", "pand", "spare", "seq", "fdep"]);

/**
 * Gates of a type the engine cannot read (a file written elsewhere): refused
 * here as validation errors that name each gate by its id, where the engine
 * would reject the whole request with the position of the first one.
 */
function unreadableGates(tree: Tree): { kind: "unknown_gate_type"; id: string; type: string }[] | null {
  const bad = tree.gates
    .filter((g) => !GATE_TYPES.has(g.gate?.type as string))
    .map((g) => ({ kind: "unknown_gate_type" as const, id: g.id, type: String(g.gate?.type ?? "") }));
  return bad.length > 0 ? bad : null;
}

/** The document tab an analysis runs for: the host cancels a document's analyses by it. */
const forDoc = (args: Record<string, unknown>, docId: string | undefined) => (docId === undefined ? args : { ...args, docId });

/**
 * Rejects with the engine's validation-error array or a text. The sets travel
 * packed and are read back in slices across tasks (packedAnalysis.ts).
 */
export function analyzeTree(tree: Tree, docId?: string): Promise<TreeAnalysis> {
  const refused = unreadableGates(tree);
  if (refused) return Promise.reject(refused);
  return invoke<unknown>("analyze_tree", forDoc({ tree, packedSets: true }, docId)).then((a) => unpackTreeAnalysisSliced(a));
}

export function analyzeCurve(tree: Tree, numPoints = 60, docId?: string): Promise<CurvePoint[]> {
  const refused = unreadableGates(tree);
  if (refused) return Promise.reject(refused);
  return invoke<CurvePoint[]>("analyze_curve", forDoc({ tree, numPoints }, docId));
}

/**
 * `withoutCutSets`: a static view comes without its per-set rows (empty
 * `cut_sets`), for a caller that reads only the event table and the totals.
 */
export function analyzeProcess(tree: Tree, docId?: string, options?: { withoutCutSets?: boolean }): Promise<ProcessView> {
  const refused = unreadableGates(tree);
  if (refused) return Promise.reject(refused);
  const args = options?.withoutCutSets ? { tree, withoutCutSets: true } : { tree };
  return invoke<ProcessView>("analyze_process", forDoc(args, docId));
}

/**
 * Asks the host to stop every analysis of the document running now. Harmless
 * where the host has no such command: the caller drops those answers anyway.
 */
export async function cancelAnalyses(docId: string): Promise<void> {
  try {
    await invoke("cancel_analysis", { docId });
  } catch {
    // an older host, or no bridge: nothing runs there that could be stopped
  }
}
