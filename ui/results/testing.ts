// Fixtures of analysis results for the result views' tests.
import type { Quantitative, TreeAnalysis } from "../document/engineTypes";

export function analysisOf(fields: Partial<TreeAnalysis> = {}): TreeAnalysis {
  return {
    min_cut_sets: [["X1"]],
    min_path_sets: [["X1"]],
    structural_importance: [],
    quantitative: null,
    missing_prob_events: [],
    node_probabilities: [],
    min_cut_sequences: [],
    cut_sequences_approximate: false,
    ...fields,
  };
}

export function quantitativeOf(fields: Partial<Quantitative> = {}): Quantitative {
  return {
    top_probability: 0.1,
    top_probability_std_error: null,
    cut_set_probability: [],
    birnbaum: [],
    fussell_vesely: [],
    raw: [],
    rrw: [],
    mttf: { kind: "not_applicable" },
    ...fields,
  };
}

/** jsdom has no ResizeObserver; the charts' container needs one. */
export function installResizeObserver(): void {
  if (typeof globalThis.ResizeObserver !== "undefined") return;
  globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
}
