import { analysisOf, quantitativeOf } from "./testing";
import { project, top, basic } from "../document/testing/projectBuilder";
import { pack, packRows } from "../document/testing/packedForms";
import { packedOriginOf, unpackSets } from "../document/packedAnalysis";
import {
  clampMcTrials,
  constantResult,
  curveMethodTag,
  cutSetOrderCounts,
  formatSignificant,
  importanceRows,
  isDynamicResult,
  monteCarloTexts,
  sortImportanceRows,
} from "./resultHelpers";

const analysis = analysisOf;
const quantitative = quantitativeOf;

describe("constant tops and cut-set orders", () => {
  test.each([
    [[[]], [["X1"]], "const_true"],
    [[], [["X1"]], "const_false"],
    [[], [[]], "const_false"],
    [[["X1"], []], [], "const_true"],
    [[["X1"], ["X2", "X3"]], [["X1", "X2"]], null],
  ])("cut sets %j with path sets %j → %s", (cuts, paths, expected) => {
    expect(constantResult(analysis({ min_cut_sets: cuts, min_path_sets: paths }))).toBe(expected);
  });

  test("orders are counted per size, smallest first", () => {
    expect(cutSetOrderCounts([["a", "b"], ["c"], ["d", "e"], ["f", "g", "h"]])).toEqual([
      { order: 1, count: 1 },
      { order: 2, count: 2 },
      { order: 3, count: 1 },
    ]);
    expect(cutSetOrderCounts([])).toEqual([]);
  });

  const TABLE = Array.from({ length: 70 }, (_, i) => "E" + i);
  test.each([
    ["no set", []],
    ["one empty set", [[]]],
    ["empty sets among others", [[], ["E1"], [], ["E1", "E2"], []]],
    ["sizes out of order, with a gap", [["E3", "E4", "E5"], ["E1"], ["E2", "E6", "E7", "E8", "E9"], ["E10"]]],
    ["a set past the first word of a row", [TABLE.slice(0, 66), ["E69"], TABLE.slice(60, 70)]],
  ])("%s: counted from a packed list's positions as from its sets", (_name, sets) => {
    const plain = cutSetOrderCounts(sets.map((s) => [...s]));
    const forms = [unpackSets(pack(sets)), ...(sets.length > 0 ? [unpackSets(packRows(TABLE, sets))] : [])];
    for (const read of forms) {
      expect(read).toEqual(sets);
      expect(cutSetOrderCounts(read)).toEqual(plain);
      // counted from the positions themselves, not from the arrays
      if (sets.length > 0) expect(packedOriginOf(read)!.sizeCounts()).toEqual(plain.map((o) => ({ size: o.order, count: o.count })));
    }
  });

  test.each([
    [[[]], "const_true"],
    [[], "const_false"],
    [[["X1"], []], "const_true"],
    [[["X1"], ["X2", "X3"]], null],
  ])("cut sets %j → %s, also from their order counts", (cuts, expected) => {
    const result = analysis({ min_cut_sets: cuts });
    expect(constantResult(result, cutSetOrderCounts(cuts))).toBe(expected);
  });
});

describe("importance rows", () => {
  const result = analysis({
    structural_importance: [
      { event: "X2", value: 0.5 },
      { event: "X1", value: 0.25 },
    ],
    quantitative: quantitative({
      birnbaum: [
        { event: "X1", value: 0.3 },
        { event: "X9", value: 0.1 },
      ],
      fussell_vesely: [{ event: "X2", value: 0.9 }],
      raw: [{ event: "X1", value: 4 }],
      rrw: undefined as unknown as [],
    }),
  });

  test("events come in first-met order; a measure without an entry leaves the field absent", () => {
    expect(importanceRows(result)).toEqual([
      { event: "X2", structural: 0.5, fussellVesely: 0.9 },
      { event: "X1", structural: 0.25, birnbaum: 0.3, raw: 4 },
      { event: "X9", birnbaum: 0.1 },
    ]);
  });

  test("without quantitative only the structural measure is read", () => {
    expect(importanceRows({ ...result, quantitative: null }).map((r) => r.event)).toEqual(["X2", "X1"]);
  });

  test.each([
    ["raw", "desc", ["X1", "X2", "X9"]],
    ["raw", "asc", ["X2", "X9", "X1"]],
    ["birnbaum", "desc", ["X1", "X9", "X2"]],
    ["structural", "asc", ["X9", "X1", "X2"]],
    ["event", "asc", ["X1", "X2", "X9"]],
    ["event", "whatever", ["X9", "X2", "X1"]],
  ] as const)("sorting by %s %s", (key, direction, expected) => {
    expect(sortImportanceRows(importanceRows(result), key, direction).map((r) => r.event)).toEqual(expected);
  });
});

describe("Monte Carlo and dynamic results", () => {
  const staticProject = project([top("T", "or", ["X1"]), basic("X1", { prob: 0.1 })]);
  const dynamicProject = project([top("T", "pand", ["X1", "X2"]), basic("X1"), basic("X2")]);
  const mc = analysis({ quantitative: quantitative({ top_probability_std_error: 0.001 }) });

  test("a static tree solved by Monte Carlo counts as dynamic; an exact static one does not", () => {
    expect(isDynamicResult(staticProject, mc)).toBe(true);
    expect(isDynamicResult(staticProject, analysis({ quantitative: quantitative() }))).toBe(false);
    expect(isDynamicResult(dynamicProject, null)).toBe(true);
  });

  test.each([
    [0, 0, {}, null, "< 1.5×10⁻⁵", "精确求解不可行，已自动改用蒙特卡洛采样·0 命中，低于采样分辨率（95% 上界 3/N，N=200000）"],
    [0, 0, {}, "too_many_states", "< 1.5×10⁻⁵", "Markov 状态过多，已自动改用蒙特卡洛采样·0 命中，低于采样分辨率（95% 上界 3/N，N=200000）"],
    [0, 0, { mcTrials: 1000, solveMethod: "monte_carlo" as const }, "requested", "< 3×10⁻³", "蒙特卡洛采样·0 命中，低于采样分辨率（95% 上界 3/N，N=1000）"],
    // the bound 3/N never exceeds 1
    [0, 0, { mcTrials: 1, solveMethod: "monte_carlo" as const }, "requested", "< 1", "蒙特卡洛采样·0 命中，低于采样分辨率（95% 上界 3/N，N=1）"],
    [0.25, 0.01, { solveMethod: "monte_carlo" as const }, null, "≈ 2.5×10⁻¹ ± 2×10⁻²", "蒙特卡洛采样·95% 置信（N=200000）"],
    [0.0123456789012, 0.000123456789, { solveMethod: "monte_carlo" as const }, null, "≈ 1.23456789012×10⁻² ± 2.4×10⁻⁴", "蒙特卡洛采样·95% 置信（N=200000）"],
    // a stiff chain under auto: every trial a hit is a lower bound, never "≈ 1 ± 0"
    [
      1,
      0,
      { mcTrials: 2000 },
      "stiff_chain",
      "> 9.985×10⁻¹",
      "马尔可夫链过于刚性（任务时间内均匀化步数过多），已自动改用蒙特卡洛采样·2000 次全部命中，高于采样分辨率（95% 下界 1−3/N，N=2000）",
    ],
  ] as const)("p=%s se=%s %j %s", (p, se, extra, reason, value, note) => {
    expect(monteCarloTexts(p, se, { ...staticProject, ...extra }, reason)).toEqual({ value, note });
  });

  test("chart method tags", () => {
    expect(curveMethodTag(staticProject, analysis({ quantitative: quantitative() }), false)).toBe("精确（BDD）");
    expect(curveMethodTag(dynamicProject, analysis({ quantitative: quantitative() }), true)).toBe("精确（Markov）");
    expect(curveMethodTag(dynamicProject, mc, false)).toBe("蒙特卡洛近似");
    expect(curveMethodTag(staticProject, mc, true)).toBe("蒙特卡洛（核密度估计）");
  });

  test.each([
    [1, 1],
    [0, 1],
    [-5, 1],
    [2.5, 3],
    [199999.4, 199999],
    [4294967295, 4294967295],
    [1e12, 4294967295],
    [Number.NaN, undefined],
    [Number.POSITIVE_INFINITY, undefined],
    [null, undefined],
  ])("the trial field commits %s as %s", (input, expected) => {
    expect(clampMcTrials(input)).toBe(expected);
  });
});

describe("number texts", () => {
  test.each([
    [1234.5678, "1235"],
    [0.000123456, "0.0001235"],
    [1e21, "1e+21"],
    [10, "10"],
  ])("formatSignificant(%s, 4) = %s", (x, expected) => {
    expect(formatSignificant(x, 4)).toBe(expected);
  });
});
