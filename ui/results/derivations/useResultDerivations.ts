// The derivation models the results page offers for the active result. A
// model is built when its dialog opens: its button only needs to know that
// it exists, which is cheap to tell even for 100,000 cut sets.
import { useMemo } from "react";
import type { ProcessView, TreeAnalysis } from "../../document/engineTypes";
import type { Project } from "../../document/treeModel";
import type { Derivation } from "./derivationModel";
import { topProbabilityDerivation } from "./topProbabilityDerivation";
import { cutSetDerivation } from "./cutSetDerivation";
import { importanceDerivation } from "./importanceDerivation";
import { markovDerivation } from "./markovDerivation";
import { cutSequenceDerivation } from "./cutSequenceDerivation";

export type DerivationBuilder = () => Derivation | null;

export interface ResultDerivations {
  top: DerivationBuilder | null;
  cutSets: DerivationBuilder | null;
  importance: DerivationBuilder | null;
  cutSequences: DerivationBuilder | null;
}

const offered = (exists: boolean, build: DerivationBuilder) => (exists ? build : null);

function hasImportance(result: TreeAnalysis): boolean {
  const q = result.quantitative;
  return result.structural_importance.length > 0 || (!!q && [q.birnbaum, q.fussell_vesely, q.raw ?? [], q.rrw ?? []].some((l) => l.length > 0));
}

/** `process` counts only while it belongs to the current project (`processCurrent`). */
function resultDerivations(result: TreeAnalysis, project: Project, dynamic: boolean, process: ProcessView | null, processCurrent: boolean): ResultDerivations {
  const staticTop = !!result.quantitative && result.quantitative.top_probability_std_error == null;
  return {
    top: dynamic
      ? offered(processCurrent && process?.kind === "dynamic", () => markovDerivation(process))
      : offered(staticTop, () => topProbabilityDerivation(result, project)),
    cutSets: offered(!dynamic && result.min_cut_sets.length > 0, () => cutSetDerivation(result, project)),
    importance: offered(!dynamic && hasImportance(result), () => importanceDerivation(result)),
    cutSequences: offered(dynamic && result.min_cut_sequences.length > 0, () => cutSequenceDerivation(result)),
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
