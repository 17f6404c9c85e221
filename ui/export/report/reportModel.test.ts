import { describe, expect, it } from "vitest";
import { formatProbReport as fmt, type TreeAnalysis } from "../../document/analysisClient";
import { basic, project, top } from "../../document/testing/projectBuilder";
import { buildReportModel, orderSummary, type ReportModel } from "./reportModel";
import { deviationText, processBlocksOf } from "./reportProcess";
import { rankedTop } from "./reportFacts";
import { percentText } from "./reportFormat";
import {
  dynamicProcess,
  dynamicProject,
  dynamicResult,
  monteCarloResult,
  qualitativeResult,
  staticProcess,
  staticProject,
  staticResult,
} from "../testing/reportSamples";

const model = (result: TreeAnalysis, p = staticProject, process = null as Parameters<typeof buildReportModel>[4]) =>
  buildReportModel(p, result, { subject: " 液氨储罐区 ", author: "张三", date: "" }, { title: "" }, process, true);
const allText = (m: ReportModel) => JSON.stringify(m);

describe("buildReportModel of a static quantitative tree", () => {
  const m = model(staticResult, staticProject, staticProcess);

  it("takes the title from the given one, else the project name, else 事故树", () => {
    expect(m.title).toBe("储罐区");
    expect(buildReportModel(staticProject, staticResult, {}, { title: " 泵站 " }, null).title).toBe("泵站");
    const unnamed = { ...staticProject, meta: { ...staticProject.meta, name: " " } };
    expect(buildReportModel(unnamed, staticResult, {}, {}, null).title).toBe("事故树");
  });

  it("opens the overview with the subject and gives the author line without an empty date", () => {
    expect(m.overviewParagraphs[0]).toBe("本报告的分析对象为液氨储罐区。");
    expect(m.overviewParagraphs).toHaveLength(4);
    expect(m.authorDate).toBe("编制人：张三");
  });

  it("labels gates, a vote gate without k as k = 1", () => {
    expect(m.gates).toEqual([
      { id: "G1", label: "两路失效", gateTypeLabel: "表决门（1/3）" },
      { id: "T", label: "储罐泄漏", gateTypeLabel: "或门" },
    ]);
  });

  it("lists events in id order with the q the analysis used: a rate's q at the task time, never the stored prob", () => {
    expect(m.basicEvents.map((e) => [e.id, e.typeLabel, e.probText, e.rateText, e.probSource])).toEqual([
      ["H1", "屋形事件", "不发生 (0)", undefined, ""],
      ["X1", "基本事件", fmt(0.01), undefined, "手册"],
      ["X2", "基本事件", fmt(1 - Math.exp(-0.01)), "1.0e-5", ""],
      ["X3", "基本事件", fmt(0.001), undefined, ""],
    ]);
    expect(m.rateEvents).toBe(true);
  });

  it("sorts cut sets by probability, then order, and words the exact top probability", () => {
    expect(m.cutSets.map((c) => c.eventsText)).toEqual(["X1", "X2", "X3"]);
    expect(m.cutSetSentence).toMatch(/^共求得最小割集 3 组，其中一阶 3 组。/);
    expect(m.topProbabilitySentence).toBe(`经精确概率计算，本事故树顶事件的发生概率为 ${fmt(0.0209)}。该值为精确解，而非近似估计。`);
    expect(m.cutContrib.map((c) => c.contribText)).toEqual(["47.7%", "47.5%", "4.77%"]);
  });

  it("writes importance with significant digits and ranks Fussell-Vesely with ties in id order", () => {
    expect(m.importance.find((r) => r.event === "X3")).toEqual({
      event: "X3",
      structuralText: "0.25",
      birnbaumText: "0.979",
      fussellVeselyText: "0.00001235",
      rawText: "—",
      rrwText: "—",
    });
    expect(m.importanceSentence).toContain("依次为 X1、X2、X3，");
    expect(m.conclusion[0]).toContain("存在一阶最小割集 3 组（X1、X2、X3）");
    expect(m.conclusion[1]).toContain("按临界重要度排序，X1、X2、X3 对顶事件");
  });

  it("lists static and quantitative references", () => {
    expect(m.references).toHaveLength(8);
    expect(m.references[0]).toMatch(/^\[1\] GB\/T 7829/);
    expect(allText(m)).not.toContain("Markoff");
  });
});

describe("report texts that depend on the result", () => {
  it("reads an always-occurring top (one empty cut set) as 零阶 1 组", () => {
    const m = model({ ...staticResult, min_cut_sets: [[]], quantitative: null });
    expect(m.cutSetSentence).toMatch(/^共求得最小割集 1 组，其中零阶 1 组。/);
    expect(orderSummary([["A", "B"], ["C"], ["D", "E"]])).toBe("一阶 1 组、二阶 2 组");
  });

  it("keeps 20 of 25 cut sets with the full count", () => {
    const sets = Array.from({ length: 25 }, (_, i) => [`X${i + 1}`]);
    const m = model({ ...staticResult, min_cut_sets: sets, quantitative: null });
    expect([m.cutSets.length, m.cutSetsTotal, m.cutSets[0].eventsText]).toEqual([20, 25, "X1"]);
  });

  it("gives each share of many equally probable cut sets in significant digits, never 0.0%", () => {
    const sets = Array.from({ length: 2304 }, (_, i) => [`X${i + 1}`, `Y${i + 1}`]);
    const q = staticResult.quantitative!;
    const m = model({ ...staticResult, min_cut_sets: sets, quantitative: { ...q, cut_set_probability: sets.map(() => 1.1e-14) } });
    expect(new Set(m.cutContrib.map((c) => c.contribText))).toEqual(new Set(["0.0434%"]));
    expect(percentText(0.000046)).toBe("0.0046%");
    expect([percentText(0), percentText(1), percentText(0.4589), percentText(2.3e-7)]).toEqual(["0%", "100%", "45.9%", "2.30×10⁻⁵%"]);
  });

  it("without probabilities: the qualitative statement, structural ranking and no probability texts", () => {
    const m = model(qualitativeResult);
    expect(m.qualitativeOnlyStatement).toMatch(/尚需补充下列基本事件的发生概率数据：X1、X3。$/);
    expect([m.topProbabilitySentence, m.mcConfidenceSentence, m.importanceSentence]).toEqual([undefined, undefined, undefined]);
    expect(m.cutContrib).toEqual([]);
    expect(m.conclusion[1]).toContain("按结构重要度排序");
    expect(m.conclusion[2]).toMatch(/^降概率方向：建议补充/);
    expect(m.cutSets.every((c) => c.probText === undefined)).toBe(true);
  });

  it.each([
    [
      0.99,
      0.01,
      fmt(0.9704),
      fmt(1),
      `本次采用蒙特卡洛法求解，采样 200000 次。顶事件发生概率的点估计为 ${fmt(0.99)}，95% 置信区间为 [${fmt(0.9704)}, ${fmt(1)}]。`,
    ],
    [
      0,
      0,
      "0",
      fmt(3 / 200000),
      `本次采用蒙特卡洛法求解，采样 200000 次，顶事件无一次发生。采样 0 命中时无法给出点估计，顶事件发生概率的 95% 置信区间按 3/N 规则为 [0, ${fmt(3 / 200000)}]。`,
    ],
    [
      1,
      0,
      fmt(1 - 3 / 200000),
      "1",
      `本次采用蒙特卡洛法求解，采样 200000 次，顶事件每次均发生。全部命中时标准误差为 0，不构成区间，顶事件发生概率的 95% 置信区间按 3/N 规则为 [${fmt(1 - 3 / 200000)}, 1]。`,
    ],
  ])("a Monte Carlo estimate p = %s, σ = %s has the interval [%s, %s] and no exactness claim", (p, sigma, _lo, _hi, sentence) => {
    const m = model(monteCarloResult(p, sigma));
    expect(m.mcConfidenceSentence).toBe(sentence);
    expect(allText(m)).not.toMatch(/精确解|精确计算|精确算法/);
    // an estimate is never stated as a probability of 0 or 1
    expect(allText(m)).not.toMatch(/(约为|估计值为|点估计为) (0|1)[，。]/);
    expect(m.references.at(-1)).toContain("Monte Carlo simulation");
  });

  it("a Monte Carlo run of a static tree claims nothing about cut sets it did not compute", () => {
    const m = model(monteCarloResult(0.02, 0.001));
    expect(m.cutSetSentence).toBe("本次采用蒙特卡洛法求解顶事件发生概率，未求解最小割集。");
    expect(m.pathSetSentence).toBe("本次采用蒙特卡洛法求解顶事件发生概率，未求解最小径集。");
    expect(m.conclusion[0]).toMatch(/^结构薄弱环节：本次采用蒙特卡洛法求解，未求解最小割集/);
    expect(allText(m)).not.toMatch(/未求得最小割集|无一阶最小割集|固有安全性/);
  });

  it("a dynamic tree: roles, dormancy, ordered cut sequences and the dynamic references", () => {
    const m = model(dynamicResult, dynamicProject, dynamicProcess);
    expect(m.dynamic && !m.importanceApplicable).toBe(true);
    expect(m.gates[0].gateTypeLabel).toBe("备件门 SPARE（温备）");
    expect(m.basicEvents.map((e) => [e.roleText, e.dormancyText, e.rateText])).toEqual([
      ["主件", undefined, "1.0e-3"],
      ["备件", "0.5（温备）", "2.0e-3"],
    ]);
    expect(m.cutSeqs.map((c) => [c.seqText, c.orderedText])).toEqual([
      ["X1 → X2", "有序"],
      ["X2·X1", "无序"],
    ]);
    expect(m.cutSeqSentence).toContain('标注为"有序"，其余标注为"无序"。');
    expect(m.references.some((r) => r.includes("Computing Poisson probabilities"))).toBe(true);
  });
});

describe("calculation chapter blocks", () => {
  it("are empty without a view and one paragraph for a view that is not available", () => {
    expect(processBlocksOf(null)).toEqual([]);
    expect(processBlocksOf({ kind: "not_available", reason: "蒙特卡洛求解无计算过程" })).toEqual([{ kind: "para", text: "蒙特卡洛求解无计算过程" }]);
  });

  it("convert the static view: inputs, the rate formula and the three methods with their deviations", () => {
    const blocks = processBlocksOf(staticProcess);
    expect(blocks.map((b) => b.kind)).toEqual(["para", "table", "table", "para"]);
    const [, convert, compare] = blocks as Extract<(typeof blocks)[number], { kind: "table" }>[];
    expect(convert.rows[0]).toEqual(["X1", "P=0.01", "定值给定", fmt(0.01)]);
    expect(convert.rows[1].slice(0, 2)).toEqual(["X2", "λ=1.0e-5"]);
    expect(convert.rows[1][2]).toEqual({
      math: {
        t: "seq",
        items: [
          { t: "run", text: "q = 1 − " },
          { t: "sup", base: { t: "run", text: "e" }, sup: { t: "run", text: "−λT" } },
        ],
      },
    });
    expect(compare.rows.map((r) => r[3])).toEqual(["基准", "+0.2%", "0.0%"]);
  });

  it.each([
    [1.1, 1, "+10.0%"],
    [0.9, 1, "-10.0%"],
    [0.99999, 1, "0.0%"],
    [1, 0, "—"],
  ])("deviation of %s from %s is %s", (x, exact, text) => {
    expect(deviationText(x, exact)).toBe(text);
  });

  it("list a small Markov chain's states and transitions, and only the counts of a large one", () => {
    const blocks = processBlocksOf(dynamicProcess);
    expect(blocks[1]).toEqual({
      kind: "para",
      text: `该 CTMC 共 3 个状态，一致化率 Λ＝3.00e-3，任务时间 T＝100，求解方法为 uniformization。求得顶事件发生概率为 ${fmt(0.0123)}，平均失效前时间 MTTF＝∞。`,
    });
    const states = blocks[2] as Extract<(typeof blocks)[number], { kind: "table" }>;
    expect(states.rows).toEqual([
      ["s0", "—", "初态"],
      ["s1", "X1", ""],
      ["s2", "X1、X2", "吸收·顶失效"],
    ]);
    expect((blocks[3] as typeof states).rows[1]).toEqual(["1→2", "X2", "2.00e-3"]);
    const large = processBlocksOf({ ...dynamicProcess, total_states: 17 });
    expect(large.at(-1)).toEqual({ kind: "para", text: "因状态空间较大（共 17 个状态），此处不逐一列出状态与转移，仅给出上述关键计算量。" });
  });
});

it("a vote gate without children and a tree without gates other than the top still build", () => {
  const p = project([top("T", "and", ["X1"]), basic("X1", { prob: 0.5 })]);
  const r: TreeAnalysis = { ...staticResult, min_cut_sets: [["X1"]], min_path_sets: [["X1"]] };
  expect(() => buildReportModel(p, r, {}, {}, null)).not.toThrow();
});

describe("importance rankings", () => {
  it.each([
    [
      "values one rounding step apart tie and fall back to id order",
      [
        ["X9", 0.1 + 0.2],
        ["X10", 0.3],
        ["X2", 0.3],
      ],
      ["X2", "X9", "X10"],
    ],
    [
      "rounding residue beside real values does not rank",
      [
        ["X1", 2.98e-16],
        ["X2", 0.4],
        ["X3", 0.2],
      ],
      ["X2", "X3"],
    ],
    [
      "all values zero give no ranking",
      [
        ["X1", 0],
        ["X2", 0],
      ],
      [],
    ],
    [
      "missing values are left out",
      [
        ["X1", undefined],
        ["X2", 0.1],
      ],
      ["X2"],
    ],
  ] as const)("%s", (_, entries, expected) => {
    expect(rankedTop(entries.map(([event, value]) => ({ event, value }))).events).toEqual(expected);
  });
});
