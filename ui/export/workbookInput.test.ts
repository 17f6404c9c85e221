import { describe, expect, it } from "vitest";
import { basic, project, top } from "../document/testing/projectBuilder";
import type { TreeAnalysis } from "../document/analysisClient";
import { gatherWorkbookInput, runSliced, runToEnd, workbookPrelude } from "./workbookInput";
import { orderSet, type PackedIdSets } from "./workbookSets";

const p = project([top("T", "or", ["X1", "X2", "X10"]), basic("X1", { prob: 0.1 }), basic("X2"), basic("X10")]);

const result = (cuts: string[][], paths: string[][]): TreeAnalysis => ({
  min_cut_sets: cuts,
  min_path_sets: paths,
  structural_importance: [],
  quantitative: null,
  missing_prob_events: [],
  node_probabilities: [],
  min_cut_sequences: [],
  cut_sequences_approximate: false,
});

/** Each set's ids as the sheet writes them: in natural order. */
function written(sets: PackedIdSets): string[][] {
  return Array.from(sets.ends, (_, i) => {
    const [start, end] = orderSet(sets, i);
    return [...sets.members.subarray(start, end)].map((m) => sets.ids[m]);
  });
}

describe("gatherWorkbookInput", () => {
  const cases: { name: string; cuts: string[][]; paths: string[][]; cutsWritten: string[][]; pathsWritten: string[][] }[] = [
    {
      name: "ids of the project, in natural order within each set",
      cuts: [["X10", "X2"], ["X1"]],
      paths: [["X10", "X1", "X2"]],
      cutsWritten: [["X2", "X10"], ["X1"]],
      pathsWritten: [["X1", "X2", "X10"]],
    },
    {
      // Ids the project does not name still sort among the others, also when first met in the path sets.
      name: "ids outside the project",
      cuts: [["Y3", "X2"]],
      paths: [["Y10", "X10", "Y3", "A1"]],
      cutsWritten: [["X2", "Y3"]],
      pathsWritten: [["A1", "X10", "Y3", "Y10"]],
    },
  ];
  it.each(cases)("$name", ({ cuts, paths, cutsWritten, pathsWritten }) => {
    const input = runToEnd(gatherWorkbookInput(workbookPrelude(p), result(cuts, paths)));
    expect([written(input.cutSets), written(input.pathSets)]).toEqual([cutsWritten, pathsWritten]);
  });

  it("gives the same input in slices as in one go, and leaves the prelude for another export", async () => {
    const cuts = Array.from({ length: 2000 }, (_, i) => [`X${(i % 3) + 1}`, `Z${i}`]);
    const prelude = workbookPrelude(p);
    const sliced = await runSliced(gatherWorkbookInput(prelude, result(cuts, [])), 0);
    const whole = runToEnd(gatherWorkbookInput(prelude, result(cuts, [])));
    expect(written(sliced.cutSets)).toEqual(written(whole.cutSets));
    expect(prelude.ids).not.toContain("Z0");
  });
});
