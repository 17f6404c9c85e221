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
  cancelAnalyses,
  CANCELLED,
  isCancelled,
  type TreeAnalysis,
} from "./analysisClient";
import { rejectionText } from "../platform/commandError";
import { useUiStore } from "../shell/uiStore";
import { withDoc, type DocState } from "./docState";
import type { GetState, SetState, ComputeActions } from "./documentStoreTypes";

const CURVE_POINTS = 60;
const CURVE_FAILED = "曲线计算失败";
const PROCESS_FAILED = "计算过程失败";

/** Running curve and derivation computations, as document id + "::" + key. */
const runningCurves = new Set<string>();
const runningProcesses = new Set<string>();

/** The latest tree analysis started per document; an older one's answer is not applied. */
const latestTreeRun = new Map<string, number>();
let treeRunCounter = 0;

/** Raised per document by a cancel: a run started under an older value is dropped. */
const cancelGeneration = new Map<string, number>();
const generationOf = (docId: string) => cancelGeneration.get(docId) ?? 0;

/** The failure text of a curve or derivation view: the general one, then the host's own words. */
function failureMessages(general: string, error: unknown): string[] {
  if (isCancelled(error)) return [CANCELLED];
  const [first] = analysisErrorMessages(error);
  return rejectionText(error) !== null || Array.isArray(error) ? [general + "：" + first] : [general];
}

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
      const generation = generationOf(id);
      latestTreeRun.set(id, run);
      get().patchDoc(id, { computing: true, computeError: null });

      let answer: { ok: true; result: TreeAnalysis } | { ok: false; messages: string[] };
      try {
        answer = { ok: true, result: await analyzeTree(request, id) };
      } catch (error) {
        answer = { ok: false, messages: analysisErrorMessages(error, request) };
      }

      const doc = get().docs[id];
      if (latestTreeRun.get(id) !== run || generationOf(id) !== generation) {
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
      const generation = generationOf(id);
      get().patchDoc(id, { curveComputing: true, curveError: null });
      try {
        let fields;
        try {
          const points = await analyzeCurve(buildAnalysisRequest(target.doc.project), CURVE_POINTS, id);
          fields = { curve: points, curveKey: key, curveComputing: false, curveError: null };
        } catch (error) {
          fields = { curve: null, curveKey: key, curveComputing: false, curveError: failureMessages(CURVE_FAILED, error) };
        }
        const doc = get().docs[id];
        if (!doc || generationOf(id) !== generation) return;
        runningCurves.delete(mark);
        if (analysisCacheKey(doc.project) !== key) {
          // Dropped; the flag goes down unless another curve is still on its way.
          if (!stillRunningFor(runningCurves, id)) get().patchDoc(id, { curveComputing: false });
          return;
        }
        set((s) => withDoc(s, id, fields));
      } finally {
        if (generationOf(id) === generation) runningCurves.delete(mark);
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
      const generation = generationOf(id);
      get().patchDoc(id, { processComputing: true, processError: null });
      try {
        let fields;
        try {
          const view = await analyzeProcess(buildAnalysisRequest(target.doc.project), id);
          fields = { process: view, processKey: key, processComputing: false, processError: null };
        } catch (error) {
          fields = { process: null, processKey: key, processComputing: false, processError: failureMessages(PROCESS_FAILED, error) };
        }
        const doc = get().docs[id];
        if (!doc || generationOf(id) !== generation) return;
        runningProcesses.delete(mark);
        if (analysisCacheKey(doc.project) !== key) {
          if (!stillRunningFor(runningProcesses, id)) get().patchDoc(id, { processComputing: false });
          return;
        }
        set((s) => withDoc(s, id, fields));
      } finally {
        if (generationOf(id) === generation) runningProcesses.delete(mark);
      }
    },

    setAnalysis(docId, result, messages) {
      get().patchDoc(docId, { result, computeError: messages, computing: false });
    },

    cancelAnalysis(docId) {
      const id = docId ?? get().activeId;
      cancelGeneration.set(id, generationOf(id) + 1);
      latestTreeRun.delete(id);
      for (const running of [runningCurves, runningProcesses]) for (const mark of [...running]) if (mark.startsWith(id + "::")) running.delete(mark);
      void cancelAnalyses(id);
      const doc = get().docs[id];
      if (!doc) return;
      const fields: Partial<DocState> = {};
      if (doc.computing) {
        fields.computing = false;
        // an older result of this very project stays; without one the panel says what happened
        if (!doc.result) fields.computeError = [CANCELLED];
      }
      if (doc.curveComputing) Object.assign(fields, { curveComputing: false, curve: null, curveKey: analysisCacheKey(doc.project), curveError: [CANCELLED] });
      if (doc.processComputing)
        Object.assign(fields, { processComputing: false, process: null, processKey: analysisCacheKey(doc.project), processError: [CANCELLED] });
      if (Object.keys(fields).length > 0) get().patchDoc(id, fields);
    },
  };
}
