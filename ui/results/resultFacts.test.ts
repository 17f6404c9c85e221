import { analysisOf, quantitativeOf } from "./testing";
import { criticalEvent, dominantCutSet } from "./overviewFacts";
import { cutSetOrderCounts } from "./resultHelpers";
import { leadingSetRows } from "./tables/setRows";
import { keptCriticalEvent, keptDominantCutSet, keptLeadingRows, keptOrderCounts, prepareResultFacts } from "./resultFacts";

/** A result large enough to be prepared ahead: `n` sets of orders 1 to 3. */
function largeResult(n: number) {
  const sets = Array.from({ length: n }, (_, i) => Array.from({ length: 1 + (i % 3) }, (_, k) => `X${(i + k) % 97}`));
  const probabilities = sets.map((_, i) => ((i * 7919) % 1000) / 1e5);
  return analysisOf({
    min_cut_sets: sets,
    min_path_sets: sets.slice(0, 10),
    quantitative: quantitativeOf({
      cut_set_probability: probabilities,
      fussell_vesely: [
        { event: "X3", value: 0.2 },
        { event: "X5", value: 0.4 },
      ],
    }),
  });
}

describe("facts kept per result", () => {
  afterEach(() => vi.useRealTimers());

  test("prepared ahead or made on demand, they equal the passes they keep", () => {
    vi.useFakeTimers();
    const prepared = largeResult(3000);
    prepareResultFacts(prepared, false);
    vi.runAllTimers();
    for (const result of [prepared, largeResult(3001)]) {
      const p = result.quantitative!.cut_set_probability;
      expect(keptDominantCutSet(result, false)).toEqual(dominantCutSet(result, false));
      expect(keptDominantCutSet(result, true)).toBeNull();
      expect(keptCriticalEvent(result)).toEqual(criticalEvent(result));
      expect(keptOrderCounts(result.min_cut_sets)).toEqual(cutSetOrderCounts(result.min_cut_sets));
      expect(keptLeadingRows(result.min_cut_sets, p, 12)).toEqual(leadingSetRows(result.min_cut_sets, p, 12));
      expect(keptLeadingRows(result.min_cut_sets, undefined, 12)).toEqual(leadingSetRows(result.min_cut_sets, undefined, 12));
    }
  });

  test("the same sets ordered by other probabilities give that order's rows", () => {
    const sets = [["A"], ["B"], ["C"]];
    expect(keptLeadingRows(sets, [0.1, 0.2, 0.3], 2).map((r) => r.set)).toEqual([["C"], ["B"]]);
    expect(keptLeadingRows(sets, [0.3, 0.2, 0.1], 2).map((r) => r.set)).toEqual([["A"], ["B"]]);
  });
});
