import {
  parseToolCall,
  refusedRestText,
  roundToolCalls,
  runAgentLoop,
  toWireToolCall,
  type AgentLoopOptions,
  type AgentStep,
  type ModelRound,
} from "./agentLoop";
import { argumentParseError, systemReminder } from "./prompts";
import { executeTreeTool } from "./treeTools";
import { aiDebugLog } from "./aiDebugLog";
import { fixtureProject } from "./testing";
import type { ChatMessage } from "./aiConfig";
import type { AgentToolCall, ToolResult } from "./toolTypes";
import type { Project } from "../document/treeModel";

const tc = (id: string, name: string, args: Record<string, unknown> = {}): AgentToolCall => ({ id, name, args });

/** A loop over a local project with scripted rounds; records what the model was sent. */
function harness(rounds: ((r: number) => ModelRound)[] | ((r: number) => ModelRound), extra: Partial<AgentLoopOptions> = {}) {
  let project: Project = fixtureProject();
  const sent: ChatMessage[][] = [];
  const steps: AgentStep[] = [];
  const ran: string[] = [];
  const options: AgentLoopOptions = {
    callModel: async (messages, r) => {
      sent.push(messages);
      const script = Array.isArray(rounds) ? rounds[r] : rounds;
      return script ? script(r) : { reply: "完成", toolCalls: [] };
    },
    onStep: (s) => steps.push(s),
    isMajor: (name) => name === "delete",
    confirm: async () => true,
    runTool: async (call): Promise<ToolResult> => {
      ran.push(call.id);
      if (call.name === "ask_user") return { ok: true, summary: "用户选择：甲", data: "甲" };
      const result = executeTreeTool(project, call);
      if (result.project) project = result.project;
      const { project: _p, ...rest } = result;
      return rest;
    },
    ...extra,
  };
  return { options, sent, steps, ran, project: () => project };
}

const toolMessages = (messages: ChatMessage[]) => messages.filter((m) => m.role === "tool").map((m) => [m.tool_call_id, JSON.parse(m.content as string)]);

beforeEach(() => {
  aiDebugLog.setEnabled(true);
  aiDebugLog.clear();
});
afterEach(() => aiDebugLog.setEnabled(false));

test("an expansion guards later calls of the round; the next round uses the new ids", async () => {
  const h = harness([
    () => ({
      reply: "先展开",
      toolCalls: [
        tc("a", "add_child", { parent: "D1", label: "一", kind: "basic" }),
        tc("b", "add_child", { parent: "D1", label: "二", kind: "basic" }),
        tc("c", "link_existing", { id: "X1", new_parent: "D1" }),
      ],
    }),
    () => ({
      reply: "",
      toolCalls: [tc("d", "add_child", { parent: "M3", label: "二", kind: "basic" }), tc("e", "add_child", { parent: "D1", label: "三", kind: "basic" })],
    }),
  ]);
  await runAgentLoop(
    [
      { role: "system", content: "s" },
      { role: "user", content: "u" },
    ],
    h.options,
  );
  const guard = "D1 本轮已被重编号为 M3，此调用未执行；请改用 M3（对 M3 操作，或把子事件挂到 M3 下）。";
  expect(h.ran).toEqual(["a", "d", "e"]);
  expect(h.project().tree.nodes.M3.children).toEqual(["X6", "X7"]);
  const second = h.sent[1];
  expect(second.slice(0, 3)).toEqual([
    { role: "system", content: "s" },
    { role: "user", content: "u" },
    {
      role: "assistant",
      content: "先展开",
      tool_calls: [
        { id: "a", type: "function", function: { name: "add_child", arguments: '{"parent":"D1","label":"一","kind":"basic"}' } },
        { id: "b", type: "function", function: { name: "add_child", arguments: '{"parent":"D1","label":"二","kind":"basic"}' } },
        { id: "c", type: "function", function: { name: "link_existing", arguments: '{"id":"X1","new_parent":"D1"}' } },
      ],
    },
  ]);
  expect(toolMessages(second)).toEqual([
    ["a", { ok: true, summary: "展开 D1「未展开」→ 中间事件 M3，加子事件「一」→ X6", id: "X6", renamed: { from: "D1", to: "M3" } }],
    ["b", { ok: false, error: guard }],
    ["c", { ok: false, error: guard }],
  ]);
  expect(h.steps.filter((s) => s.id === "b")).toEqual([{ id: "b", tool: "add_child", summary: guard, status: "error", detail: guard }]);
  expect(toolMessages(h.sent[2]).slice(3)).toEqual([
    ["d", { ok: true, summary: "加子事件「二」→ X7", id: "X7" }],
    ["e", { ok: false, summary: "找不到节点 D1", error: "找不到节点 D1" }],
  ]);
  expect(h.sent).toHaveLength(3);
});

test("with 20 rounds the reminder comes before rounds 5, 10 and 15, then the budget ends the turn", async () => {
  const h = harness(() => ({ reply: "", toolCalls: [tc("g", "get_tree")] }), { runTool: async () => ({ ok: true, summary: "看" }) });
  await runAgentLoop([], h.options);
  expect(h.sent).toHaveLength(20);
  const reminders = (r: number) => h.sent[r].filter((m) => m.content === systemReminder).length;
  expect([0, 4, 5, 9, 10, 15, 19].map(reminders)).toEqual([0, 0, 1, 1, 2, 3, 3]);
  const last = h.sent[5];
  expect(last[last.length - 1]).toEqual({ role: "user", content: systemReminder });
  const infos = aiDebugLog
    .snapshot()
    .filter((e) => e.kind === "info")
    .map((e) => e.text);
  expect(infos).toContain("第 5 轮：注入 system-reminder 回锚操作纪律");
  expect(infos[infos.length - 1]).toBe("达到轮次上限 20，本次自主循环结束");
  expect(aiDebugLog.snapshot().filter((e) => e.kind === "round")).toHaveLength(20);
});

test("an answered question restores a full budget counted from the next round", async () => {
  const h = harness(
    (r) => ({ reply: "", toolCalls: [r === 7 || r === 12 ? tc("q" + r, "ask_user", { question: "?", options: ["甲"] }) : tc("g" + r, "get_tree")] }),
    {
      runTool: async (call) => (call.name === "ask_user" ? { ok: true, summary: "用户选择：甲" } : { ok: true, summary: "看" }),
    },
  );
  await runAgentLoop([], h.options);
  expect(h.sent).toHaveLength(33);
  expect(
    aiDebugLog
      .snapshot()
      .filter((e) => e.text.startsWith("用户已回答"))
      .map((e) => e.text),
  ).toEqual(["用户已回答 ask_user，重置轮次预算至 28", "用户已回答 ask_user，重置轮次预算至 33"]);
});

describe("refusals, confirmation and pacing", () => {
  test("parse failures, the allow-list and the guard refuse in this order without running; a refusal is not paced, a skip is", async () => {
    vi.useFakeTimers();
    try {
      const bad = parseToolCall({ id: "p", name: "delete", arguments: '{"id": "X1' });
      const h = harness(
        [
          () => ({
            reply: "",
            toolCalls: [
              bad,
              tc("n", "propose_children"),
              tc("g", "set_prob", { id: "T", prob: 1 }),
              tc("d", "delete", { id: "X1" }),
              tc("r", "rename", { id: "X2", label: "新" }),
            ],
          }),
        ],
        {
          allowTool: (name) => (name === "propose_children" ? { ok: false, error: "本轮只能用：…" } : { ok: true }),
          guardCall: (call) => (call.name === "set_prob" ? "不行" : null),
          confirm: async () => false,
          paceMs: 180,
        },
      );
      const timeline: string[] = [];
      const onStep = h.options.onStep;
      h.options.onStep = (s) => (timeline.push(`${Date.now()}:${s.id}:${s.status}`), onStep(s));
      const t0 = Date.now();
      const done = runAgentLoop([], h.options);
      await vi.runAllTimersAsync();
      await done;
      expect(timeline.map((t) => t.replace(/^\d+/, (n) => String(Number(n) - t0)))).toEqual([
        "0:p:error",
        "0:n:error",
        "0:g:error",
        "0:d:awaiting-confirm",
        "0:d:skipped",
        "180:r:skipped",
      ]);
      expect(h.ran).toEqual([]);
      expect(toolMessages(h.sent[1])).toEqual([
        ["p", { ok: false, error: argumentParseError }],
        ["n", { ok: false, error: "本轮只能用：…" }],
        ["g", { ok: false, error: "不行" }],
        ["d", { ok: false, error: "用户已跳过该操作" }],
        ["r", { ok: false, error: refusedRestText("删除 X1") }],
      ]);
      expect(h.steps.filter((s) => s.id !== "r" && s.id !== "d").map((s) => s.summary)).toEqual([
        "delete 参数解析失败",
        "本轮没有 propose_children",
        "set_prob 未执行",
      ]);
      const results = aiDebugLog
        .snapshot()
        .filter((e) => e.kind === "tool_result")
        .map((e) => e.text);
      expect(results).toEqual([
        "✗ delete → " + argumentParseError,
        "✗ propose_children → 本轮只能用：…",
        "✗ set_prob → 不行",
        "✗ rename → " + refusedRestText("删除 X1"),
      ]);
    } finally {
      vi.useRealTimers();
    }
  });

  test("after the user refuses a clear, the rest of its round is skipped and the next round still runs", async () => {
    const h = harness(
      [
        () => ({
          reply: "",
          toolCalls: [
            tc("c", "clear_tree", { top_label: "新树" }),
            tc("a1", "add_child", { parent: "T", label: "一", kind: "basic" }),
            tc("a2", "add_child", { parent: "T", label: "二", kind: "basic" }),
          ],
        }),
        () => ({ reply: "好的，保留原树", toolCalls: [] }),
      ],
      { isMajor: (name) => name === "clear_tree", confirm: async () => false },
    );
    const before = h.project();
    await runAgentLoop([], h.options);
    expect(h.ran).toEqual([]);
    expect(h.project()).toBe(before);
    expect(h.sent).toHaveLength(2);
    const text = refusedRestText("清空并重建为「新树」");
    expect(toolMessages(h.sent[1])).toEqual([
      ["c", { ok: false, error: "用户已跳过该操作" }],
      ["a1", { ok: false, error: text }],
      ["a2", { ok: false, error: text }],
    ]);
    expect(h.steps.filter((s) => s.id !== "c").map((s) => [s.id, s.status, s.summary])).toEqual([
      ["a1", "skipped", "加子事件「一」"],
      ["a2", "skipped", "加子事件「二」"],
    ]);
  });

  test("a confirmed major call runs with the step label while it waits", async () => {
    const waits: AgentToolCall[] = [];
    const h = harness([() => ({ reply: "", toolCalls: [tc("d", "delete", { id: "M1" })] })], { confirm: async (c) => (waits.push(c), true) });
    await runAgentLoop([], h.options);
    expect(waits.map((c) => c.id)).toEqual(["d"]);
    expect(h.steps.map((s) => [s.status, s.summary])).toEqual([
      ["awaiting-confirm", "删除 M1"],
      ["running", "删除 M1"],
      ["done", "删除 M1「中间」及其子树"],
    ]);
    expect(h.project().tree.nodes.M1).toBeUndefined();
  });
});

test("stopAfter ends the turn at once: the rest of the round is neither run nor answered", async () => {
  const h = harness([() => ({ reply: "", toolCalls: [tc("a", "rename", { id: "X1", label: "a" }), tc("b", "rename", { id: "X2", label: "b" })] })], {
    stopAfter: (call, result) => call.id === "a" && result.ok,
  });
  await runAgentLoop([], h.options);
  expect(h.ran).toEqual(["a"]);
  expect(h.sent).toHaveLength(1);
  expect(aiDebugLog.snapshot().map((e) => e.text)).toContain("rename 已完成本回合的任务 → 回合结束，交回用户");
});

describe("a stop", () => {
  test("while the model answers: its calls are not run and no round follows", async () => {
    let stopped = false;
    const h = harness(
      () => {
        stopped = true;
        return { reply: "", toolCalls: [tc("a", "rename", { id: "X1", label: "a" })] };
      },
      { isStopped: () => stopped },
    );
    await runAgentLoop([], h.options);
    expect(h.sent).toHaveLength(1);
    expect(h.ran).toEqual([]);
  });

  test("mid-round: the remaining calls answer what runTool says and the next round never starts", async () => {
    let stopped = false;
    const h = harness(() => ({ reply: "", toolCalls: [tc("a", "rename", { id: "X1", label: "a" }), tc("b", "rename", { id: "X2", label: "b" })] }), {
      isStopped: () => stopped,
    });
    const inner = h.options.runTool;
    h.options.runTool = async (call) => {
      if (stopped) return { ok: false, summary: "已停止", error: "已停止" };
      stopped = true;
      return inner(call);
    };
    await runAgentLoop([], h.options);
    expect(h.sent).toHaveLength(1);
    expect(h.steps.filter((s) => s.status === "error").map((s) => [s.id, s.summary])).toEqual([["b", "已停止"]]);
  });
});

describe("parseToolCall and the wire form", () => {
  const cases: [string, Record<string, unknown>, string | undefined][] = [
    ["", {}, undefined],
    ["   ", {}, undefined],
    ['{"id":"X1"}', { id: "X1" }, undefined],
    ['["a"]', { 0: "a" }, undefined],
    ["42", {}, undefined],
    ['"text"', {}, undefined],
    ['{"label":"带"引号"的"}', {}, argumentParseError],
  ];
  test.each(cases)("%j", (text, args, argError) => {
    const call = parseToolCall({ id: "x", name: "rename", arguments: text });
    expect({ ...call.args }).toEqual(args);
    expect(call.argError).toBe(argError);
    expect("argError" in call).toBe(argError !== undefined);
  });

  test("the parse failure's text, and a failed call written back as {}", () => {
    expect(argumentParseError).toBe(
      '本次调用的参数不是合法 JSON，无法解析（最常见原因：字符串值里有未转义的英文双引号 "）。请【重发本次工具调用】，把文本里的英文双引号改成中文引号「」或转义为 \\"，其余不变。',
    );
    expect(toWireToolCall(parseToolCall({ id: "x", name: "delete", arguments: "{oops" }))).toEqual({
      id: "x",
      type: "function",
      function: { name: "delete", arguments: "{}" },
    });
  });

  test("empty and repeated ids of a round get the round's fallback with their position", () => {
    const calls = roundToolCalls(
      [
        { id: "", name: "a", arguments: "" },
        { id: "k", name: "b", arguments: "" },
        { id: "k", name: "c", arguments: "" },
        { id: "m", name: "d", arguments: "" },
      ],
      "tc_3_1_",
    );
    expect(calls.map((c) => c.id)).toEqual(["tc_3_1_0", "k", "tc_3_1_2", "m"]);
  });
});

test("a question suspends the turn until the user answers; the answer goes back as the tool's data", async () => {
  let answer: (text: string) => void = () => {};
  const h = harness([() => ({ reply: "", toolCalls: [tc("q", "ask_user", { question: "哪种门？", options: ["与门", "或门"] })] })], {
    runTool: (call) =>
      new Promise<ToolResult>((resolve) => {
        answer = (text) => resolve({ ok: true, summary: "用户选择：" + text, data: text });
        void call;
      }),
  });
  const turn = runAgentLoop([], h.options);
  await new Promise((r) => setTimeout(r, 20));
  expect(h.sent).toHaveLength(1);
  expect(h.steps.at(-1)).toEqual({ id: "q", tool: "ask_user", summary: "请你抉择：哪种门？", status: "running" });
  answer("或门");
  await turn;
  expect(h.sent).toHaveLength(2);
  expect(toolMessages(h.sent[1])).toEqual([["q", { ok: true, summary: "用户选择：或门", data: "或门" }]]);
});
