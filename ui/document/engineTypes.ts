// The analysis engine's input and result forms, as they travel over the
// command bridge (snake_case members).
import type { SolveMethod } from "./projectModel";

export type GateType =
  | { type: "and" }
  | { type: "or" }
  | { type: "vote"; k: number }
  | { type: "inhibit" }
  | { type: "pand" }
  | { type: "spare" }
  | { type: "seq" }
  | { type: "fdep" };

export interface Gate {
  id: string;
  gate: GateType;
  inputs: string[];
}

export type BasicEvent = { id: string; prob: number | null; dormancy: number | null } | { id: string; rate: number | null; dormancy: number | null };

export interface HouseEvent {
  id: string;
  state: boolean;
}

export interface Tree {
  top: string;
  gates: Gate[];
  events: BasicEvent[];
  houses: HouseEvent[];
  task_time: number | null;
  mc_trials: number | null;
  solve_method: SolveMethod | null;
}

export type ValidationError =
  | { kind: "duplicate_id"; id: string }
  | { kind: "top_not_gate" }
  | { kind: "unknown_ref"; from: string; to: string }
  | { kind: "empty_gate"; id: string }
  | { kind: "vote_k_out_of_range"; id: string }
  | { kind: "inhibit_arity"; id: string }
  | { kind: "cycle"; at: string }
  | { kind: "prob_out_of_range"; id: string }
  | { kind: "too_deep"; limit: number }
  | { kind: "too_many_cut_sets"; count: number }
  | { kind: "missing_task_time" }
  | { kind: "too_many_states"; count: number; state_limit?: StateLimit; limit?: number }
  | { kind: "spare_arity"; id: string }
  | { kind: "dormancy_out_of_range"; id: string }
  | { kind: "seq_arity"; id: string }
  | { kind: "fdep_arity"; id: string }
  | { kind: "spare_input_not_basic"; gate: string; input: string };

export interface ImportanceEntry {
  event: string;
  value: number;
}

export interface NodeProbability {
  node_id: string;
  prob: number;
}

export interface CutSequence {
  events: string[];
  ordered: boolean;
  probability: number | null;
}

export type Mttf = { kind: "finite"; value: number } | { kind: "infinite" } | { kind: "not_applicable" };

export interface Quantitative {
  top_probability: number;
  top_probability_std_error: number | null;
  cut_set_probability: number[];
  birnbaum: ImportanceEntry[];
  fussell_vesely: ImportanceEntry[];
  raw: ImportanceEntry[];
  rrw: ImportanceEntry[];
  mttf: Mttf;
  /** Why the top probability is a Monte Carlo estimate; null or absent for an exact answer. */
  monte_carlo_reason?: MonteCarloReason | null;
}

/** Asked for, or the automatic method's fallback from a chain with too many states or too stiff to solve. */
/** Which Markov limit a too_many_states refusal hit. */
export type StateLimit = "states" | "events" | "pands" | "spares" | "standbys";

export type MonteCarloReason = "requested" | "too_many_states" | "stiff_chain";

export interface TreeAnalysis {
  min_cut_sets: string[][];
  min_path_sets: string[][];
  structural_importance: ImportanceEntry[];
  quantitative: Quantitative | null;
  missing_prob_events: string[];
  node_probabilities: NodeProbability[];
  min_cut_sequences: CutSequence[];
  cut_sequences_approximate: boolean;
  /** Why the cut-sequence search gave up (set with `cut_sequences_approximate`). */
  cut_sequences_limit?: CutSequenceLimit | null;
}

export type CutSequenceLimit = "too_many_cut_sets" | "set_too_large" | "model_too_large" | "stiff_chain";

export interface CurvePoint {
  t: number;
  unreliability: number;
  density: number | null;
}

export interface StaticEventProb {
  id: string;
  rate: number | null;
  prob_input: number | null;
  q: number;
}

export interface StaticCutSet {
  events: string[];
  probability: number;
  contribution: number;
}

export interface MarkovStateView {
  index: number;
  failed_events: string[];
  is_initial: boolean;
  is_top_failed: boolean;
  is_absorbing: boolean;
}

export interface MarkovTransition {
  from: number;
  to: number;
  event: string;
  rate: number;
}

/** Counts of the states with `failed_count` failed events. */
export interface MarkovLevel {
  failed_count: number;
  states: number;
  top_failed_states: number;
  out_transitions: number;
}

export type ProcessView =
  | {
      kind: "static";
      event_probs: StaticEventProb[];
      cut_sets: StaticCutSet[];
      task_time: number | null;
      top_exact: number;
      top_rare_event: number;
      top_upper_bound: number;
      mttf: Mttf;
      method: string;
    }
  | {
      kind: "dynamic";
      states: MarkovStateView[];
      transitions: MarkovTransition[];
      levels: MarkovLevel[];
      lambda: number;
      task_time: number | null;
      top_probability: number;
      mttf: Mttf;
      total_states: number;
      truncated: boolean;
      method: string;
    }
  | { kind: "not_available"; reason: string; code?: ProcessUnavailableCode };

/** Why no derivation view exists, as the engine names it. */
export type ProcessUnavailableCode = "monte_carlo" | "missing_prob" | "too_many_cut_sets" | "too_many_states" | "stiff_chain" | "too_many_states_exact";
