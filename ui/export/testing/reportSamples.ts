// Small analysed trees for the report tests.
import type { ProcessView, TreeAnalysis } from "../../document/analysisClient";
import type { Project } from "../../document/treeModel";
import { basic, gate, leaf, project, top } from "../../document/testing/projectBuilder";

export const staticProject: Project = project(
  [
    top("T", "or", ["G1", "X3"], { label: "储罐泄漏" }),
    gate("G1", { type: "vote" }, ["X1", "X2", "H1"], { label: "两路失效" }),
    basic("X1", { label: "阀门失效", prob: 0.01, probSource: "手册" }),
    basic("X2", { label: "泵失效", probMode: "rate", rate: 1e-5, prob: 0.9 }),
    basic("X3", { label: "人员误操作", prob: 0.001 }),
    leaf("house", "H1", { label: "检修", state: false }),
  ],
  { taskTime: 1000, meta: { name: "储罐区", createdAt: "", updatedAt: "" } },
);

export const staticResult: TreeAnalysis = {
  min_cut_sets: [["X3"], ["X1"], ["X2"]],
  min_path_sets: [["X1", "X2", "X3"]],
  structural_importance: [
    { event: "X1", value: 0.5 },
    { event: "X2", value: 0.5 },
    { event: "X3", value: 0.25 },
  ],
  quantitative: {
    top_probability: 0.0209,
    top_probability_std_error: null,
    cut_set_probability: [0.001, 0.01, 0.00995],
    birnbaum: [
      { event: "X1", value: 0.98 },
      { event: "X2", value: 0.98 },
      { event: "X3", value: 0.979 },
    ],
    fussell_vesely: [
      { event: "X1", value: 0.478 },
      { event: "X2", value: 0.478 },
      { event: "X3", value: 0.0000123456 },
    ],
    raw: [{ event: "X1", value: 47.8 }],
    rrw: [{ event: "X1", value: 1.9 }],
    mttf: { kind: "finite", value: 12345.678 },
  },
  missing_prob_events: [],
  node_probabilities: [],
  min_cut_sequences: [],
  cut_sequences_approximate: false,
};

export const staticProcess: ProcessView = {
  kind: "static",
  event_probs: [
    { id: "X1", rate: null, prob_input: 0.01, q: 0.01 },
    { id: "X2", rate: 1e-5, prob_input: null, q: 0.00995 },
  ],
  cut_sets: [],
  task_time: 1000,
  top_exact: 0.0209,
  top_rare_event: 0.02095,
  top_upper_bound: 0.020899999,
  mttf: { kind: "finite", value: 12345.678 },
  method: "bdd",
};

export const dynamicProject: Project = project(
  [
    top("T", "spare", ["X1", "X2"], { label: "供电中断" }),
    basic("X1", { label: "主电源", probMode: "rate", rate: 0.001 }),
    basic("X2", { label: "备用电源", probMode: "rate", rate: 0.002, dormancy: 0.5 }),
  ],
  { taskTime: 100 },
);

/** As the engine answers a dynamic tree: no static cut sets, the skeleton's path sets, cut sequences. */
export const dynamicResult: TreeAnalysis = {
  min_cut_sets: [],
  min_path_sets: [["X1"], ["X2"]],
  structural_importance: [],
  quantitative: {
    top_probability: 0.0123,
    top_probability_std_error: null,
    cut_set_probability: [],
    birnbaum: [],
    fussell_vesely: [],
    raw: [],
    rrw: [],
    mttf: { kind: "finite", value: 1500 },
  },
  missing_prob_events: [],
  node_probabilities: [],
  min_cut_sequences: [
    { events: ["X2", "X1"], ordered: false, probability: 0.001 },
    { events: ["X1", "X2"], ordered: true, probability: 0.0113 },
  ],
  cut_sequences_approximate: false,
};

export const dynamicProcess: Extract<ProcessView, { kind: "dynamic" }> = {
  kind: "dynamic",
  states: [
    { index: 0, failed_events: [], is_initial: true, is_top_failed: false, is_absorbing: false },
    { index: 1, failed_events: ["X1"], is_initial: false, is_top_failed: false, is_absorbing: false },
    { index: 2, failed_events: ["X1", "X2"], is_initial: false, is_top_failed: true, is_absorbing: true },
  ],
  transitions: [
    { from: 0, to: 1, event: "X1", rate: 0.001 },
    { from: 1, to: 2, event: "X2", rate: 0.002 },
  ],
  levels: [],
  lambda: 0.003,
  task_time: 100,
  top_probability: 0.0123,
  mttf: { kind: "infinite" },
  total_states: 3,
  truncated: false,
  method: "uniformization",
};

/** A Monte Carlo estimate of a static tree: no cut or path sets. */
export function monteCarloResult(p: number, sigma: number): TreeAnalysis {
  return {
    ...staticResult,
    min_cut_sets: [],
    min_path_sets: [],
    structural_importance: [],
    quantitative: {
      ...staticResult.quantitative!,
      top_probability: p,
      top_probability_std_error: sigma,
      cut_set_probability: [],
      birnbaum: [],
      fussell_vesely: [],
      raw: [],
      rrw: [],
    },
  };
}

export const qualitativeResult: TreeAnalysis = { ...staticResult, quantitative: null, missing_prob_events: ["X3", "X1"] };
