// Whether an export can take the document's analysis result as it is. The
// store drops the result with every edit of what the analysis reads (the
// nodes, the top event, the task time and the solving settings) and stores an
// answer only while the project is still the one it was computed for, so a
// result that is there and not being replaced belongs to the current tree.
import type { DocState } from "../document/docState";

export function hasCurrentResult(doc: DocState | undefined): boolean {
  return !!doc && doc.result !== null && !doc.computing;
}
