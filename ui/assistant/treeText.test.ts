import { askUserTool, computeTool, describeTree, joinChoices, queryNode, treeResult } from "./treeText";
import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import { instantiateTemplate, templateList } from "../document/projectTemplates";
import { installMockTransport } from "../platform/mock";
import { fixtureProject } from "./testing";
import type { TreeAnalysis } from "../document/analysisClient";

describe("describeTree", () => {
  test("a two-leaf OR tree reads as eight lines: structure, each leaf with q or λ, and the task time", () => {
    const p = project(
      [
        top("T", "or", ["X1", "X2"], { label: "火灾" }),
        basic("X1", { label: "甲", prob: 0.001 }),
        basic("X2", { label: "乙", probMode: "rate", rate: 0.0002 }),
      ],
      { taskTime: 8760 },
    );
    expect(describeTree(p).split("\n")).toEqual([
      "【结构】",
      "顶事件 T「火灾」或门 → X1, X2",
      "",
      "【底事件】",
      "X1「甲」基本事件 q=0.001",
      "X2「乙」基本事件 λ=0.0002",
      "",
      "【任务时间】T=8760",
    ]);
    expect(treeResult(p)).toEqual({ ok: true, summary: "查看当前完整事故树", data: { tree: describeTree(p) } });
  });

  test("gate forms, conditions, leaf kinds, shared nodes once, floating FDEP subtrees left out", () => {
    const p = project([
      top("T", "and", ["M1", "M2", "M3", "M4", "C1"], { label: "顶", condition: "C1" }),
      gate("M1", { type: "vote", k: 2 }, ["X1", "X2", "X3"], { label: "表决" }),
      gate("M2", "spare", ["X1", "X4"], { label: "备" }),
      gate("M3", "pand", ["X2", "X3"], { label: "序" }),
      gate("M4", "inhibit", [], { label: "空" }),
      basic("X1", { label: "a", prob: 1e-7 }),
      basic("X2", { label: "b", probMode: "rate", prob: 0.5 }),
      basic("X3", { label: "c" }),
      basic("X4", { label: "d", prob: 0.1, dormancy: 0.5 }),
      leaf("conditional", "C1", { label: "", prob: 0.2 }),
      gate("M9", "fdep", ["X8"], { label: "游离" }),
      leaf("house", "H1", { label: "h", state: false }),
      leaf("undeveloped", "X8", { label: "only floating" }),
    ]);
    expect(describeTree(p)).toBe(
      [
        "【结构】",
        "顶事件 T「顶」与门 → M1, M2, M3, M4, C1（条件：C1）",
        "中间事件 M1「表决」2/3 表决门 → X1, X2, X3",
        "中间事件 M2「备」备件门 → X1(主件), X4(备件)",
        "中间事件 M3「序」优先与门 → X2 → X3（失效顺序）",
        "中间事件 M4「空」禁门 → （无输入）",
        "",
        "【底事件】",
        "C1「」条件事件 q=0.2",
        "X1「a」基本事件 q=1e-7",
        "X2「b」基本事件",
        "X3「c」基本事件",
        "X4「d」基本事件 q=0.1 α=0.5",
      ].join("\n"),
    );
    const withHouse = project([
      top("T", "or", ["H1", "C1"], { condition: "C1" }),
      leaf("house", "H1", { state: false }),
      leaf("conditional", "C1", { label: "温度高" }),
    ]);
    expect(describeTree(withHouse)).toContain("顶事件 T「T」或门 → H1, C1（条件：C1「温度高」）");
    expect(describeTree(withHouse)).toContain("H1「H1」屋形事件 state=0");
  });

  test("an empty project, and every template", () => {
    expect(describeTree(project([]))).toBe("（当前是空树，尚无顶事件）");
    for (const { id } of templateList()) {
      const p = instantiateTemplate(id, "2026-01-01T00:00:00Z");
      const text = describeTree(p);
      const gates = Object.values(p.tree.nodes).filter((n) => n.kind === "top" || n.kind === "intermediate");
      expect(text.startsWith("【结构】\n顶事件 T「" + p.tree.nodes.T.label + "」")).toBe(true);
      for (const g of gates) expect(text).toContain(g.id + "「" + g.label + "」");
      const leaves = Object.values(p.tree.nodes).filter((n) => n.kind !== "top" && n.kind !== "intermediate");
      expect(text.split("\n")).toHaveLength(1 + gates.length + (leaves.length > 0 ? 2 + leaves.length : 0));
    }
    expect(describeTree(instantiateTemplate("fire", "2026-01-01T00:00:00Z"))).toBe(
      [
        "【结构】",
        "顶事件 T「火灾爆炸事故」与门 → M1, M2",
        "中间事件 M1「可燃物泄漏积聚」或门 → X1, X2",
        "中间事件 M2「点火源出现」或门 → X3, X4",
        "",
        "【底事件】",
        "X1「容器/管道泄漏」基本事件",
        "X2「阀门密封失效」基本事件",
        "X3「明火作业」基本事件",
        "X4「电气/静电火花」基本事件",
      ].join("\n"),
    );
  });
});

describe("get_node", () => {
  test("a shared leaf lists both parents; the rate, mode and dormancy stay out", () => {
    const p = project([
      top("T", "or", ["M1", "M2"]),
      gate("M1", "and", ["X1"], { label: "一" }),
      gate("M2", "and", ["X1"], { label: "二" }),
      basic("X1", { label: "共因", prob: 0.1, probMode: "rate", rate: 2, dormancy: 0.3 }),
    ]);
    expect(queryNode(p, { id: "X1" })).toEqual({
      ok: true,
      summary: "X1「共因」父：M1「一」、M2「二」；子：（无子节点）",
      data: {
        id: "X1",
        label: "共因",
        kind: "basic",
        prob: 0.1,
        parents: [
          { id: "M1", label: "一" },
          { id: "M2", label: "二" },
        ],
        children: [],
      },
    });
  });

  test("a gate reports its condition apart from its children; missing children are marked", () => {
    const p = fixtureProject();
    p.tree.nodes.M1 = { ...p.tree.nodes.M1, children: ["X1", "Q7", "C1"] };
    expect(queryNode(p, { id: "M1" })).toEqual({
      ok: true,
      summary: "M1「中间」父：T「顶」；子：X1「甲」、Q7「?」",
      data: {
        id: "M1",
        label: "中间",
        kind: "intermediate",
        gate: { type: "and" },
        condition: "C1",
        parents: [{ id: "T", label: "顶" }],
        children: [
          { id: "X1", label: "甲", kind: "basic" },
          { id: "Q7", label: "?", kind: "unknown" },
        ],
      },
    });
    expect(queryNode(p, { id: "T" }).summary).toContain("父：（无父节点 / 游离节点）");
    expect(queryNode(p, { id: "H1" }).data).toMatchObject({ kind: "house", state: true });
    expect(queryNode(p, { id: "Z1" })).toEqual({ ok: false, summary: "找不到节点 Z1", error: "找不到节点 Z1" });
  });
});

describe("compute", () => {
  const analysis = (extra: Partial<TreeAnalysis> = {}): TreeAnalysis => ({
    min_cut_sets: [["X1"], ["X2", "X3"]],
    min_path_sets: [["X1", "X2"]],
    structural_importance: [],
    quantitative: {
      top_probability: 0.000123456,
      top_probability_std_error: null,
      cut_set_probability: [],
      birnbaum: [],
      fussell_vesely: [],
      raw: [],
      rrw: [],
      mttf: { kind: "not_applicable" },
    } as never,
    missing_prob_events: [],
    node_probabilities: [],
    min_cut_sequences: [],
    cut_sequences_approximate: false,
    ...extra,
  });

  test("a result: probability in exponent form, counts, missing leaves; data is the whole result", async () => {
    const mock = installMockTransport();
    mock.on("analyze_tree", () => analysis());
    expect(await computeTool(fixtureProject())).toEqual({ ok: true, summary: "顶事件概率 ≈ 1.23e-4；最小割序 0 个、最小径集 1 组", data: analysis() });
    expect(mock.calls[0].args.tree).toMatchObject({ top: "T" });
    mock.on("analyze_tree", () => analysis({ quantitative: null, missing_prob_events: ["X3", "X4"] }));
    expect((await computeTool(fixtureProject())).summary).toBe("最小割序 0 个、最小径集 1 组；以下底事件缺概率：X3、X4");
    mock.on("analyze_tree", () => analysis({ quantitative: { ...analysis().quantitative!, top_probability: 5 } }));
    expect((await computeTool(fixtureProject())).summary).toMatch(/^顶事件概率 ≈ 5\.00e\+0；/);
    // a Monte Carlo estimate comes with its interval
    mock.on("analyze_tree", () => analysis({ quantitative: { ...analysis().quantitative!, top_probability: 0.25, top_probability_std_error: 0.01 } }));
    expect((await computeTool(fixtureProject())).summary).toMatch(/^顶事件概率 ≈ 2\.50e-1（蒙特卡洛估计，95% 置信区间 \[2\.30e-1, 2\.70e-1\]）；/);
  });

  test("a static tree states its cut sets; a text rejection reaches the model as it is", async () => {
    const mock = installMockTransport();
    mock.on("analyze_tree", () => analysis());
    const staticTree = {
      ...fixtureProject(),
      tree: { ...fixtureProject().tree, nodes: { ...fixtureProject().tree.nodes, M2: { ...fixtureProject().tree.nodes.M2, gate: { type: "and" } } } },
    } as ReturnType<typeof fixtureProject>;
    expect((await computeTool(staticTree)).summary).toBe("顶事件概率 ≈ 1.23e-4；最小割集 2 组、最小径集 1 组");
    mock.on("analyze_tree", () => {
      throw "未知门类型：__proto__";
    });
    expect(await computeTool(staticTree)).toMatchObject({ ok: false, error: "未知门类型：__proto__" });
  });

  test("a rejection becomes the error texts", async () => {
    installMockTransport().on("analyze_tree", () => {
      throw [{ kind: "missing_task_time" }, { kind: "empty_gate", id: "M4" }];
    });
    expect(await computeTool(fixtureProject())).toEqual({
      ok: false,
      summary: "计算未通过：存在失效率事件但未设任务时间 T，请先设置任务时间。；门 M4 无输入",
      error: "存在失效率事件但未设任务时间 T，请先设置任务时间。；门 M4 无输入",
      errors: ["存在失效率事件但未设任务时间 T，请先设置任务时间。", "门 M4 无输入"],
    });
  });
});

describe("ask_user", () => {
  test("only string options count; the question defaults; multi only when exactly true", async () => {
    const asked: unknown[] = [];
    const ask = async (r: unknown) => (asked.push(r), "甲");
    expect(await askUserTool({ question: 7, options: ["甲", 2, "乙", null], multi_select: "true" }, ask)).toEqual({
      ok: true,
      summary: "用户选择：甲",
      data: "甲",
    });
    expect(asked).toEqual([{ question: "请选择", options: ["甲", "乙"], multi: false }]);
    await askUserTool({ question: "哪个", options: ["a", "b"], multi_select: true }, ask);
    expect(asked[1]).toEqual({ question: "哪个", options: ["a", "b"], multi: true });
    expect(await askUserTool({ question: "q", options: [1, 2] }, ask)).toEqual({ ok: false, summary: "ask_user 缺少选项", error: "缺少选项" });
    expect(await askUserTool({ question: "q" }, ask)).toMatchObject({ ok: false });
    expect(asked).toHaveLength(2);
  });

  test("a multiple choice answers in the listed order", () => {
    expect(joinChoices(["甲", "乙", "丙"], ["丙", "甲"])).toBe("甲、丙");
  });
});
