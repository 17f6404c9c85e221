import { executeTreeTool } from "./treeTools";
import { fixtureProject, call } from "./testing";
import { basic, project, top } from "../document/testing/projectBuilder";
import type { Project } from "../document/treeModel";

const run = (name: string, args: Record<string, unknown> = {}, p: Project = fixtureProject()) => executeTreeTool(p, call(name, args));
const nodes = (p: Project | undefined) => p!.tree.nodes;

describe("every refusal leaves the project itself and answers with its text", () => {
  const refusals: [string, Record<string, unknown>, string][] = [
    ["add_child", { parent: "T", label: "", kind: "basic" }, "add_child 缺少 parent/label/kind"],
    ["add_child", { parent: "Q9", label: "a", kind: "basic" }, "找不到节点 Q9"],
    ["add_child", { parent: "M2", label: "a", kind: "intermediate" }, "SPARE 门下只能加基本事件；主/备件不能是门（中间事件）或屋形事件"],
    ["add_child", { parent: "M2", label: "a", kind: "house" }, "SPARE 门下只能加基本事件；主/备件不能是门（中间事件）或屋形事件"],
    ["add_child", { parent: "X4", label: "a", kind: "basic" }, "X4 是备件门的主/备件，展开为门会使门挂在 SPARE 下；SPARE 的主/备件只能是基本事件"],
    ["add_child", { parent: "C1", label: "a", kind: "basic" }, "C1 是条件事件，不能加子事件"],
    ["add_child", { parent: "H1", label: "a", kind: "basic" }, "H1 是屋形事件（边界开关），不能展开为门"],
    ["add_child", { parent: "T", label: "a", kind: "conditional" }, "不支持的子事件类型「conditional」（可用：basic / undeveloped / intermediate / house）"],
    ["set_gate", { id: "M1" }, "set_gate 缺少 id/gate"],
    [
      "set_gate",
      { id: "M1", gate: "fdep" },
      "不支持的门类型「fdep」（可用：与门/或门/表决门/禁门/优先与门/顺序门/备件门；功能相关门 FDEP 暂不支持用工具设置）",
    ],
    ["set_gate", { id: "X1", gate: "and" }, "X1 不是门，不能设门类型"],
    ["set_gate", { id: "T", gate: "spare" }, "SPARE 门的主/备件只能是基本事件，请先移除/替换其下的中间事件（门）或屋形事件，再设为备件门"],
    ["set_gate", { id: "M2", gate: "vote", k: 3 }, "表决门 k 应为 1~2 的整数"],
    ["set_gate", { id: "M2", gate: "vote", k: 1.5 }, "表决门 k 应为 1~2 的整数"],
    ["set_gate", { id: "M1", gate: "inhibit" }, "禁门只能有 1 个逻辑输入，M1 当前有 3 个，请先减到单输入再设禁门"],
    ["set_prob", { id: "X1" }, "set_prob 缺少 id/prob"],
    ["set_prob", { id: "M1", prob: 0.1 }, "M1 不是叶子事件，不能设概率"],
    ["set_prob", { id: "H1", prob: 0.1 }, "H1 是屋形事件（边界开关），没有概率槽；其状态由用户在属性面板切换"],
    ["set_prob", { id: "X1", prob: 1.5 }, "概率应在 0~1 之间"],
    ["set_house_state", { id: "H1", state: "no" }, "set_house_state 缺少 id/state"],
    ["set_house_state", { id: "Q1", state: true }, "找不到节点 Q1"],
    ["set_house_state", { id: "X1", state: true }, "X1 不是屋形事件，只有屋形事件（边界开关）能设开关状态"],
    ["rename", { id: "X1" }, "rename 缺少 id/label"],
    ["rename", { id: "Q1", label: "a" }, "找不到节点 Q1"],
    ["set_id", { id: "X1" }, "set_id 缺少 id/new_id"],
    ["set_id", { id: "Q1", new_id: "X9" }, "找不到节点 Q1"],
    ["set_id", { id: "T", new_id: "M9" }, "顶事件编号固定为 T，不可修改"],
    ["set_id", { id: "M2", new_id: "X2" }, "中间事件编号须以 M 开头 + 数字（如 M1）"],
    ["set_id", { id: "X5", new_id: "X0" }, "编号数字须 ≥ 1"],
    ["set_id", { id: "X5", new_id: "X1" }, "编号 X1 已被占用（当前是「甲」），请换一个空号"],
    ["set_id", { id: "X5", new_id: "X001" }, "编号 X1 已被占用（当前是「甲」），请换一个空号"],
    ["move", { id: "H1", new_parent: "M2" }, "M2：SPARE 的主/备件须为基本事件，不能建为门或屋形事件"],
    ["link_existing", { id: "M1", new_parent: "M2" }, "M2：SPARE 的主/备件须为基本事件，不能建为门或屋形事件"],
    ["move", { id: "X1" }, "move 缺少 id/new_parent"],
    ["move", { id: "Q1", new_parent: "T" }, "找不到节点 Q1"],
    ["move", { id: "X1", new_parent: "X2" }, "X2 不是门"],
    ["move", { id: "M1", new_parent: "M1" }, "会形成环：M1 在 M1 的子树里"],
    ["move", { id: "X1", new_parent: "M1" }, "移动无效（可能已是该门的子或成环）"],
    ["link_existing", { id: "X1" }, "link_existing 缺少 id/new_parent"],
    ["link_existing", { id: "Q1", new_parent: "T" }, "找不到节点 Q1"],
    ["link_existing", { id: "X1", new_parent: "D1" }, "D1 不是门"],
    ["link_existing", { id: "X1", new_parent: "M1" }, "X1 已经是 M1 的直接子节点，无需再挂"],
    ["link_existing", { id: "T", new_parent: "M1" }, "会形成环：M1 在 T 的子树里，不能把 T 挂到它下面"],
    ["link_existing", { id: "C1", new_parent: "M1" }, "C1 已经是 M1 的直接子节点，无需再挂"],
    ["add_condition", {}, "add_condition 缺少 id"],
    ["add_condition", { id: "X1" }, "X1 不是门，不能加条件事件"],
    ["add_condition", { id: "M1" }, "M1 已有条件事件"],
    ["delete", {}, "delete 缺少 id"],
    ["delete", { id: "T" }, "不能删除顶事件"],
    ["delete", { id: "Q1" }, "找不到节点 Q1"],
    ["set_rate", { id: "X1", rate: "1" }, "set_rate 缺少 id/rate"],
    ["set_rate", { id: "M1", rate: 0.1 }, "M1 不是可设失效率的叶子事件"],
    ["set_rate", { id: "H1", rate: 0.1 }, "H1 不是可设失效率的叶子事件"],
    ["set_rate", { id: "X1", rate: 0 }, "失效率 λ 应为正数"],
    ["set_task_time", { t: "8760" }, "set_task_time 缺少 t"],
    ["set_task_time", { t: -1 }, "任务时间 T 应为正数"],
    ["set_dormancy", { id: "X5" }, "set_dormancy 缺少 id/alpha"],
    ["set_dormancy", { id: "X5", alpha: 1.2 }, "休眠因子 α 应在 0~1 之间"],
    ["set_dormancy", { id: "X4", alpha: 0.5 }, "X4 不是某备件门里的备件（休眠因子只对备件有效；备件门首位是主件）"],
    ["reorder_children", { id: "M2", order: "X5,X4" }, "reorder_children 缺少 id/order（order 为编号字符串数组）"],
    ["reorder_children", { id: "X1", order: [] }, "X1 不是门"],
    ["reorder_children", { id: "M2", order: ["X5"] }, "order 必须是 M2 现有全部子（X4、X5）的一个排列"],
    ["launch_rocket", { id: "T" }, "变更类工具不认识：launch_rocket"],
  ];
  test.each(refusals)("%s %j", (name, args, text) => {
    const before = fixtureProject();
    const result = executeTreeTool(before, call(name, args));
    expect(result).toEqual({ ok: false, project: before, summary: text, error: text });
  });
});

describe("successes say what they did", () => {
  const successes: [string, Record<string, unknown>, string, (p: Project) => void][] = [
    [
      "add_child",
      { parent: "T", label: "新的", kind: "basic", prob: 0.2 },
      "加子事件「新的」→ X6",
      (p) => {
        expect(nodes(p).X6).toMatchObject({ kind: "basic", label: "新的", prob: 0.2 });
        expect(nodes(p).T.children).toEqual(["M1", "D1", "X3", "M2", "X6"]);
      },
    ],
    [
      "add_child",
      { parent: "T", label: " 表决 ", kind: "intermediate", gate: "vote", k: 2 },
      "加子事件「 表决 」→ M3",
      (p) => {
        expect(nodes(p).M3).toMatchObject({ label: " 表决 ", gate: { type: "vote", k: 2 } });
      },
    ],
    [
      "add_child",
      { parent: "T", label: "禁", kind: "intermediate", gate: "inhibit" },
      "加子事件「禁」→ M3",
      (p) => {
        expect(nodes(p).M3.gate).toEqual({ type: "or" });
      },
    ],
    [
      "add_child",
      { parent: "T", label: "关", kind: "house", state: false, prob: 0.3 },
      "加子事件「关」→ H2",
      (p) => {
        expect(nodes(p).H2).toEqual({ kind: "house", id: "H2", label: "关", state: false });
      },
    ],
    [
      "add_child",
      { parent: "T", label: "开", kind: "house" },
      "加子事件「开」→ H2",
      (p) => {
        expect(nodes(p).H2.state).toBe(true);
      },
    ],
    ["set_gate", { id: "M2", gate: "vote", k: 2 }, "M2 设为表决门", (p) => expect(nodes(p).M2.gate).toEqual({ type: "vote", k: 2 })],
    ["set_gate", { id: "M2", gate: "pand" }, "M2 设为优先与门", (p) => expect(nodes(p).M2.gate).toEqual({ type: "pand" })],
    ["set_gate", { id: "T", gate: "and" }, "T 设为与门", (p) => expect(nodes(p).T.gate).toEqual({ type: "and" })],
    ["set_prob", { id: "X1", prob: 0.5 }, "X1 概率设为 0.5", (p) => expect(nodes(p).X1.prob).toBe(0.5)],
    [
      "set_prob",
      { id: "X3", prob: 0.04 },
      "X3 概率设为 0.04（原为失效率模式，已切换为概率模式，不再使用 λ）",
      (p) => {
        expect(nodes(p).X3).toEqual({ kind: "basic", id: "X3", label: "丙", probMode: "fixed", rate: 0.0002, prob: 0.04 });
      },
    ],
    ["set_house_state", { id: "H1", state: false }, "H1 开关设为不发生(0)", (p) => expect(nodes(p).H1.state).toBe(false)],
    ["rename", { id: "X1", label: "泄压阀卡死" }, "X1 改名为「泄压阀卡死」", (p) => expect(nodes(p).X1.label).toBe("泄压阀卡死")],
    ["set_id", { id: "X5", new_id: "X9" }, "编号 X5 → X9", (p) => expect(nodes(p).M2.children).toEqual(["X4", "X9"])],
    [
      "move",
      { id: "X1", new_parent: "M2" },
      "将 X1 移到 M2 下",
      (p) => {
        expect(nodes(p).M1.children).toEqual(["X2", "H1", "C1"]);
        expect(nodes(p).M2.children).toEqual(["X4", "X5", "X1"]);
      },
    ],
    [
      "link_existing",
      { id: "X1", new_parent: "M2" },
      "X1 作为共享节点挂到 M2 下",
      (p) => {
        expect(nodes(p).M1.children).toContain("X1");
        expect(nodes(p).M2.children).toEqual(["X4", "X5", "X1"]);
      },
    ],
    ["add_condition", { id: "M2" }, "给 M2 加条件事件 → C2", (p) => expect(nodes(p).M2).toMatchObject({ condition: "C2", children: ["X4", "X5", "C2"] })],
    ["delete", { id: "M1" }, "删除 M1「中间」及其子树", (p) => expect(Object.keys(nodes(p))).toEqual(["T", "D1", "X3", "M2", "X4", "X5"])],
    [
      "set_rate",
      { id: "X1", rate: 1e-7 },
      "X1 设为失效率模式，λ=1e-7",
      (p) => {
        expect(nodes(p).X1).toEqual({ kind: "basic", id: "X1", label: "甲", prob: 0.001, probMode: "rate", rate: 1e-7 });
      },
    ],
    ["set_rate", { id: "D1", rate: 0.5 }, "D1 设为失效率模式，λ=0.5", (p) => expect(nodes(p).D1.rate).toBe(0.5)],
    ["set_task_time", { t: 8760 }, "任务时间 T=8760", (p) => expect(p.taskTime).toBe(8760)],
    ["set_dormancy", { id: "X5", alpha: 0.3 }, "X5 休眠因子 α=0.3", (p) => expect(nodes(p).X5.dormancy).toBe(0.3)],
    ["reorder_children", { id: "M2", order: ["X5", "X4"] }, "M2 子顺序整为 X5 → X4", (p) => expect(nodes(p).M2.children).toEqual(["X5", "X4"])],
  ];
  test.each(successes)("%s %j", (name, args, summary, check) => {
    const before = fixtureProject();
    const result = run(name, args, before);
    expect(result.ok).toBe(true);
    expect(result.summary).toBe(summary);
    expect(result.error).toBeUndefined();
    expect(result.project).not.toBe(before);
    check(result.project!);
    expect(before).toEqual(fixtureProject());
  });

  test("the new node or condition is the result's id", () => {
    expect(run("add_child", { parent: "T", label: "a", kind: "undeveloped" }).id).toBe("D2");
    expect(run("add_condition", { id: "T" }).id).toBe("C2");
    expect(run("clear_tree", { top_label: "x" }).id).toBe("T");
  });
});

describe("no-ops report success with the project itself", () => {
  const noops: [string, Record<string, unknown>, string][] = [
    ["set_id", { id: "X1", new_id: "X1" }, "X1 编号未变"],
    ["reorder_children", { id: "M2", order: ["X4", "X5"] }, "M2 子顺序整为 X4 → X5"],
    ["set_prob", { id: "X1", prob: 0.001 }, "X1 概率设为 0.001"],
    ["set_task_time", { t: 24 }, "任务时间 T=24"],
  ];
  test.each(noops)("%s %j", (name, args, summary) => {
    const before = { ...fixtureProject(), taskTime: 24 };
    expect(run(name, args, before)).toEqual({ ok: true, project: before, summary });
  });

  test("renumber of a tree already in order", () => {
    const p = project([top("T", "or", ["X1", "X2"]), basic("X1"), basic("X2")]);
    expect(run("renumber", {}, p)).toEqual({ ok: true, project: p, summary: "编号已连续，无需整理" });
  });
});

describe("expanding a leaf", () => {
  test("a basic event under a gate becomes an OR gate with the next M id; its probability is gone", () => {
    const result = run("add_child", { parent: "X2", label: "原因", kind: "basic" });
    // The freed id X2 is the smallest free X number again: the new child takes it.
    expect(result.summary).toBe("展开 X2「乙」→ 中间事件 M3，加子事件「原因」→ X2");
    expect(result.renamed).toEqual({ from: "X2", to: "M3" });
    expect(result.id).toBe("X2");
    const n = nodes(result.project);
    expect(n.X2).toEqual({ kind: "basic", id: "X2", label: "原因" });
    expect(n.M1.children).toEqual(["X1", "M3", "H1", "C1"]);
    expect(n.M3).toEqual({ kind: "intermediate", id: "M3", label: "乙", gate: { type: "or" }, children: ["X2"] });
    expect(Object.keys(n).indexOf("M3")).toBe(3); // in the leaf's place in the node table
  });

  test("references as condition and layout follow the new id", () => {
    const p = project([top("T", "or", ["D1"]), { kind: "undeveloped", id: "D1", label: "d", prob: 0.1, width: 140 }], {
      layout: { "T/D1": { x: 1, y: 2 } },
    });
    const result = run("add_child", { parent: "D1", label: "c", kind: "house" }, p);
    expect(nodes(result.project).M1).toEqual({ kind: "intermediate", id: "M1", label: "d", gate: { type: "or" }, children: ["H1"] });
    expect(result.project!.layout).toEqual({ "T/M1": { x: 1, y: 2 } });
  });
});

describe("set_gate inhibit", () => {
  test("a gate with one input and no condition gets C⟨n⟩ 条件事件", () => {
    const p = project([
      top("T", "or", ["M1"]),
      { kind: "intermediate", id: "M1", label: "m", gate: { type: "or" }, children: ["X1"] },
      basic("X1"),
      { kind: "conditional", id: "C1", label: "c" },
    ]);
    const result = run("set_gate", { id: "M1", gate: "inhibit" }, p);
    expect(result.summary).toBe("M1 设为禁门，自动加条件事件 → C2（可用 rename/set_prob 给它命名、设概率）");
    expect(result.id).toBe("C2");
    expect(nodes(result.project).M1).toMatchObject({ gate: { type: "inhibit" }, children: ["X1", "C2"], condition: "C2" });
    expect(nodes(result.project).C2.label).toBe("条件事件");
  });

  test("a gate that has a condition keeps it", () => {
    const p = project([top("T", "or", ["X1", "C1"], { condition: "C1" }), basic("X1"), { kind: "conditional", id: "C1", label: "c" }]);
    const result = run("set_gate", { id: "T", gate: "inhibit" }, p);
    expect(result.summary).toBe("T 设为禁门（条件事件 C1，可用 rename/set_prob 设它）");
    expect(result.id).toBeUndefined();
  });

  test("an FDEP gate set to another type loses its trigger", () => {
    const p = project([
      top("T", "or", ["M1"]),
      { kind: "intermediate", id: "M1", label: "f", gate: { type: "fdep" }, children: ["X1", "X2"], trigger: "X1" },
      basic("X1"),
      basic("X2"),
    ]);
    expect(nodes(run("set_gate", { id: "M1", gate: "and" }, p).project).M1.trigger).toBeUndefined();
  });
});

test("renumber maps ids top-down and carries no rename", () => {
  const p = project([
    top("T", "or", ["X7", "M4"]),
    basic("X7"),
    { kind: "intermediate", id: "M4", label: "m", gate: { type: "and" }, children: ["X2"] },
    basic("X2"),
  ]);
  const result = run("renumber", {}, p);
  expect(result.summary).toBe("已整理编号：X7→X1、M4→M1（共 2 个）；后续请以新号为准，可 get_tree 复核");
  expect(result.renamed).toBeUndefined();
  expect(nodes(result.project).T.children).toEqual(["X1", "M1"]);
});

test("move of a shared node leaves only its first parent", () => {
  const p = project([
    top("T", "or", ["M1", "M2", "M3"]),
    { kind: "intermediate", id: "M1", label: "a", gate: { type: "or" }, children: ["X1"] },
    { kind: "intermediate", id: "M2", label: "b", gate: { type: "or" }, children: ["X1"] },
    { kind: "intermediate", id: "M3", label: "c", gate: { type: "or" }, children: [] },
    basic("X1"),
  ]);
  const n = nodes(run("move", { id: "X1", new_parent: "M3" }, p).project);
  expect([n.M1.children, n.M2.children, n.M3.children]).toEqual([[], ["X1"], ["X1"]]);
});

test("clear_tree keeps the settings but drops the tree, the layout, floating roots and transfer cuts", () => {
  const before: Project = {
    ...fixtureProject(),
    taskTime: 100,
    mcTrials: 5000,
    layout: { T: { x: 0, y: 0 } },
    floatingRoots: { M9: { x: 1, y: 1 } },
    breaks: { M1: { x: 0, y: 0, n: 1 } },
  };
  const result = run("clear_tree", { top_label: "  寝室火灾 " }, before);
  expect(result.summary).toBe("清空事故树，重置为空顶事件「寝室火灾」");
  const { tree, layout, floatingRoots, breaks, ...rest } = result.project!;
  expect(tree).toEqual({ topEventId: "T", nodes: { T: { kind: "top", id: "T", label: "寝室火灾", gate: { type: "or" }, children: [] } } });
  expect([layout, floatingRoots, breaks]).toEqual([{}, undefined, undefined]);
  expect(rest).toMatchObject({ taskTime: 100, mcTrials: 5000, meta: before.meta });
  expect(run("clear_tree", {}).summary).toBe("清空事故树，重置为空顶事件「顶事件」");
});
