// The analyses of a document: the tree analysis, the F(t) curve and the
// derivation view. An answer that arrives after the project changed in what
// the analysis reads is dropped, never stored as the current result.
import {
  analysisCacheKey,
  analysisErrorMessages,
  analyzeCurve,
  analyzeProcess,
  analyzeTree,
  buildAnalysisRequest,
  type TreeAnalysis,
} from "./analysisClient";
import { useUiStore } from "../shell/uiStore";
import { withDoc } from "./docState";
import type { GetState, SetState } from "./documentStore";

export interface ComputeActions {
  compute(docId?: string): Promise<void>;
  computeCurve(docId: string | undefined, key: string): Promise<void>;
  computeProcess(docId: string | undefined, key: string): Promise<void>;
  setAnalysis(docId: string, result: TreeAnalysis | null, messages: string[] | null): void;
}

export const CURVE_POINTS = 60;
export const CURVE_FAILED = "曲线计算失败";
export const PROCESS_FAILED = "计算过程失败";

/** Running curve and derivation computations, as document id + "::" + key. */
const runningCurves = new Set<string>();
const runningProcesses = new Set<string>();

/** The latest tree analysis started per document; an older one's answer is not applied. */
const latestTreeRun = new Map<string, number>();
let treeRunCounter = 0;

function stillRunningFor(running: ReadonlySet<string>, docId: string): boolean {
  const prefix = docId + "::";
  for (const mark of running) if (mark.startsWith(prefix)) return true;
  return false;
}

export function computeActions(set: SetState, get: GetState): ComputeActions {
  const resolveDoc = (docId?: string) => {
    const id = docId ?? get().activeId;
    const doc = get().docs[id];
    return doc ? { id, doc } : null;
  };

  return {
    async compute(docId) {
      const target = resolveDoc(docId);
      if (!target) return;
      const { id } = target;
      const request = buildAnalysisRequest(target.doc.project);
      // What the engine reads of the project: an answer counts for the
      // current project only while this is still the same.
      const requestText = JSON.stringify(request);
      const run = ++treeRunCounter;
      latestTreeRun.set(id, run);
      get().patchDoc(id, { computing: true, computeError: null });

      let answer: { ok: true; result: TreeAnalysis } | { ok: false; messages: string[] };
      try {
        answer = { ok: true, result: await analyzeTree(request) };
      } catch (error) {
        answer = { ok: false, messages: analysisErrorMessages(error) };
      }

      const doc = get().docs[id];
      if (latestTreeRun.get(id) !== run) {
        // A newer analysis of this document owns its state now.
        return;
      }
      latestTreeRun.delete(id);
      if (!doc) {
        if (answer.ok) useUiStore.getState().pulseCompute();
        return;
      }
      if (JSON.stringify(buildAnalysisRequest(doc.project)) !== requestText) {
        // Computed for a project that has been edited since: not this project's result.
        get().patchDoc(id, { computing: false });
        return;
      }
      if (answer.ok) {
        get().patchDoc(id, { result: answer.result, computing: false });
        useUiStore.getState().pulseCompute();
      } else {
        get().patchDoc(id, { result: null, computing: false, computeError: answer.messages });
      }
    },

    async computeCurve(docId, key) {
      const target = resolveDoc(docId);
      if (!target) return;
      const { id } = target;
      const mark = id + "::" + key;
      if (runningCurves.has(mark)) return;
      runningCurves.add(mark);
      get().patchDoc(id, { curveComputing: true, curveError: null });
      try {
        let fields;
        try {
          const points = await analyzeCurve(buildAnalysisRequest(target.doc.project), CURVE_POINTS);
          fields = { curve: points, curveKey: key, curveComputing: false, curveError: null };
        } catch {
          fields = { curve: null, curveKey: key, curveComputing: false, curveError: [CURVE_FAILED] };
        }
        const doc = get().docs[id];
        if (!doc) return;
        runningCurves.delete(mark);
        if (analysisCacheKey(doc.project) !== key) {
          // Dropped; the flag goes down unless another curve is still on its way.
          if (!stillRunningFor(runningCurves, id)) get().patchDoc(id, { curveComputing: false });
          return;
        }
        set((s) => withDoc(s, id, fields));
      } finally {
        runningCurves.delete(mark);
      }
    },

    async computeProcess(docId, key) {
      const target = resolveDoc(docId);
      if (!target) return;
      const { id } = target;
      if (target.doc.processKey === key) return;
      const mark = id + "::" + key;
      if (runningProcesses.has(mark)) return;
      runningProcesses.add(mark);
      get().patchDoc(id, { processComputing: true, processError: null });
      try {
        let fields;
        try {
          const view = await analyzeProcess(buildAnalysisRequest(target.doc.project));
          fields = { process: view, processKey: key, processComputing: false, processError: null };
        } catch {
          fields = { process: null, processKey: key, processComputing: false, processError: [PROCESS_FAILED] };
        }
        const doc = get().docs[id];
        if (!doc) return;
        runningProcesses.delete(mark);
        if (analysisCacheKey(doc.project) !== key) {
          if (!stillRunningFor(runningProcesses, id)) get().patchDoc(id, { processComputing: false });
          return;
        }
        set((s) => withDoc(s, id, fields));
      } finally {
        runningProcesses.delete(mark);
      }
    },

    setAnalysis(docId, result, messages) {
      get().patchDoc(docId, { result, computeError: messages, computing: false });
    },
  };
}
