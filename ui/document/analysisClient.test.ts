import { afterEach, describe, expect, it } from "vitest";
import { installMockTransport } from "../platform/mock";
import { setTransport } from "../platform";
import {
  analysisCacheKey,
  analysisErrorMessages,
  analyzeCurve,
  analyzeProcess,
  analyzeTree,
  buildAnalysisRequest,
  isCancelled,
  isMissingBridge,
  compareIds,
  formatIdList,
  formatNumber12,
  formatProb,
  formatProbCanvas,
  formatProbReport,
  hasDynamicGates,
  hasRateEvents,
  isExpandableNode,
  isSpareStandby,
  sortIds,
  spareRoleOf,
  splitId,
  subscriptId,
  texId,
  type Tree,
} from "./analysisClient";
import { basic, gate, leaf, project, top } from "./testing/projectBuilder";

const treeOf = (p: ReturnType<typeof project>): Tree => buildAnalysisRequest(p);

describe("buildAnalysisRequest", () => {
  it("sends a conditional OR gate as a __base gate under an AND with the condition", () => {
    const t = treeOf(
      project([
        top("T", "or", ["G"]),
        gate("G", "or", ["X1", "C1"], { condition: "C1" }),
        basic("X1", { prob: 0.1 }),
        leaf("conditional", "C1", { prob: 0.5 }),
      ]),
    );
    expect(t.gates).toEqual([
      { id: "T", gate: { type: "or" }, inputs: ["G"] },
      { id: "G__base", gate: { type: "or" }, inputs: ["X1"] },
      { id: "G", gate: { type: "and" }, inputs: ["G__base", "C1"] },
    ]);
    expect(t.events).toEqual([
      { id: "X1", prob: 0.1, dormancy: null },
      { id: "C1", prob: 0.5, dormancy: null },
    ]);
  });

  it.each(["and", "inhibit"] as const)("keeps the condition of an %s gate as an ordinary input", (type) => {
    const t = treeOf(project([top("G", type, ["X1", "C1"], { condition: "C1" }), basic("X1"), leaf("conditional", "C1")]));
    expect(t.gates).toEqual([{ id: "G", gate: { type }, inputs: ["X1", "C1"] }]);
  });

  it("ignores a stale condition that is not among the children", () => {
    const t = treeOf(project([top("G", "or", ["X1"], { condition: "C1" }), basic("X1"), leaf("conditional", "C1")]));
    expect(t.gates).toEqual([{ id: "G", gate: { type: "or" }, inputs: ["X1"] }]);
  });

  it("lists an FDEP gate's trigger first, also under a condition", () => {
    const plain = treeOf(project([top("F", "fdep", ["X2", "X5", "X1"], { trigger: "X1" }), basic("X1"), basic("X2"), basic("X5")]));
    expect(plain.gates[0].inputs).toEqual(["X1", "X2", "X5"]);
    const conditioned = treeOf(
      project([top("F", "fdep", ["X2", "C1", "X1"], { trigger: "X1", condition: "C1" }), basic("X1"), basic("X2"), leaf("conditional", "C1")]),
    );
    expect(conditioned.gates).toEqual([
      { id: "F__base", gate: { type: "fdep" }, inputs: ["X1", "X2"] },
      { id: "F", gate: { type: "and" }, inputs: ["F__base", "C1"] },
    ]);
    const notFdep = treeOf(project([top("G", "or", ["X2", "X1"], { trigger: "X1" }), basic("X1"), basic("X2")]));
    expect(notFdep.gates[0].inputs).toEqual(["X2", "X1"]);
  });

  it("sends k for vote gates only, 1 when absent", () => {
    const t = treeOf(project([top("T", "vote", ["M1", "X1"]), gate("M1", { type: "vote", k: 2 }, ["X1", "X2"]), basic("X1"), basic("X2")]));
    expect(t.gates.map((g) => g.gate)).toEqual([
      { type: "vote", k: 1 },
      { type: "vote", k: 2 },
    ]);
    const or = treeOf(project([top("T", { type: "or", k: 3 }, ["X1"]), basic("X1")]));
    expect(or.gates[0].gate).toEqual({ type: "or" });
  });

  it("sends leaves by mode, houses, settings, and every node in order", () => {
    const p = project(
      [
        top("T", "and", ["X1", "X2", "D1", "H1"]),
        basic("X1", { probMode: "rate", prob: 0.3 }),
        basic("X2", { rate: 0.1, dormancy: 0.5 }),
        leaf("undeveloped", "D1", { prob: 0.2, probMode: "fixed" }),
        leaf("house", "H1", { state: false }),
        basic("X9", { prob: 0.01 }),
        gate("F1", "fdep", ["X9", "X1"]),
      ],
      { taskTime: 100, mcTrials: 5000, solveMethod: "monte_carlo" },
    );
    const t = treeOf(p);
    expect(Object.keys(t)).toEqual(["top", "gates", "events", "houses", "task_time", "mc_trials", "solve_method"]);
    expect(t.events).toEqual([
      { id: "X1", rate: null, dormancy: null },
      { id: "X2", prob: null, dormancy: 0.5 },
      { id: "D1", prob: 0.2, dormancy: null },
      { id: "X9", prob: 0.01, dormancy: null },
    ]);
    expect(Object.keys(t.events[0])).toEqual(["id", "rate", "dormancy"]);
    expect(t.houses).toEqual([{ id: "H1", state: false }]);
    expect(t.gates.map((g) => g.id)).toEqual(["T", "F1"]);
    expect([t.task_time, t.mc_trials, t.solve_method]).toEqual([100, 5000, "monte_carlo"]);
    expect(treeOf(project([top("T", "or", [])]))).toMatchObject({ task_time: null, mc_trials: null, solve_method: null });
  });
});

describe("analysisCacheKey", () => {
  const p = project([top("T", "or", ["X1"]), basic("X1", { prob: 0.1 })], { taskTime: 10 });
  it.each([
    ["a label", { ...p, tree: { ...p.tree, nodes: { ...p.tree.nodes, X1: { ...p.tree.nodes.X1, label: "泵" } } } }, true],
    ["the task time", { ...p, taskTime: 20 }, true],
    ["the solve method", { ...p, solveMethod: "exact" as const }, true],
    ["the trial count", { ...p, mcTrials: 10 }, true],
    ["a free position", { ...p, layout: { "T/X1": { x: 1, y: 2 } } }, false],
    ["the layout mode", { ...p, layoutMode: "free" as const }, false],
    ["the node size", { ...p, nodeSize: "wide" as const }, false],
    ["the name", { ...p, meta: { ...p.meta, name: "别的" } }, false],
  ])("%s changes it: %s", (_, q, changes) => {
    expect(analysisCacheKey(q) !== analysisCacheKey(p)).toBe(changes);
  });

  it("is the compact JSON of nodes, root and settings", () => {
    expect(analysisCacheKey(p)).toBe(JSON.stringify({ nodes: p.tree.nodes, root: "T", t: 10 }));
  });
});

describe("analysisErrorMessages", () => {
  it("turns each validation error into its text", () => {
    const errors = [
      { kind: "empty_gate", id: "M1" },
      { kind: "cycle", at: "M2" },
      { kind: "vote_k_out_of_range", id: "M3" },
      { kind: "inhibit_arity", id: "M4" },
      { kind: "unknown_ref", from: "M5", to: "X9" },
      { kind: "duplicate_id", id: "X1" },
      { kind: "top_not_gate" },
      { kind: "prob_out_of_range", id: "X2" },
      { kind: "missing_task_time" },
      { kind: "too_deep", limit: 1000 },
      { kind: "too_many_cut_sets", count: 1000000 },
      { kind: "too_many_states", count: 4096, state_limit: "states", limit: 4096 },
      { kind: "spare_arity", id: "S1" },
      { kind: "dormancy_out_of_range", id: "X3" },
      { kind: "seq_arity", id: "Q1" },
      { kind: "fdep_arity", id: "F1" },
      { kind: "spare_input_not_basic", gate: "S1", input: "M2" },
      { kind: "what" },
      "junk",
    ];
    expect(analysisErrorMessages(errors)).toEqual([
      "门 M1 无输入",
      "存在环：M2",
      "表决门 M3 的 k 越界",
      "禁门 M4 必须恰好 2 个输入",
      "M5 引用了不存在的 X9",
      "重复编号：X1",
      "顶事件必须是门",
      "事件 X2 概率非法（须为 0~1）",
      "存在失效率事件但未设任务时间 T，请先设置任务时间。",
      "树嵌套过深（超过 1000 层）",
      "最小割集过多（1000000 个，上限 100000），无法枚举，请拆分或简化模型",
      "动态状态数过多（状态数超过 4096），Markov 求解超上限，请简化动态门（PAND/SPARE）结构或减少活跃事件",
      "备件门 S1 至少需要 1 个主件 + 1 个备件",
      "事件 X3 休眠因子 α 非法（须为 0~1）",
      "顺序门 Q1 至少需要 2 个输入",
      "功能依赖门 F1 需要 1 个触发 + 至少 1 个从属",
      "备件门 S1 的输入 M2 不是基本事件（是门或屋形事件）；SPARE 的主/备件只能是基本事件",
      "未知校验错误",
      "未知校验错误",
    ]);
  });

  it.each([
    [-5, "任务时间 T=-5 为负数，请设为正数。"],
    [-1 / 3, "任务时间 T=-0.333333 为负数，请设为正数。"],
    [0, "任务时间 T 为 0，按时间求解需要正的任务时间，请设为正数。"],
    [null, "存在失效率事件但未设任务时间 T，请先设置任务时间。"],
  ])("a task time of %s is named as it is", (taskTime, message) => {
    const tree = { events: [{ id: "X1", rate: 0.01 }], gates: [], task_time: taskTime } as unknown as Parameters<typeof analysisErrorMessages>[1];
    expect(analysisErrorMessages([{ kind: "missing_task_time" }], tree)).toEqual([message]);
  });

  it.each([
    ["no bridge", new Error("native bridge is not available")],
    ["a command the host lacks", { code: "unknown_command", message: "command analyze_tree not found" }],
    ["a coded failure without text", { code: "out_of_memory", message: " " }],
    ["null", null],
    ["an empty text", "  "],
    ["an object", { kind: "cycle", at: "M1" }],
  ])("gives the desktop hint only for a missing bridge or no text: %s", (_, error) =>
    expect(analysisErrorMessages(error)).toEqual(["计算失败（需在桌面端运行）"]),
  );

  it.each([
    ["node_budget", "BDD 节点数超过上限（20000000），请简化模型"],
    ["work_budget", "BDD 运算步数超过上限（33554432），树的规模过大，无法精确求解"],
    ["", "马尔可夫链均匀化所需步数过多，请缩短任务时间或改用蒙特卡洛"],
    ["out_of_memory", "内存不足，无法完成分析"],
    ["internal", "分析内部错误：未知门类型：__proto__"],
    ["cancelled", "计算已取消"],
  ])("shows the engine's own text as it is: %s", (code, message) => {
    expect(analysisErrorMessages(message)).toEqual([message]);
    expect(analysisErrorMessages({ code: code || "other", message: " " + message })).toEqual([message]);
  });

  // What a rejection is, is told by its code; its text only reads the same by chance.
  it.each([
    ["a cancel", { code: "cancelled", message: "stopped" }, true, false],
    ["a cancel's text without the code", "计算已取消", false, false],
    ["a missing command", { code: "unknown_command", message: "计算已取消" }, false, true],
    ["the not-found text without the code", "command analyze_tree not found", false, false],
    ["a code without a text", { code: "cancelled" }, false, false],
    ["no bridge at all", new TypeError("window.webkit is undefined"), false, true],
    ["validation errors", [{ kind: "cycle", at: "M1" }], false, false],
  ])("decides on the code: %s", (_, rejection, cancelled, missing) => {
    expect([isCancelled(rejection), isMissingBridge(rejection)]).toEqual([cancelled, missing]);
  });

  it.each([
    [2 ** 64 - 1, "最小割集过多（超过 1.8×10¹⁹ 个，上限 100000），无法枚举，请拆分或简化模型"],
    [2 ** 60, "最小割集过多（超过 1.1×10¹⁸ 个，上限 100000），无法枚举，请拆分或简化模型"],
    [123456, "最小割集过多（123456 个，上限 100000），无法枚举，请拆分或简化模型"],
  ])("never states a made-up exact cut-set count: %s", (count, message) => {
    expect(analysisErrorMessages([{ kind: "too_many_cut_sets", count }])).toEqual([message]);
  });

  it.each([
    [{ count: 65, state_limit: "events", limit: 64 }, "基本事件 65 个，上限 64"],
    [{ count: 65, state_limit: "pands", limit: 64 }, "优先与门 65 个，上限 64"],
    [{ count: 17, state_limit: "spares", limit: 16 }, "备件门 17 个，上限 16"],
    [{ count: 15, state_limit: "standbys", limit: 14 }, "单个备件门的备件 15 个，上限 14"],
    [{ count: 4096, state_limit: "states", limit: 4096 }, "状态数超过 4096"],
    [{ count: 17 }, "计数 17"],
    [{ count: 17, state_limit: "toString", limit: 16 }, "计数 17"],
  ])("a Markov refusal says the limit the engine names: %o", (fields, part) => {
    expect(analysisErrorMessages([{ kind: "too_many_states", ...fields }])[0]).toBe(
      "动态状态数过多（" + part + "），Markov 求解超上限，请简化动态门（PAND/SPARE）结构或减少活跃事件",
    );
  });

  it("gives nothing for an empty array", () => {
    expect(analysisErrorMessages([])).toEqual([]);
  });
});

describe("number formatting", () => {
  it.each([
    [0, "0"],
    [1, "1"],
    [0.00012345, "1.2345×10⁻⁴"],
    [0.5, "5×10⁻¹"],
    [2, "2×10⁰"],
    [1e-12, "1×10⁻¹²"],
    [0.1 + 0.2, "3×10⁻¹"],
    [123456789012345, "1.23456789012×10¹⁴"],
  ])("formatProb(%s) = %s", (x, text) => expect(formatProb(x)).toBe(text));

  it.each([
    [0.000123, "1.23×10⁻⁴", "1.23000×10⁻⁴"],
    [0.0009999, "1.00×10⁻³", "9.99900×10⁻⁴"], // a mantissa rounding up to 10 carries
    [0.009999999999, "1.00×10⁻²", "1.00000×10⁻²"], // 0.01 as a Markov chain's answer gives it
    [-0.0099999999, "-1.00×10⁻²", "-1.00000×10⁻²"],
    [0.001, "1.00×10⁻³", "1.00000×10⁻³"],
    [1e-15, "1.00×10⁻¹⁵", "1.00000×10⁻¹⁵"],
    [0, "0", "0"],
  ])("canvas and report forms of %s", (x, canvas, report) => {
    expect(formatProbCanvas(x)).toBe(canvas);
    expect(formatProbReport(x)).toBe(report);
  });

  it.each([
    [0.1 + 0.2, "0.3"],
    [1e-7, "1e-7"],
    [1234.5, "1234.5"],
    [1e21, "1e+21"],
    [0.000001, "0.000001"],
  ])("formatNumber12(%s) = %s", (x, text) => expect(formatNumber12(x)).toBe(text));
});

describe("id formatting", () => {
  it.each([
    ["X12", ["X", "12"], "X₁₂", "\\mathrm{X}_{12}"],
    ["T", ["T", ""], "T", "\\mathrm{T}"],
    ["Pump1A", ["Pump1A", ""], "Pump1A", "\\mathrm{Pump1A}"],
    ["M1X20", ["M1X", "20"], "M1X₂₀", "\\mathrm{M1X}_{20}"],
  ])("%s", (id, split, sub, tex) => {
    expect(splitId(id)).toEqual(split);
    expect(subscriptId(id)).toBe(sub);
    expect(texId(id)).toBe(tex);
  });

  it("orders ids by prefix, then number", () => {
    expect(sortIds(["T", "X10", "M3", "X2", "X1"])).toEqual(["M3", "T", "X1", "X2", "X10"]);
    expect(compareIds("X", "X1")).toBeLessThan(0);
    expect(compareIds("X1", "X")).toBeGreaterThan(0);
    expect(compareIds("X01", "X1")).toBe(0);
    expect(compareIds("X99999999999999999999", "X100000000000000000000")).toBeLessThan(0);
    expect(formatIdList(["X10", "X2"])).toBe("X₂, X₁₀");
    expect(formatIdList(["X10", "X2"], " · ")).toBe("X₂ · X₁₀");
  });
});

describe("classification", () => {
  const p = project([
    top("T", "or", ["S", "X3"]),
    gate("S", "spare", ["X1", "X2"]),
    gate("S2", "spare", ["X2", "X1"]),
    basic("X1", { probMode: "rate", rate: 0.1 }),
    basic("X2"),
    basic("X3"),
  ]);
  it("finds spare roles under the first spare gate in node order", () => {
    expect(spareRoleOf(p, "X1")).toEqual({ role: "primary", index: 0 });
    expect(spareRoleOf(p, "X2")).toEqual({ role: "standby", index: 1 });
    expect(spareRoleOf(p, "X3")).toBeNull();
    expect(isSpareStandby(p, "X2")).toBe(true);
    expect(isSpareStandby(p, "X1")).toBe(false);
  });

  it("tells dynamic trees, rate events and expandable nodes", () => {
    expect(hasDynamicGates(p)).toBe(true);
    expect(hasDynamicGates(project([top("T", "or", [])]))).toBe(false);
    expect(hasRateEvents(p)).toBe(true);
    expect(hasRateEvents(project([top("T", "or", ["X1"]), basic("X1", { probMode: "rate" })]))).toBe(false);
    expect(hasRateEvents(project([top("T", "or", ["D1"]), leaf("undeveloped", "D1", { probMode: "rate", rate: 1 })]))).toBe(false);
    expect([p.tree.nodes.T, p.tree.nodes.S, p.tree.nodes.X1, undefined].map(isExpandableNode)).toEqual([true, true, false, false]);
    expect(isExpandableNode(leaf("undeveloped", "D1"))).toBe(true);
  });
});

describe("analysis commands", () => {
  afterEach(() => setTransport(null));
  const tree = treeOf(project([top("T", "or", ["X1"]), basic("X1", { prob: 0.1 })]));

  it("refuse a gate of a type the engine cannot read, in Chinese and by the gate's id, without asking the engine", async () => {
    const mock = installMockTransport();
    const odd = treeOf(
      project([top("T", "or", ["M1", "M2"]), gate("M1", "__proto__" as never, ["X1"]), gate("M2", "xor" as never, ["X1"]), basic("X1", { prob: 0.1 })]),
    );
    for (const call of [() => analyzeTree(odd), () => analyzeCurve(odd), () => analyzeProcess(odd)]) {
      const error = await call().then(
        () => null,
        (e: unknown) => e,
      );
      expect(analysisErrorMessages(error, odd)).toEqual([
        "门 M1 的类型「__proto__」无法识别（可用：与门、或门、表决门、禁门、PAND、SEQ、SPARE、FDEP），请在属性面板中改选门类型",
        "门 M2 的类型「xor」无法识别（可用：与门、或门、表决门、禁门、PAND、SEQ、SPARE、FDEP），请在属性面板中改选门类型",
      ]);
    }
    expect(mock.calls).toEqual([]);
  });

  it("says a request the engine could not read by the node's id, in Chinese", () => {
    const tree = treeOf(project([top("T", "or", ["M1"]), gate("M1", "and", ["X1"]), basic("X1", { prob: 0.1 })]));
    const refusal = (message: string) => ({ code: "invalid_arguments", message });
    expect(
      analysisErrorMessages(refusal("invalid args `tree` for command `analyze_tree`: tree.gates[1].gate.k: expected a number, found a string"), tree),
    ).toEqual(["门 M1 的字段 gate.k 数据有误，无法计算（expected a number, found a string）"]);
    expect(analysisErrorMessages(refusal("invalid args `tree` for command `analyze_tree`: tree.events[0].prob: expected a number"), tree)).toEqual([
      "事件 X1 的字段 prob 数据有误，无法计算（expected a number）",
    ]);
    // Told by the code: a text of another kind that names a position is shown as it is.
    const other = "tree.gates[1].gate.k: expected a number";
    expect(analysisErrorMessages(other, tree)).toEqual([other]);
    expect(analysisErrorMessages({ code: "internal", message: other }, tree)).toEqual([other]);
  });

  it("call the three commands with their arguments", async () => {
    const mock = installMockTransport();
    mock.on("analyze_tree", () => ({ min_cut_sets: [["X1"]] }));
    mock.on("analyze_curve", (args) => Array.from({ length: (args.numPoints as number) + 1 }, (_, i) => ({ t: i, unreliability: 0, density: null })));
    mock.on("analyze_process", () => ({ kind: "not_available", reason: "蒙特卡洛" }));
    await expect(analyzeTree(tree)).resolves.toMatchObject({ min_cut_sets: [["X1"]] });
    expect(await analyzeCurve(tree)).toHaveLength(61);
    expect(await analyzeCurve(tree, 10)).toHaveLength(11);
    await expect(analyzeProcess(tree)).resolves.toEqual({ kind: "not_available", reason: "蒙特卡洛" });
    expect(mock.calls.map((c) => [c.cmd, Object.keys(c.args)])).toEqual([
      ["analyze_tree", ["tree", "packedSets"]],
      ["analyze_curve", ["tree", "numPoints"]],
      ["analyze_curve", ["tree", "numPoints"]],
      ["analyze_process", ["tree"]],
    ]);
    expect(mock.calls[0].args.tree).toEqual(tree);
  });

  it("pass the engine's rejection through", async () => {
    const mock = installMockTransport();
    mock.on("analyze_tree", () => {
      throw [{ kind: "top_not_gate" }];
    });
    const failure = await analyzeTree(tree).catch((e: unknown) => e);
    expect(analysisErrorMessages(failure)).toEqual(["顶事件必须是门"]);
  });
});
