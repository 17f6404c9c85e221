import { describe, expect, it } from "vitest";
import type { TreeAnalysis } from "../../document/analysisClient";
import { unpackTreeAnalysis } from "../../document/packedAnalysis";
import { pack, packRows } from "../../document/testing/packedForms";
import { basic, gate, project, top } from "../../document/testing/projectBuilder";
import { analysisOf } from "../../results/testing";
import { gatherWorkbookInput, runSliced, runToEnd, workbookInput, workbookPrelude } from "./workbookInput";
import { orderSet, type PackedIdSets } from "./workbookSets";

// ids whose natural order differs from their order of first use, one the order cannot tell from
// another (X01 / X1), and ids the path sets hold but no cut set does
const p = project([
  top("T", "and", ["G1", "G2"]),
  gate("G1", "or", ["X10", "X2", "X01"]),
  gate("G2", "or", ["X1", "泵 1", "B"]),
  ...["X10", "X2", "X01", "X1", "泵 1", "B"].map((id) => basic(id, { prob: 0.01 })),
]);

const answer = (cuts: string[][], paths: string[][]): TreeAnalysis => analysisOf({ min_cut_sets: cuts, min_path_sets: paths });

describe("workbookInput", () => {
  it.each([
    [
      "sets in several orders",
      [
        ["X10", "X1"],
        ["X2", "泵 1"],
        ["X01", "B"],
        ["B", "X01"],
      ],
      [
        ["X10", "X2", "X01"],
        ["X1", "泵 1", "B"],
      ],
    ],
    ["an empty set and no path set", [[], ["X1"]], []],
    ["no cut set, ids only the path sets hold", [], [["泵 1", "B"], ["X1"]]],
  ])("%s: from a packed answer the same input as from the plain lists", (_, cuts, paths) => {
    const plain = workbookInput(p, answer(structuredClone(cuts), structuredClone(paths)));
    const packed = unpackTreeAnalysis({ ...answer([], []), min_cut_sets: pack(cuts), min_path_sets: pack(paths) });
    expect(workbookInput(p, packed)).toEqual(plain);
  });

  it("from sets that came as rows of bits (their table in the engine's order) the same input as from the plain lists", () => {
    const table = ["B", "X01", "X1", "X10", "X2", "泵 1"];
    const cuts = [
      ["X1", "X10"],
      ["B", "X01"],
      ["X2", "泵 1"],
    ];
    const paths = [
      ["X01", "X10", "X2"],
      ["B", "X1", "泵 1"],
    ];
    const plain = workbookInput(p, answer(structuredClone(cuts), structuredClone(paths)));
    const packed = unpackTreeAnalysis({ ...answer([], []), min_cut_sets: packRows(table, cuts), min_path_sets: packRows(table, paths) });
    expect(workbookInput(p, packed)).toEqual(plain);
  });

  it("hands the positions over as arrays of its own: taking them away leaves the answer readable again", () => {
    const result = unpackTreeAnalysis({ ...answer([], []), min_cut_sets: pack([["X2", "X1"]]), min_path_sets: pack([["X1"], ["X2"]]) });
    const first = workbookInput(p, result);
    structuredClone(first.cutSets.members, { transfer: [first.cutSets.members.buffer] });
    structuredClone(first.pathSets.ends, { transfer: [first.pathSets.ends.buffer] });
    const again = workbookInput(p, result);
    expect([...again.cutSets.members].map((i) => again.cutSets.ids[i])).toEqual(["X2", "X1"]);
    expect([...again.pathSets.ends]).toEqual([1, 2]);
  });
});

const small = project([top("T", "or", ["X1", "X2", "X10"]), basic("X1", { prob: 0.1 }), basic("X2"), basic("X10")]);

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
    const input = runToEnd(gatherWorkbookInput(workbookPrelude(small), answer(cuts, paths)));
    expect([written(input.cutSets), written(input.pathSets)]).toEqual([cutsWritten, pathsWritten]);
  });

  it("gives the same input in slices as in one go, and leaves the prelude for another export", async () => {
    const cuts = Array.from({ length: 2000 }, (_, i) => [`X${(i % 3) + 1}`, `Z${i}`]);
    const prelude = workbookPrelude(small);
    const sliced = await runSliced(gatherWorkbookInput(prelude, answer(cuts, [])), 0);
    const whole = runToEnd(gatherWorkbookInput(prelude, answer(cuts, [])));
    expect(written(sliced.cutSets)).toEqual(written(whole.cutSets));
    expect(prelude.ids).not.toContain("Z0");
  });
});
