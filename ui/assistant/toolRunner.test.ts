import { confirmationSummary, runDocumentTool, type ToolRunContext } from "./toolRunner";
import { fixtureProject, call } from "./testing";
import { active, freshStores, store } from "../document/testing/storeHarness";
import { useUiStore } from "../shell/uiStore";
import type { MockTransport } from "../platform/mock";
import type { AgentToolCall } from "./toolTypes";

let mock: MockTransport;
let docId: string;
let current = true;
const ctx = (extra: Partial<ToolRunContext> = {}): ToolRunContext => ({
  docId,
  turnProject: fixtureProject(),
  isCurrent: () => current,
  askUser: async () => "甲",
  ...extra,
});

beforeEach(() => {
  mock = freshStores().mock;
  docId = store().addDoc(fixtureProject(), null);
  current = true;
});

describe("one undo step per edit, none for a refusal or a no-op", () => {
  const edits: [string, Record<string, unknown>, number][] = [
    ["add_child", { parent: "D1", label: "a", kind: "basic" }, 1],
    ["set_gate", { id: "M2", gate: "seq" }, 1],
    ["set_prob", { id: "X3", prob: 0.2 }, 1],
    ["set_house_state", { id: "H1", state: false }, 1],
    ["rename", { id: "X1", label: "a" }, 1],
    ["set_id", { id: "X1", new_id: "X8" }, 1],
    ["renumber", {}, 1],
    ["move", { id: "X1", new_parent: "T" }, 1],
    ["link_existing", { id: "X1", new_parent: "T" }, 1],
    ["add_condition", { id: "T" }, 1],
    ["delete", { id: "M1" }, 1],
    ["clear_tree", { top_label: "新" }, 1],
    ["set_rate", { id: "X1", rate: 0.1 }, 1],
    ["set_task_time", { t: 10 }, 1],
    ["set_dormancy", { id: "X5", alpha: 0 }, 1],
    ["reorder_children", { id: "M2", order: ["X5", "X4"] }, 1],
    ["set_id", { id: "X1", new_id: "X1" }, 0],
    ["reorder_children", { id: "M2", order: ["X4", "X5"] }, 0],
    ["delete", { id: "T" }, 0],
  ];
  test.each(edits)("%s %j", async (name, args, steps) => {
    const result = await runDocumentTool(call(name, args), ctx());
    expect(active().past).toHaveLength(steps);
    expect(Object.keys(result).every((k) => ["ok", "summary", "id", "error", "renamed"].includes(k))).toBe(true);
    if (steps === 1) {
      store().undo();
      expect(active().project).toEqual(fixtureProject());
    }
  });
});

test("the canvas follows a new node unless the user moved it this turn", async () => {
  await runDocumentTool(call("add_child", { parent: "T", label: "a", kind: "basic" }), ctx());
  expect(useUiStore.getState().focusRequest).toMatchObject({ nodeId: "X6", select: false });
  useUiStore.getState().setAiCameraFree(true);
  await runDocumentTool(call("add_child", { parent: "T", label: "b", kind: "basic" }), ctx());
  expect(useUiStore.getState().focusRequest!.nodeId).toBe("X6");
});

test("each call sees the edits before it; a closed document falls back to the turn's project", async () => {
  await runDocumentTool(call("add_child", { parent: "T", label: "a", kind: "basic" }), ctx());
  expect((await runDocumentTool(call("get_node", { id: "X6" }), ctx())).ok).toBe(true);
  expect((await runDocumentTool(call("get_tree"), ctx())).data).toEqual({ tree: expect.stringContaining("X6「a」") });
  store().closeTab(docId);
  expect((await runDocumentTool(call("get_node", { id: "X6" }), ctx())).ok).toBe(false);
  const edit = await runDocumentTool(call("rename", { id: "X1", label: "z" }), ctx());
  expect(edit).toMatchObject({ ok: true, summary: "X1 改名为「z」" });
  expect(store().docs[docId]).toBeUndefined();
});

test("compute stores its result or its errors on the document", async () => {
  const analysis = {
    min_cut_sets: [],
    min_path_sets: [],
    structural_importance: [],
    quantitative: null,
    missing_prob_events: [],
    node_probabilities: [],
    min_cut_sequences: [],
    cut_sequences_approximate: false,
  };
  mock.on("analyze_tree", () => analysis);
  expect((await runDocumentTool(call("compute"), ctx())).ok).toBe(true);
  expect([active().result, active().computeError]).toEqual([analysis, null]);
  mock.on("analyze_tree", () => {
    throw [{ kind: "missing_task_time" }];
  });
  const failed = await runDocumentTool(call("compute"), ctx());
  expect(failed.summary).toBe("计算未通过：存在失效率事件但未设任务时间 T，请先设置任务时间。");
  expect([active().result, active().computeError]).toEqual([null, ["存在失效率事件但未设任务时间 T，请先设置任务时间。"]]);
});

test("compute gives the model the engine's own refusal and a no-hit estimate as its bound", async () => {
  mock.on("analyze_tree", () => {
    throw "马尔可夫链均匀化所需步数过多，请缩短任务时间或改用蒙特卡洛";
  });
  const refused = await runDocumentTool(call("compute"), ctx());
  expect(refused.summary).toBe("计算未通过：马尔可夫链均匀化所需步数过多，请缩短任务时间或改用蒙特卡洛");
  store().setSolveMethod("monte_carlo");
  const sampled = {
    min_cut_sets: [],
    min_path_sets: [],
    structural_importance: [],
    quantitative: {
      top_probability: 0,
      top_probability_std_error: 0,
      cut_set_probability: [],
      birnbaum: [],
      fussell_vesely: [],
      raw: [],
      rrw: [],
      mttf: { kind: "not_applicable" },
    },
    missing_prob_events: [],
    node_probabilities: [],
    min_cut_sequences: [],
    cut_sequences_approximate: false,
  };
  mock.on("analyze_tree", () => sampled);
  const done = await runDocumentTool(call("compute"), ctx());
  expect(done.summary).toContain("顶事件概率 < 1.50e-5（蒙特卡洛采样 0 命中，95% 上界）");
  expect(done.summary).not.toContain("最小割集 0");
});

test("ask_user goes to the hook; propose_children without a hook is refused; a stale turn runs nothing", async () => {
  expect(await runDocumentTool(call("ask_user", { question: "?", options: ["甲", "乙"] }), ctx())).toEqual({ ok: true, summary: "用户选择：甲", data: "甲" });
  expect((await runDocumentTool(call("propose_children", { target_id: "T" }), ctx())).ok).toBe(false);
  current = false;
  expect(await runDocumentTool(call("rename", { id: "X1", label: "z" }), ctx())).toEqual({ ok: false, summary: "已停止", error: "已停止" });
  expect(active().past).toHaveLength(0);
});

describe("a confirmed heavy call runs only as confirmed", () => {
  test("the confirmation text is the trial's summary, else the step label", () => {
    expect(confirmationSummary(fixtureProject(), call("delete", { id: "M1" }))).toBe("删除 M1「中间」及其子树");
    expect(confirmationSummary(fixtureProject(), call("delete", { id: "T" }))).toBe("删除 T");
  });

  test("a tree that changed after the confirmation skips the call with a clear text", async () => {
    const del: AgentToolCall = call("delete", { id: "M1" });
    const confirmed = new Map([[del.id, confirmationSummary(active().project, del)]]);
    store().applyAgentProject(docId, {
      ...active().project,
      tree: { ...active().project.tree, nodes: { ...active().project.tree.nodes, M1: { ...active().project.tree.nodes.M1, label: "改过" } } },
    });
    const result = await runDocumentTool(del, ctx({ confirmed }));
    expect(result.ok).toBe(false);
    expect(result.error).toBe(
      "确认后事故树已有变化：用户确认的是「删除 M1「中间」及其子树」，现在执行会是「删除 M1「改过」及其子树」；此操作未执行，如仍需要请重新调用并等用户确认。",
    );
    expect(active().project.tree.nodes.M1).toBeDefined();
    confirmed.set(del.id, confirmationSummary(active().project, del));
    expect((await runDocumentTool(del, ctx({ confirmed }))).ok).toBe(true);
    expect(active().project.tree.nodes.M1).toBeUndefined();
  });
});

describe("names from the model are cleaned of control and direction characters", () => {
  const dirty = "阀门\u202E漏泄\u0000\u0007\u2066甲\u2069\u200F";
  const table: [string, Record<string, unknown>, (p: ReturnType<typeof active>["project"], id?: string) => string][] = [
    ["add_child", { parent: "T", label: dirty, kind: "basic" }, (p, id) => p.tree.nodes[id!].label],
    ["rename", { id: "X1", label: dirty }, (p) => p.tree.nodes.X1.label],
    ["clear_tree", { top_label: dirty }, (p) => p.tree.nodes.T.label],
  ];
  test.each(table)("%s", async (name, args, labelOf) => {
    const result = await runDocumentTool(call(name, args), ctx());
    expect(result.ok).toBe(true);
    expect(labelOf(active().project, result.id)).toBe("阀门漏泄甲");
    // eslint-disable-next-line no-control-regex
    expect(result.summary).not.toMatch(/[\u0000-\u001f\u202a-\u202e\u2066-\u2069]/);
    expect(result.note).toContain("控制字符");
  });

  test("a clean name carries no note; line breaks and tabs stay", async () => {
    const result = await runDocumentTool(call("rename", { id: "X1", label: "一\n二\t三" }), ctx());
    expect(result.note).toBeUndefined();
    expect(active().project.tree.nodes.X1.label).toBe("一\n二\t三");
  });

  test("the confirmation text and the confirmed run agree on the cleaned name", async () => {
    const c = call("clear_tree", { top_label: "新\u202E树" });
    const summary = confirmationSummary(active().project, c);
    expect(summary).toContain("新树");
    const result = await runDocumentTool({ ...c, id: "k" }, ctx({ confirmed: new Map([["k", summary]]) }));
    expect(result.ok).toBe(true);
  });
});
