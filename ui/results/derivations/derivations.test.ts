import { describe, expect, it } from "vitest";
import { basic, project, top } from "../../document/testing/projectBuilder";
import type { CutSequence, ProcessView, TreeAnalysis } from "../../document/engineTypes";
import type { Project } from "../../document/treeModel";
import { topProbabilityDerivation } from "./topProbabilityDerivation";
import { generatorMatrix, markovDerivation } from "./markovDerivation";
import { cutSequenceDerivation } from "./cutSequenceDerivation";
import { derivationToLatex } from "./derivationLatex";
import { importanceDerivation } from "./importanceDerivation";
import { analysisOf, quantitativeOf } from "../testing";
import { groupDigits, sumLine, texNumber, texNumberShort } from "./derivationModel";

function staticResult(cutSets: string[][], probs: number[], top: number, extra: Partial<TreeAnalysis["quantitative"] & object> = {}): TreeAnalysis {
  return {
    min_cut_sets: cutSets,
    min_path_sets: [],
    structural_importance: [],
    quantitative: {
      top_probability: top,
      top_probability_std_error: null,
      cut_set_probability: probs,
      birnbaum: [],
      fussell_vesely: [],
      raw: [],
      rrw: [],
      mttf: { kind: "not_applicable" },
      ...extra,
    },
    missing_prob_events: [],
    node_probabilities: [],
    min_cut_sequences: [],
    cut_sequences_approximate: false,
  };
}

function leavesProject(qs: Record<string, number>, extra: Partial<Project> = {}): Project {
  const ids = Object.keys(qs);
  return project([top("T", "or", ids), ...ids.map((id) => basic(id, { prob: qs[id] }))], extra);
}

describe("TeX number forms", () => {
  it.each([
    [0, "0"],
    [1, "1"],
    [0.00125, "1.25\\times10^{-3}"],
    [0.5, "5\\times10^{-1}"],
    [123.456, "1.23456\\times10^{2}"],
    [1 / 3, "3.33333333333\\times10^{-1}"],
  ])("texNumber(%s) = %s", (x, tex) => expect(texNumber(x)).toBe(tex));

  it("shortens and sums", () => {
    expect(texNumberShort(0.000123456789, 4)).toBe("1.235\\times10^{-4}");
    expect(sumLine(["a", "b", "c", "d"], "s")).toBe("a + b + c + d = s");
    expect(sumLine(["a", "b", "c", "d", "e"], "s")).toBe("a + b + c + \\cdots + e = s");
  });
});

describe("topProbabilityDerivation", () => {
  it.each([
    ["no cut set (the houses switch the top off)", [] as string[][], [] as number[], 0, "没有最小割集：顶事件不可能发生", "P(T) = P(\\varnothing) = 0"],
    ["an empty cut set (the top occurs whatever the events do)", [[]], [1], 1, "含空割集：顶事件必然发生", "P(T) = 1"],
  ])("%s: a sound step instead of the union of nothing", (_, sets, probs, topValue, label, tex) => {
    const d = topProbabilityDerivation(staticResult(sets, probs, topValue), leavesProject({ X1: 0.1, X2: 0.2 }))!;
    expect(d.steps.map((step) => step.label)).toEqual(["基本事件失效概率", label]);
    expect(d.steps[1].tex).toContain(tex);
    const latex = derivationToLatex(d);
    for (const wrong of ["共 0 组", "前 0 条", "两两不相交", "\\sum_i P(K_i) &="]) expect(latex).not.toContain(wrong);
    expect(d.result && "tex" in d.result ? d.result.tex : null).toBe("F(T) = " + topValue);
  });

  it("a single cut set is exact with its first term", () => {
    const p = project([top("T", "and", ["X1", "X2"]), basic("X1", { prob: 0.1 }), basic("X2", { prob: 0.2 })]);
    const d = topProbabilityDerivation(staticResult([["X2", "X1"]], [0.02], 0.02), p)!;
    expect(d.steps.map((s) => s.label)).toEqual([
      "基本事件失效概率",
      "各最小割集概率（共 1 组，示概率最大的前 1 条）",
      "顶事件概率：各割集之并（两两不相交，首项即精确解）",
    ]);
    expect(d.steps[0].note).toBe("$q(\\mathrm{X}_{1}) = 1\\times10^{-1}$，$q(\\mathrm{X}_{2}) = 2\\times10^{-1}$");
    expect(d.steps[1].tex).toBe(
      "\\begin{aligned} P(K_i) &= \\prod_{e\\in K_i} q_e \\\\ P(\\{\\mathrm{X}_{1}, \\mathrm{X}_{2}\\}) &= 1\\times10^{-1}\\cdot 2\\times10^{-1} = 2\\times10^{-2} \\end{aligned}",
    );
    expect(d.steps[2].tex).toBe(
      "\\begin{aligned} P(T) &= P\\!\\left(\\bigcup_i K_i\\right) = \\sum_i P(K_i) \\\\ &= 2\\times10^{-2} = 2\\times10^{-2} \\end{aligned}",
    );
    expect(d.result).toEqual({ tex: "F(T) = 2\\times10^{-2}" });
  });

  it("three sets sharing an event: pair and triple sums by hand, no dots row", () => {
    const q = { X1: 0.1, X2: 0.2, X3: 0.3, X4: 0.4 };
    const p = leavesProject(q, { taskTime: 100 });
    // K = {X1,X2}, {X1,X3}, {X1,X4}; every union holds X1
    const sets = [
      ["X1", "X2"],
      ["X1", "X3"],
      ["X1", "X4"],
    ];
    const probs = [0.02, 0.03, 0.04];
    const pairs = [0.1 * 0.2 * 0.3, 0.1 * 0.2 * 0.4, 0.1 * 0.3 * 0.4];
    const triple = 0.1 * 0.2 * 0.3 * 0.4;
    const exact = 0.09 - (pairs[0] + pairs[1] + pairs[2]) + triple;
    const d = topProbabilityDerivation(staticResult(sets, probs, exact), p)!;
    const step = d.steps[2];
    expect(step.label).toBe("顶事件概率：各割集之并（容斥原理逐阶展开）");
    const rows = step.tex!.replace("\\begin{aligned} ", "").replace(" \\end{aligned}", "").split(" \\\\ ");
    const short6 = (x: number) => texNumberShort(x, 6);
    expect(rows).toEqual([
      "P(T) &= P\\!\\left(\\bigcup_i K_i\\right) = \\sum_i P(K_i) - \\sum_{i<j}P(K_i\\cap K_j) + \\cdots",
      "\\sum_i P(K_i) &= " + [0.04, 0.03, 0.02].map(short6).join(" + ") + " = " + short6(0.09),
      "\\sum_{i<j} P(K_i\\cap K_j) &= " + [pairs[2], pairs[1], pairs[0]].map(short6).join(" + ") + " = " + short6(pairs[0] + pairs[1] + pairs[2]),
      "\\sum_{i<j<l} P(K_i\\cap K_j\\cap K_l) &= " + short6(triple) + " = " + short6(triple),
      "P(T) &= " + short6(0.09) + " - " + short6(pairs[0] + pairs[1] + pairs[2]) + " + " + short6(triple) + " = " + texNumber(exact),
    ]);
    expect(step.note).toMatch(/^逐阶代入：首项"各割集概率之和"，减"两两同时发生"，加回"三三同时发生"，合并即得精确解。其中/);
    expect(d.result).toEqual({ tex: "F(T=100) = " + texNumber(exact) });
  });

  it("says higher orders are negligible only when they are", () => {
    const ids = ["X1", "X2", "X3", "X4"];
    const sets = ids.map((id) => [id]);
    const exactOf = (q: number) => 1 - (1 - q) ** 4;
    const note = (q: number) =>
      topProbabilityDerivation(staticResult(sets, [q, q, q, q], exactOf(q)), leavesProject(Object.fromEntries(ids.map((id) => [id, q]))))!.steps[2].note!;
    expect(note(0.001)).toContain("；四阶及以上重叠数值极小，已并入精确解。");
    // q = 0.9: the fourth-order term 0.9^4 is far from negligible
    expect(note(0.9)).toContain("；四阶及以上重叠项此处未列出，已并入精确解。");
    expect(note(0.9)).not.toContain("数值极小");
  });

  it("61 cut sets show only the first term; a rate leaf gets the conversion step", () => {
    const ids = Array.from({ length: 61 }, (_, i) => "X" + (i + 1));
    const p = project([top("T", "or", ids), ...ids.map((id) => basic(id, { probMode: "rate", rate: 0.001 }))], { taskTime: 10 });
    const q = 1 - Math.exp(-0.01);
    const d = topProbabilityDerivation(
      staticResult(
        ids.map((id) => [id]),
        ids.map(() => q),
        0.45,
      ),
      p,
    )!;
    expect(d.steps[0].label).toBe("基本事件失效概率折算（速率事件按任务时间 T 折算）");
    expect(d.steps[0].tex).toBe("q_i = 1 - e^{-\\lambda_i T}");
    expect(d.steps[0].note!.endsWith(" …")).toBe(true);
    expect(d.steps[1].tex).toContain("\\vdots\\ & \\qquad \\vdots");
    expect(d.steps[2].label).toBe("顶事件概率：各割集之并（容斥原理；割集过多，示首项）");
    expect(d.steps[2].note).toBe(
      "共 61 个割集，重叠项数过多、无法逐一展开；上式仅列首项（各割集概率之和），精确解已减去全部重叠，经等价的 BDD 不交化求得 $=4.5\\times10^{-1}$（见下方结论）。",
    );
  });

  it("offers nothing for Monte Carlo or without probabilities", () => {
    const p = leavesProject({ X1: 0.1 });
    const mc = staticResult([["X1"]], [0.1], 0.1, { top_probability_std_error: 0.001 });
    expect(topProbabilityDerivation(mc, p)).toBeNull();
    expect(topProbabilityDerivation({ ...mc, quantitative: null }, p)).toBeNull();
  });
});

function dynamicView(extra: Partial<Extract<ProcessView, { kind: "dynamic" }>> = {}): Extract<ProcessView, { kind: "dynamic" }> {
  return {
    kind: "dynamic",
    states: [
      { index: 0, failed_events: [], is_initial: true, is_top_failed: false, is_absorbing: false },
      { index: 1, failed_events: ["X1"], is_initial: false, is_top_failed: false, is_absorbing: false },
      { index: 2, failed_events: ["X1", "X2"], is_initial: false, is_top_failed: true, is_absorbing: true },
    ],
    transitions: [
      { from: 0, to: 1, event: "X1", rate: 0.002 },
      { from: 1, to: 2, event: "X2", rate: 0.003 },
      { from: 0, to: 2, event: "X2", rate: 0.0005 },
    ],
    levels: [],
    lambda: 0.003,
    task_time: 1000,
    top_probability: 0.25,
    mttf: { kind: "not_applicable" },
    total_states: 3,
    truncated: false,
    method: "markov",
    ...extra,
  };
}

/** The numbers of a pmatrix written with texNumber entries. */
function parseMatrix(tex: string): number[][] {
  const body = /\\begin\{pmatrix\} (.*) \\end\{pmatrix\}/.exec(tex)![1];
  const value = (cell: string) => {
    const m = /^(-?)([0-9.]+)(?:\\times10\^\{(-?\d+)\})?$/.exec(cell.trim())!;
    return (m[1] ? -1 : 1) * Number(m[2]) * 10 ** Number(m[3] ?? 0);
  };
  return body.split(" \\\\ ").map((row) => row.split(" & ").map(value));
}

describe("markovDerivation", () => {
  it("a 3-state chain: states, a generator matrix with zero row sums, uniformization", () => {
    const d = markovDerivation(dynamicView())!;
    expect(d.title).toBe("顶事件概率（马尔可夫）");
    expect(d.steps[0].label).toBe("列状态（各基本事件的失效组合，共 3 个）");
    expect(d.steps[0].note).toBe("s0 = ∅，s1 = {X₁}，s2 = {X₁, X₂}（顶失效·吸收）");
    expect(d.steps[1].label).toBe("生成矩阵 Q（元素=状态间转移速率，对角=负的总出率）");
    const q = parseMatrix(d.steps[1].tex!);
    expect(q.length).toBe(3);
    for (const row of q) expect(Math.abs(row.reduce((a, b) => a + b, 0))).toBeLessThan(1e-15);
    expect(q[0][1]).toBeCloseTo(0.002, 15);
    expect(q[0][2]).toBeCloseTo(0.0005, 15);
    expect(q[2]).toEqual([0, 0, 0]);
    expect(d.steps[2].note).toBe("$\\Lambda=3\\times10^{-3}$");
    expect(d.steps[2].ref).toContain("[13]");
    expect(d.steps[3].note).toBe('在 $t=T=1000$ 处对"顶失效"吸收态求和 → 顶概率。');
    expect(d.result).toEqual({ tex: "F(T=1000) = 2.5\\times10^{-1}" });
    expect(generatorMatrix(dynamicView())[1]).toEqual([0, -0.003, 0.003]);
  });

  it("folds long state lists and leaves out large matrices", () => {
    const states = Array.from({ length: 12 }, (_, i) => ({
      index: i,
      failed_events: i === 0 ? [] : ["X" + i],
      is_initial: i === 0,
      is_top_failed: false,
      is_absorbing: i > 0,
    }));
    const cut = markovDerivation(dynamicView({ states, transitions: [], total_states: 800, truncated: true }))!;
    expect(cut.steps[0].note!.endsWith("（吸收） …")).toBe(true);
    expect(cut.steps[0].more!.label).toBe("展开前 12 个（共 800，已截断）");
    expect(cut.steps[0].more!.lines.at(-1)).toBe("… 共 800 个状态，引擎仅回传前 12（PROCESS_STATE_CAP 截断）");
    expect(cut.steps[1]).toEqual({ label: "生成矩阵 Q（状态较多，此处略）", note: "对角 = 负的总出率；共 800 个状态（已截断）。" });
    const all = markovDerivation(dynamicView({ states, transitions: [], total_states: 12 }))!;
    expect(all.steps[0].more).toEqual({ label: "查看全部 12 个状态", lines: expect.any(Array) });
    expect(all.steps[0].more!.lines).toHaveLength(12);
    expect(markovDerivation({ kind: "not_available", reason: "x" })).toBeNull();
    expect(markovDerivation(null)).toBeNull();
  });
});

describe("cutSequenceDerivation", () => {
  const seq = (events: string[], ordered: boolean, probability: number | null): CutSequence => ({ events, ordered, probability });

  it("marks the orders of a small set and lists only the engine's orders of a large one", () => {
    const five = ["X1", "X2", "X3", "X4", "X5"];
    const d = cutSequenceDerivation({
      min_cut_sequences: [seq(["X2", "X1"], true, 0.001), seq(five, true, 0.01), seq(["X5", "X4", "X3", "X2", "X1"], true, null), seq(["X3"], false, 0.0001)],
    })!;
    expect(d.steps.map((s) => s.label)).toEqual([
      "动态割序：对每个最小割集枚举失效顺序，取可行且致顶者",
      "割集 {X₁ · X₂ · X₃ · X₄ · X₅}（5 阶）",
      "割集 {X₁ · X₂}（2 阶）",
      "割集 {X₃}（1 阶）",
    ]);
    expect(d.steps[1].note).toBe("（共 120 个顺序，仅列致顶者）");
    expect(d.steps[1].more).toEqual({
      label: "列出致顶顺序",
      lines: ["X₁→X₂→X₃→X₄→X₅  ✓  1×10⁻²", "X₅→X₄→X₃→X₂→X₁  ✓"],
    });
    expect(d.steps[2].more).toEqual({ label: "查看 2 个失效顺序", lines: ["X₁→X₂  ✗", "X₂→X₁  ✓  1×10⁻³"] });
    expect(d.steps[3].more).toEqual({ label: "查看 1 个失效顺序", lines: ["X₃  ✓  1×10⁻⁴"] });
    expect(d.result).toEqual({ text: "共 4 条最小割序" });
    expect(cutSequenceDerivation({ min_cut_sequences: [] })).toBeNull();
  });

  it("an unordered group of three gives every order its probability", () => {
    const d = cutSequenceDerivation({ min_cut_sequences: [seq(["X3", "X1", "X2"], false, 0.5)] })!;
    expect(d.steps[1].more!.lines).toEqual([
      "X₁→X₂→X₃  ✓  5×10⁻¹",
      "X₁→X₃→X₂  ✓  5×10⁻¹",
      "X₂→X₁→X₃  ✓  5×10⁻¹",
      "X₂→X₃→X₁  ✓  5×10⁻¹",
      "X₃→X₁→X₂  ✓  5×10⁻¹",
      "X₃→X₂→X₁  ✓  5×10⁻¹",
    ]);
  });
});

describe("derivationToLatex", () => {
  it("keeps the dollar signs of labels, drops those of notes, and keeps every comment on one line", () => {
    const text = derivationToLatex({
      title: "最小割集",
      steps: [
        { label: "吸收律 $A+AB=A$", tex: "T = A", note: "其中 $A$ 被\n吸收", ref: "Vesely [6]", more: { label: "列出", lines: ["a", "b\nc"] } },
        { label: "第二步" },
      ],
      result: { text: "共 1 个最小割集" },
    });
    expect(text.split("\n")).toEqual([
      "% 最小割集 · 演算过程",
      "% 1. 吸收律 $A+AB=A$",
      "\\[ T = A \\]",
      "%    其中 A 被 吸收",
      "%    出处：Vesely [6]",
      "%    列出：",
      "%      a",
      "%      b c",
      "% 2. 第二步",
      "% 结论：共 1 个最小割集",
    ]);
    expect(
      derivationToLatex({ title: "t", steps: [], result: { tex: "F = 1" } })
        .split("\n")
        .at(-1),
    ).toBe("\\[ F = 1 \\]");
  });
});

describe("importanceDerivation", () => {
  const entries = (pairs: [string, number][]) => pairs.map(([event, value]) => ({ event, value }));

  it("works the most critical event through Birnbaum and Fussell–Vesely", () => {
    // OR(X1, X2) with q1 = 0.1, q2 = 0.2: Q = 0.28; IB(X2) = 0.9, FV(X2) = 0.2 / 0.28
    const result = analysisOf({
      structural_importance: entries([
        ["X1", 0.5],
        ["X2", 0.5],
      ]),
      quantitative: quantitativeOf({
        top_probability: 0.28,
        birnbaum: entries([
          ["X1", 0.8],
          ["X2", 0.9],
        ]),
        fussell_vesely: entries([
          ["X1", 0.1 / 0.28],
          ["X2", 0.2 / 0.28],
        ]),
        raw: entries([["X1", 1 / 0.28]]),
      }),
    });
    const d = importanceDerivation(result)!;
    expect(d.title).toBe("重要度");
    expect(d.steps).toHaveLength(3);
    expect(d.steps[0].note).toContain("（本树 $n=2$）");
    expect(d.steps[0].note!.endsWith("各事件：X₁=0.5，X₂=0.5")).toBe(true);
    const q0 = 0.28 * (1 - 0.2 / 0.28);
    const example = d.steps[1].tex!.split(" \\\\ ")[1];
    expect(example).toBe(
      "I^{B}_{\\mathrm{X}_{2}} &= \\underbrace{" +
        texNumber(q0 + 0.9) +
        "}_{Q(q{=}1)} - \\underbrace{" +
        texNumber(q0) +
        "}_{Q(q{=}0)} = 9\\times10^{-1} \\end{aligned}",
    );
    expect(d.steps[1].note).toContain("第二行以临界重要度最高的 $\\mathrm{X}_{2}$ 为例代入。");
    expect(d.steps[2].note!.endsWith("各事件：X₁=0.357，X₂=0.714")).toBe(true);
    expect(d.steps[2].ref).toContain("[7]");
  });

  it("writes small values in significant digits, absent ones as a dash, and stops at six events", () => {
    const ids = ["X1", "X2", "X3", "X4", "X5", "X6", "X7"];
    const result = analysisOf({
      structural_importance: entries(ids.map((id) => [id, 0.1])),
      quantitative: quantitativeOf({ top_probability: 0, birnbaum: entries([["X2", 0.0000123]]) }),
    });
    const d = importanceDerivation(result)!;
    expect(d.steps[1].note!.endsWith("各事件：X₁=—，X₂=0.0000123，X₃=—，X₄=—，X₅=—，X₆=— …")).toBe(true);
    // Q = 0: no worked example
    expect(d.steps[1].tex).not.toContain("underbrace");
    expect(importanceDerivation(analysisOf({ structural_importance: [] }))).toBeNull();
    expect(importanceDerivation(analysisOf({ structural_importance: entries([["X1", 1]]) }))!.steps).toHaveLength(1);
  });
});

describe("digit groups", () => {
  test.each([
    [0, "0"],
    [999, "999"],
    [1000, "1,000"],
    [100000, "100,000"],
    [1234567, "1,234,567"],
    [-4096, "-4,096"],
    [2.5, "2.5"],
  ])("%d → %s", (n, text) => {
    expect(groupDigits(n)).toBe(text);
  });
});
