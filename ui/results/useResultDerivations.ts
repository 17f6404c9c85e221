// The derivation models the results page offers for the active result.
import { useMemo } from "react";
import type { ProcessView, TreeAnalysis } from "../document/engineTypes";
import type { Project } from "../document/treeModel";
import type { Derivation } from "./derivationModel";
import { topProbabilityDerivation } from "./topProbabilityDerivation";
import { cutSetDerivation } from "./cutSetDerivation";
import { importanceDerivation } from "./importanceDerivation";
import { markovDerivation } from "./markovDerivation";
import { cutSequenceDerivation } from "./cutSequenceDerivation";

export interface ResultDerivations {
  top: Derivation | null;
  cutSets: Derivation | null;
  importance: Derivation | null;
  cutSequences: Derivation | null;
}

/** `process` counts only while it belongs to the current project (`processCurrent`). */
export function resultDerivations(result: TreeAnalysis, project: Project, dynamic: boolean, process: ProcessView | null, processCurrent: boolean): ResultDerivations {
  return {
    top: dynamic ? (processCurrent ? markovDerivation(process) : null) : topProbabilityDerivation(result, project),
    cutSets: dynamic ? null : cutSetDerivation(result, project),
    importance: dynamic ? null : importanceDerivation(result),
    cutSequences: dynamic ? cutSequenceDerivation(result) : null,
  };
}

export function useResultDerivations(
  result: TreeAnalysis | null,
  project: Project | undefined,
  dynamic: boolean,
  process: ProcessView | null,
  processCurrent: boolean,
): ResultDerivations | null {
  return useMemo(
    () => (result && project ? resultDerivations(result, project, dynamic, process, processCurrent) : null),
    [result, project, dynamic, process, processCurrent],
  );
}
