import {
  acceptProposals,
  hasLockedInBatch,
  keptCandidates,
  proposalContext,
  proposalRequest,
  proposeChildrenTool,
  refillProposals,
  requestAiExpand,
  startProposeSession,
  useProposeStore,
  NAME_FIRST_TOAST,
  BUSY_TOAST,
  NO_CANDIDATES,
} from "./propose";
import { useChatStore } from "./chatStore";
import { installFakeModel, says, calls, type FakeModel } from "./fakeModel";
import { fixtureProject, call } from "./testing";
import { deferred, freshStores, store, toast } from "../document/testing/storeHarness";
import { useAiConfigStore, type ChatMessage } from "./aiConfig";
import { refillRequest } from "./proposalTexts";
import type { Project } from "../document/treeModel";
import { useUiStore } from "../shell/uiStore";

let model: FakeModel;
let docId: string;
const session = () => useProposeStore.getState().session!;
const p = () => useProposeStore.getState();
const labels = () => session().candidates.map((c) => c.label);
const propose = (args: Record<string, unknown>, project: Project = store().docs[docId].project) =>
  proposeChildrenTool(docId, project, call("propose_children", args));

beforeEach(() => {
  const { mock } = freshStores();
  model = installFakeModel(mock);
  useChatStore.setState({ conversations: {}, streaming: {}, pendingConfirm: {}, pendingChoice: {} });
  useProposeStore.setState({ session: null });
  useAiConfigStore.setState({ provider: "deepseek", model: "deepseek-chat", baseUrl: "http://127.0.0.1:9/v1", sessionKeys: {} });
  docId = store().addDoc(fixtureProject(), null);
});

describe("propose_children", () => {
  test("only the first five usable labels count; those already under the target are removed", () => {
    const children = ["甲", "新一", "乙", "新二", "新三", "新四", "新五"].map((label) => ({ label }));
    const r = propose({ target_id: "M1", children });
    expect(r).toEqual({ ok: true, id: "M1", summary: "已为 M1 提案 3 个候选，等用户在画布上挑拣" });
    expect(labels()).toEqual(["新一", "新二", "新三"]);
    expect(session()).toMatchObject({ docId, targetId: "M1", status: "ready", batch: 1 });
  });

  test("labels are trimmed and taken once; empty and non-string ones are skipped; rationale kept untrimmed", () => {
    propose({
      target_id: "D1",
      children: [{ label: "泄漏", rationale: " 因为 " }, { label: "  泄漏 " }, { label: "" }, { label: 3 }, "x", null, { label: "堵", rationale: "  " }],
    });
    expect(session().candidates.map((c) => [c.label, c.rationale])).toEqual([
      ["泄漏", " 因为 "],
      ["堵", undefined],
    ]);
  });

  test.each([
    ["a basic event", { target_id: "X1", children: [{ label: "a" }] }, "无法为 X1 提案"],
    ["no target", { children: [{ label: "a" }] }, "无法为 (缺 target_id) 提案"],
    ["no list", { target_id: "T", children: "a" }, "提案为空"],
    ["only existing labels", { target_id: "M1", children: [{ label: "甲" }, { label: " 乙 " }] }, "M1 没有新的原因可补"],
  ])("refused for %s", (_name, args, summary) => {
    const r = propose(args);
    expect(r.ok).toBe(false);
    expect(r.summary).toBe(summary);
    expect(useProposeStore.getState().session).toBeNull();
  });

  test("gate only for a target without children and only and/or; rename only when it differs", () => {
    propose({ target_id: "D1", children: [{ label: "a" }], gate: "and", rename: " 未展开 " });
    expect(session()).toMatchObject({ gate: "and" });
    expect(session().rename).toBeUndefined();
    p().cancel();
    propose({ target_id: "D1", children: [{ label: "a" }], gate: "vote" });
    expect(session().gate).toBeUndefined();
    p().cancel();
    const r = propose({ target_id: "M1", children: [{ label: "a" }], gate: "or", rename: " 新名 " });
    expect(session().gate).toBeUndefined();
    expect(session().rename).toBe("新名");
    expect(r.summary).toBe("已为 M1 提案 1 个候选，并建议改名为「新名」，等用户在画布上挑拣");
  });

  test("a second call while ready refills: locked ones stay, marks of the rest cleared", () => {
    propose({ target_id: "T", children: [{ label: "A" }, { label: "B" }, { label: "C" }] });
    const [a, b] = session().candidates;
    p().lock(a.id);
    p().drop(b.id);
    propose({ target_id: "T", children: [{ label: "D" }, { label: "E" }] });
    expect(labels()).toEqual(["A", "D", "E"]);
    expect(session().candidates.map((c) => c.batch)).toEqual([1, 2, 2]);
    expect(session()).toMatchObject({ batch: 2, locked: [a.id], dropped: [] });
  });
});

describe("marks and kept candidates", () => {
  beforeEach(() => {
    p().begin(docId, "T");
    p().ready([{ label: "A" }, { label: "B" }, { label: "C" }]);
  });

  test("ids are fresh and program-wide; nothing locked keeps all not dropped", () => {
    const ids = session().candidates.map((c) => c.id);
    expect(ids.every((id) => /^g\d+$/.test(id))).toBe(true);
    p().drop(ids[0]);
    p().drop(ids[0]);
    expect(session().dropped).toEqual([ids[0]]);
    expect(keptCandidates(session()).map((c) => c.label)).toEqual(["B", "C"]);
    p().restore(ids[0]);
    expect(keptCandidates(session()).length).toBe(3);
  });

  test("locking one of the batch keeps only the locked ones; locking drops the drop mark", () => {
    const [a, b, c] = session().candidates.map((x) => x.id);
    p().drop(b);
    p().lock(b);
    expect(session().dropped).toEqual([]);
    expect(hasLockedInBatch(session())).toBe(true);
    expect(keptCandidates(session()).map((x) => x.label)).toEqual(["B"]);
    p().lock(c);
    expect(keptCandidates(session()).map((x) => x.label)).toEqual(["B", "C"]);
    p().unlock(b);
    p().unlock(c);
    p().drop(a);
    expect(keptCandidates(session()).map((x) => x.label)).toEqual(["B", "C"]);
  });

  test("refill with nothing changes nothing; begin for the same active target changes nothing", () => {
    const before = session();
    p().refill([]);
    p().begin(docId, "T");
    expect(session()).toBe(before);
  });

  test("accept adds the kept candidates as children in one undo step and ends the session", () => {
    // A session of a document that is not the active one is not applied here.
    const other = store().addDoc(fixtureProject(), null);
    acceptProposals(docId, session());
    expect(store().docs[other].past.length).toBe(0);
    store().switchTab(docId);
    const [, b] = session().candidates.map((x) => x.id);
    p().drop(b);
    acceptProposals(docId, session());
    const doc = store().docs[docId];
    const kids = doc.project.tree.nodes.T.children!;
    expect(kids.slice(-2).map((id) => doc.project.tree.nodes[id].label)).toEqual(["A", "C"]);
    expect(doc.past.length).toBe(1);
    expect(useProposeStore.getState().session).toBeNull();
  });

  test("the refill request names kept, unwanted and replaced labels", () => {
    const [a, b] = session().candidates.map((x) => x.id);
    p().lock(a);
    p().drop(b);
    expect(refillRequest(session()).split("\n")).toEqual([
      "换一批：请为 T 重新提 2 条候选。",
      "已经定下的：「A」 —— 保留着，不要再给这些。",
      "明确不要的：「B」 —— 也不要再给这些或同类的。",
      "这次要换掉的：「B」、「C」 —— 换个角度，别再给这些。",
      "调 propose_children 给出新的这批。",
    ]);
  });
});

describe("texts for the model", () => {
  test("the context of an intermediate gate and of a leaf without children", () => {
    const project = fixtureProject();
    expect(proposalContext(project, "M1")!.split("\n")).toEqual([
      "目标：M1「中间」（中间事件，与门，已有 4 个子节点）",
      "路径：T「顶」 → M1「中间」",
      "已有子节点：「甲」、「乙」、「开关」、「条件」（只能追加新的，不要重复、替换或删除它们）",
    ]);
    expect(proposalContext(project, "D1")!.split("\n")[2]).toBe("该节点目前没有子节点。");
    expect(proposalContext(project, "X1")).toBeNull();
    const request = proposalRequest(project, "D1")!;
    expect(request.visible).toBe("为「未展开」(D1) 补一层直接原因");
    expect(request.api).toContain("请一并给出门类型 gate");
    expect(proposalRequest(project, "M1")!.api).toContain("- 已有子节点，门类型沿用现有的，不要给 gate。");
  });
});

describe("a session from a long press", () => {
  const sentMessages = (i: number) => model.calls[i].messages as ChatMessage[];

  test("the turn asks with tool_choice required and the request text; the proposal makes the session ready and ends the turn", async () => {
    model.script(calls(["propose_children", { target_id: "D1", children: [{ label: "阀门泄漏" }, { label: "管道破裂" }], gate: "or" }]));
    await startProposeSession(docId, "D1");
    expect(model.calls.length).toBe(1);
    expect(model.calls[0].toolChoice).toBe("required");
    expect(sentMessages(0).map((m) => m.role)).toEqual(["system", "user"]);
    expect(sentMessages(0)[1].content).toBe(proposalRequest(fixtureProject(), "D1")!.api);
    expect(session()).toMatchObject({ status: "ready", targetId: "D1", gate: "or" });
    expect(labels()).toEqual(["阀门泄漏", "管道破裂"]);
    expect(useChatStore.getState().messagesOf(docId)[0].content).toBe("为「未展开」(D1) 补一层直接原因");
  });

  test("text only: the hidden retry turn runs alone; when it fails too the session shows the error", async () => {
    model.script(says("我觉得有三条……"), says("还是文字"));
    await startProposeSession(docId, "D1");
    expect(model.calls.length).toBe(2);
    expect(sentMessages(1).map((m) => m.role)).toEqual(["system", "user"]);
    expect(sentMessages(1)[1].content).toContain("target_id 用 D1");
    expect((model.calls[1].tools as { function: { name: string } }[]).map((t) => t.function.name)).toEqual(["propose_children"]);
    expect(
      useChatStore
        .getState()
        .messagesOf(docId)
        .find((m) => m.hidden),
    ).toBeDefined();
    expect(session()).toMatchObject({ status: "error", error: NO_CANDIDATES });
    expect(toast()?.message).toBe(NO_CANDIDATES);
  });

  test("a reply that only reads like a failure is no failure: the retry runs", async () => {
    model.script(says("**请求失败**：这一行是模型写的"), says("还是文字"));
    await startProposeSession(docId, "D1");
    expect(model.calls.length).toBe(2);
    expect(toast()?.message).toBe(NO_CANDIDATES);
  });

  test("a service that is down: no retry, and a toast gives the reason whether the panel is open or not", async () => {
    for (const collapsed of [true, false]) {
      useUiStore.getState().setAiCollapsed(collapsed);
      useProposeStore.setState({ session: null });
      useUiStore.setState({ toast: null });
      const before = model.calls.length;
      model.script(() => {
        throw "联网失败：error sending request (connection refused)";
      });
      await startProposeSession(docId, "D1");
      expect(model.calls.length).toBe(before + 1);
      expect(session()).toMatchObject({ status: "error" });
      expect(toast()?.message).toBe(NO_CANDIDATES + "：联网失败：error sending request (connection refused)");
      expect(useUiStore.getState().aiCollapsed).toBe(collapsed);
    }
  });

  test("a stop during the turn ends the session and no retry runs", async () => {
    const hold = deferred<void>();
    model.script(async ({ emit }) => {
      await hold.promise;
      emit({ kind: "done", finish_reason: "stop" });
    });
    const started = startProposeSession(docId, "D1");
    useChatStore.getState().stop(docId);
    hold.resolve();
    await started;
    expect(model.calls.length).toBe(1);
    expect(useProposeStore.getState().session).toBeNull();
  });

  test("a placeholder label only toasts; a busy chat only toasts; a basic event does nothing", async () => {
    store().rename("D1", " 新事件 ");
    await startProposeSession(docId, "D1");
    expect(toast()?.message).toBe(NAME_FIRST_TOAST);
    await startProposeSession(docId, "X1");
    useChatStore.setState({ streaming: { [docId]: true } });
    await startProposeSession(docId, "M1");
    expect(toast()?.message).toBe(BUSY_TOAST);
    expect(model.calls.length).toBe(0);
    expect(useProposeStore.getState().session).toBeNull();
  });

  test("refill sends 换一批 with the request text; the new batch follows the locked one", async () => {
    p().begin(docId, "T");
    p().ready([{ label: "A" }, { label: "B" }]);
    p().lock(session().candidates[0].id);
    model.script(calls(["propose_children", { target_id: "T", children: [{ label: "C" }] }]));
    await refillProposals();
    const user = sentMessages(0).at(-1)!;
    expect(user.content).toBe(
      "换一批：请为 T 重新提 1 条候选。\n已经定下的：「A」 —— 保留着，不要再给这些。\n这次要换掉的：「B」 —— 换个角度，别再给这些。\n调 propose_children 给出新的这批。",
    );
    expect(useChatStore.getState().messagesOf(docId)[0].content).toBe("换一批");
    expect(labels()).toEqual(["A", "C"]);
  });

  test("requestAiExpand sends the chat request for the active document unless it streams", async () => {
    model.script(says("好"));
    requestAiExpand("D1", "未展开", "direct");
    await new Promise((r) => setTimeout(r, 20));
    expect(useChatStore.getState().messagesOf(docId)[0].content).toBe("请展开节点 D1「未展开」的直接原因（仅展开一层）。");
    expect(model.calls[0].toolChoice).toBeNull();
    useChatStore.setState({ streaming: { [docId]: true } });
    requestAiExpand("T", "顶", "full");
    expect(model.calls.length).toBe(1);
  });
});

test("the status bar's immersive mark follows an active session of the document", async () => {
  const { useAiReadiness } = await import("../shell/aiStatus");
  p().begin(docId, "T");
  expect(useAiReadiness.getState().proposing).toEqual({ [docId]: true });
  p().fail("x");
  expect(useAiReadiness.getState().proposing).toEqual({});
});
