import { FAILURE_PREFIX, TRUNCATION_NOTE, historyToApiMessages, useChatStore, type ConversationMessage } from "./chatStore";
import { installFakeModel, says, calls, until, type FakeModel } from "./fakeModel";
import { fixtureProject } from "./testing";
import { deferred, freshStores, store } from "../document/testing/storeHarness";
import { useAiConfigStore } from "./aiConfig";
import { useUiStore } from "../shell/uiStore";
import { useChatActivity } from "../document/chatLink";
import { useProposeStore } from "./proposeStore";
import type { ChatMessage } from "./aiConfig";
import { replyParts } from "./replyParts";
import { chatTools } from "./toolSchemas";

let model: FakeModel;
let docId: string;

const chat = () => useChatStore.getState();
const messages = (id = docId) => chat().messagesOf(id);
const sentMessages = (i: number) => model.calls[i].messages as ChatMessage[];

beforeEach(() => {
  const { mock } = freshStores();
  model = installFakeModel(mock);
  useChatStore.setState({ conversations: {}, streaming: {}, pendingConfirm: {}, pendingChoice: {} });
  useChatActivity.setState({ streaming: {} });
  useProposeStore.setState({ session: null });
  useAiConfigStore.setState({ provider: "deepseek", model: "deepseek-chat", baseUrl: "http://127.0.0.1:9/v1", sessionKeys: { deepseek: "sk-x" } });
  docId = store().addDoc(fixtureProject(), null);
});

describe("a turn", () => {
  test("streams into one assistant message, runs the tools with one undo step each, and settles", async () => {
    model.script(calls(["add_child", { parent: "T", label: "新原因", kind: "basic", prob: 0.1 }]), says("好", "了"));
    useUiStore.setState({ aiCameraFree: true });
    const turn = chat().sendAgent(docId, "  加一个原因  ");
    expect(chat().isStreaming(docId)).toBe(true);
    expect(useChatActivity.getState().streaming[docId]).toBe(true);
    expect(useUiStore.getState().aiCameraFree).toBe(false);
    await turn;
    expect(chat().isStreaming(docId)).toBe(false);
    expect(useChatActivity.getState().streaming[docId]).toBe(false);
    const list = messages();
    expect(list.map((m) => [m.role, m.content])).toEqual([
      ["user", "加一个原因"],
      ["assistant", ""],
      ["assistant", "好了"],
    ]);
    expect(list[1].steps!.map((s) => [s.tool, s.status])).toEqual([["add_child", "done"]]);
    expect(new Set(list.map((m) => m.key)).size).toBe(3);
    expect(store().docs[docId].past.length).toBe(1);
    // The request: system text, then the history; the chat tools, the key and the flags.
    const first = model.calls[0];
    expect(sentMessages(0).map((m) => m.role)).toEqual(["system", "user"]);
    expect(first).toMatchObject({ docId, provider: "deepseek", model: "deepseek-chat", key: "sk-x", thinking: false, json: false, search: true });
    expect(first.tools).toEqual(chatTools);
    expect(
      sentMessages(1)
        .slice(-2)
        .map((m) => m.role),
    ).toEqual(["assistant", "tool"]);
  });

  test("an error after streamed text replaces the text and ends the turn", async () => {
    model.script(({ emit }) => {
      emit({ kind: "delta", text: "正在想" });
      emit({ kind: "delta", text: "……" });
      emit({ kind: "error", message: "HTTP 500：坏了" });
    });
    await chat().sendAgent(docId, "你好");
    expect(messages().at(-1)!.content).toBe(FAILURE_PREFIX + "HTTP 500：坏了");
    expect(messages().at(-1)!.failure).toBe("HTTP 500：坏了");
    expect(model.calls.length).toBe(1);
    expect(chat().isStreaming(docId)).toBe(false);
  });

  test("a rejected call shows its text; a call that ends without done or error settles with an empty reply", async () => {
    model.script(() => Promise.reject("没有配置 API Key"));
    await chat().sendAgent(docId, "一");
    expect(messages().at(-1)!.content).toBe(FAILURE_PREFIX + "没有配置 API Key");
    expect(messages().at(-1)!.failure).toBe("没有配置 API Key");
    model.script(({ emit }) => emit({ kind: "delta", text: "半句" }));
    await chat().sendAgent(docId, "二");
    expect(chat().isStreaming(docId)).toBe(false);
    expect(model.calls.length).toBe(2);
  });

  test("a coded rejection shows its message", async () => {
    model.script(() => Promise.reject({ code: "unknown_command", message: "command ai_chat not found" }));
    await chat().sendAgent(docId, "一");
    expect(messages().at(-1)!).toMatchObject({ content: FAILURE_PREFIX + "command ai_chat not found", failure: "command ai_chat not found" });
  });

  test("a reply that reads like a failure is not marked as one", async () => {
    model.script(({ emit }) => {
      emit({ kind: "delta", text: FAILURE_PREFIX + "模型自己写的" });
      emit({ kind: "done", finish_reason: "stop" });
    });
    await chat().sendAgent(docId, "三");
    expect(messages().at(-1)!.content).toBe(FAILURE_PREFIX + "模型自己写的");
    expect(messages().at(-1)!.failure).toBeUndefined();
  });

  test("text arrives in batches of about 64 ms, not per event", async () => {
    const hold = deferred<void>();
    model.script(async ({ emit }) => {
      emit({ kind: "delta", text: "a" });
      emit({ kind: "reasoning", text: "想" });
      emit({ kind: "delta", text: "b" });
      await hold.promise;
      emit({ kind: "done", finish_reason: "stop" });
    });
    let updates = 0;
    const off = useChatStore.subscribe(() => updates++);
    const turn = chat().sendAgent(docId, "问");
    const before = updates;
    await until(() => messages().at(-1)!.content === "ab", "the flush");
    expect(updates - before).toBe(1); // three events, one flush
    expect(messages().at(-1)!.reasoning).toBe("想");
    hold.resolve();
    await turn;
    off();
  });

  test("each update hands the panel the parts the text arrived in; other changes keep them, a replaced text has none", async () => {
    const hold = deferred<void>();
    const source = { index: 1, title: "来源", url: "https://example.com", site_name: "例" };
    model.script(async ({ emit }) => {
      emit({ kind: "delta", text: "一" });
      emit({ kind: "delta", text: "二" });
      await hold.promise;
      emit({ kind: "delta", text: "三" });
      emit({ kind: "sources", sources: [source] });
      emit({ kind: "done", finish_reason: "length" });
    });
    const turn = chat().sendAgent(docId, "问");
    await until(() => messages().at(-1)!.content === "一二", "the first update");
    expect(replyParts(messages().at(-1)!)).toEqual(["一二"]);
    hold.resolve();
    await turn;
    const last = messages().at(-1)!;
    expect(last.sources).toEqual([source]);
    expect(replyParts(last)).toEqual(["一二", "三", "\n\n" + TRUNCATION_NOTE]);
    expect(replyParts(last)!.join("")).toBe(last.content);

    model.script(({ emit }) => {
      emit({ kind: "delta", text: "半句" });
      emit({ kind: "error", message: "坏了" });
    });
    await chat().sendAgent(docId, "再问");
    expect(messages().at(-1)!.content).toBe(FAILURE_PREFIX + "坏了");
    expect(replyParts(messages().at(-1)!)).toBeUndefined();
  });

  test("finish_reason length: the note is shown and stored, not handed to the loop", async () => {
    model.script(({ emit }) => {
      emit({ kind: "delta", text: "长文" });
      emit({ kind: "done", finish_reason: "length" });
    });
    await chat().sendAgent(docId, "写长文");
    expect(messages().at(-1)!.content).toBe("长文\n\n" + TRUNCATION_NOTE);
    model.script(says("续"));
    await chat().sendAgent(docId, "继续");
    expect(
      sentMessages(1)
        .slice(1)
        .map((m) => m.content),
    ).toEqual(["写长文", "长文\n\n" + TRUNCATION_NOTE, "继续"]);
  });

  test("calls with an empty or repeated id in one round get tc_⟨run⟩_⟨round⟩_⟨position⟩", async () => {
    model.script(calls(["get_node", { id: "T" }, "same"], ["get_node", { id: "M1" }, "same"], ["get_node", { id: "X1" }, ""]), says("完"));
    await chat().sendAgent(docId, "看看");
    const ids = sentMessages(1)
      .filter((m) => m.role === "tool")
      .map((m) => m.tool_call_id);
    expect(ids[0]).toBe("same");
    expect(ids.slice(1)).toEqual([expect.stringMatching(/^tc_\d+_0_1$/), expect.stringMatching(/^tc_\d+_0_2$/)]);
    expect(messages()[1].steps!.map((s) => s.id)).toEqual(ids);
  });

  test("an image alone starts a turn, sent as text and image parts; nothing at all does nothing", async () => {
    await chat().sendAgent(docId, "   ");
    expect(messages()).toEqual([]);
    model.script(says("看到了"));
    await chat().sendAgent(docId, "", false, ["data:image/png;base64,AAAA"]);
    expect(messages()[0]).toMatchObject({ role: "user", content: "", images: ["data:image/png;base64,AAAA"] });
    expect(sentMessages(0)[1].content).toEqual([
      { type: "text", text: "" },
      { type: "image_url", image_url: { url: "data:image/png;base64,AAAA" } },
    ]);
  });

  test("sources of a round are kept for the turn's later rounds", async () => {
    const sources = [{ index: 1, title: "标准", url: "https://example.org", site_name: "ex" }];
    model.script(({ emit }) => {
      emit({ kind: "sources", sources });
      emit({ kind: "tool_calls", calls: [{ id: "a", name: "get_tree", arguments: "{}" }] });
      emit({ kind: "done", finish_reason: "tool_calls" });
    }, says("答"));
    await chat().sendAgent(docId, "查");
    expect(
      messages()
        .slice(1)
        .map((m) => m.sources),
    ).toEqual([sources, sources]);
  });
});

describe("waiting for the user", () => {
  test("a delete waits for the card; yes runs it", async () => {
    model.script(calls(["delete", { id: "X1" }]), says("删了"));
    const turn = chat().sendAgent(docId, "删 X1");
    await until(() => chat().pendingConfirm[docId] !== undefined, "the card");
    expect(chat().pendingConfirm[docId].summary).toContain("X1");
    expect(messages()[1].steps!.map((s) => s.status)).toEqual(["awaiting-confirm"]);
    chat().resolveConfirm(docId, true);
    await turn;
    expect(store().docs[docId].project.tree.nodes.X1).toBeUndefined();
    expect(messages()[1].steps!.map((s) => s.status)).toEqual(["done"]);
    expect(chat().pendingConfirm[docId]).toBeUndefined();
  });

  test("stop while a delete waits: the card goes, the step shows skipped, no further request", async () => {
    model.script(calls(["delete", { id: "X1" }], ["rename", { id: "X2", label: "改" }]), says("不该有"));
    useUiStore.getState().setAiCollapsed(true);
    const turn = chat().sendAgent(docId, "删 X1");
    await until(() => chat().pendingConfirm[docId] !== undefined, "the card");
    expect(useUiStore.getState().aiCollapsed).toBe(false);
    chat().stop(docId);
    expect(chat().pendingConfirm[docId]).toBeUndefined();
    expect(chat().isStreaming(docId)).toBe(false);
    await turn;
    expect(model.cancels).toEqual([docId]);
    expect(model.calls.length).toBe(1);
    expect(messages()[1].steps!.map((s) => [s.tool, s.status])).toEqual([
      ["delete", "skipped"],
      ["rename", "error"],
    ]);
    expect(store().docs[docId].project.tree.nodes.X1).toBeDefined();
    expect(store().docs[docId].project.tree.nodes.X2.label).toBe("乙");
  });

  test("ask_user waits for the choice; stop answers it with （用户已停止）", async () => {
    model.script(calls(["ask_user", { question: "哪种？", options: ["甲", "乙"] }]), says("好"));
    const turn = chat().sendAgent(docId, "问我");
    await until(() => chat().pendingChoice[docId] !== undefined, "the question");
    expect(chat().pendingChoice[docId]).toEqual({ question: "哪种？", options: ["甲", "乙"], multi: false });
    chat().resolveChoice(docId, "乙");
    await turn;
    expect(JSON.parse(sentMessages(1).at(-1)!.content as string)).toMatchObject({ ok: true, data: "乙" });

    model.script(calls(["ask_user", { question: "再选", options: ["丙"] }]));
    const second = chat().sendAgent(docId, "再问");
    await until(() => chat().pendingChoice[docId] !== undefined, "the question");
    chat().stop(docId);
    await second;
    expect(chat().pendingChoice[docId]).toBeUndefined();
    expect(model.calls.length).toBe(3);
  });

  test("resolving with nothing waiting does nothing", () => {
    chat().resolveConfirm(docId, true);
    chat().resolveChoice(docId, "x");
    expect(chat().pendingConfirm).toEqual({});
  });
});

describe("stopping and clearing", () => {
  test("stop while the model streams: partial text kept, later events ignored, streaming false", async () => {
    const hold = deferred<void>();
    model.script(async ({ emit }) => {
      emit({ kind: "delta", text: "前半" });
      await hold.promise;
      emit({ kind: "delta", text: "后半" });
      emit({ kind: "tool_calls", calls: [{ id: "a", name: "rename", arguments: '{"id":"X1","label":"不该改"}' }] });
      emit({ kind: "done", finish_reason: "tool_calls" });
    });
    const turn = chat().sendAgent(docId, "说");
    await until(() => messages().at(-1)!.content === "前半", "the first text");
    chat().stop(docId);
    hold.resolve();
    await turn;
    expect(messages().at(-1)!.content).toBe("前半");
    expect(store().docs[docId].project.tree.nodes.X1.label).toBe("甲");
    expect(model.calls.length).toBe(1);
    expect(chat().isStreaming(docId)).toBe(false);
  });

  test("clear while a turn streams stops it first; its updates are dropped", async () => {
    const hold = deferred<void>();
    model.script(async ({ emit }) => {
      emit({ kind: "delta", text: "旧" });
      await hold.promise;
      emit({ kind: "tool_calls", calls: [{ id: "a", name: "rename", arguments: '{"id":"X1","label":"不该改"}' }] });
      emit({ kind: "done", finish_reason: "tool_calls" });
    });
    const turn = chat().sendAgent(docId, "说");
    await until(() => messages().length === 2, "the round's message");
    chat().clear(docId);
    expect(model.cancels).toEqual([docId]);
    hold.resolve();
    await turn;
    expect(messages()).toEqual([]);
    expect(chat().isStreaming(docId)).toBe(false);
    expect(store().docs[docId].project.tree.nodes.X1.label).toBe("甲");
  });

  test("two documents stream at once; stopping one leaves the other running", async () => {
    const other = store().addDoc(fixtureProject(), null);
    const holdA = deferred<void>();
    const holdB = deferred<void>();
    model.script(
      async ({ emit }) => {
        emit({ kind: "delta", text: "A" });
        await holdA.promise;
        emit({ kind: "done", finish_reason: "stop" });
      },
      async ({ emit }) => {
        emit({ kind: "delta", text: "B" });
        await holdB.promise;
        emit({ kind: "delta", text: "B2" });
        emit({ kind: "done", finish_reason: "stop" });
      },
    );
    const a = chat().sendAgent(docId, "甲");
    const b = chat().sendAgent(other, "乙");
    await until(() => chat().isStreaming(docId) && chat().isStreaming(other));
    chat().stop(docId);
    expect([chat().isStreaming(docId), chat().isStreaming(other)]).toEqual([false, true]);
    holdA.resolve();
    holdB.resolve();
    await Promise.all([a, b]);
    expect(messages(other).at(-1)!.content).toBe("BB2");
    expect(model.calls.map((c) => c.docId)).toEqual([docId, other]);
  });

  test("stop ends a thinking proposal session of the document", () => {
    useProposeStore.getState().begin(docId, "D1");
    chat().stop("elsewhere");
    expect(useProposeStore.getState().session).not.toBeNull();
    chat().stop(docId);
    expect(useProposeStore.getState().session).toBeNull();
  });
});

describe("id changes", () => {
  test("a rename while a round streams appends the hidden note; the reply keeps going into the round's message", async () => {
    const hold = deferred<void>();
    model.script(async ({ emit }) => {
      emit({ kind: "delta", text: "先" });
      await hold.promise;
      emit({ kind: "delta", text: "后" });
      emit({ kind: "done", finish_reason: "stop" });
    });
    const turn = chat().sendAgent(docId, "说");
    await until(() => messages().length === 2, "the round's message");
    store().renameNodeId("X1", "X9");
    const list = messages();
    expect(list.length).toBe(3);
    expect(list[2]).toMatchObject({
      role: "user",
      hidden: true,
      content: "（系统）节点编号已变更：X1 → X9。此前对话里提到的旧编号一律按新编号理解，后续调用请用新编号。",
    });
    hold.resolve();
    await turn;
    expect(messages().map((m) => m.content)).toEqual(["说", "先后", list[2].content]);
  });

  test("pairs with equal ids, or an empty conversation, add nothing", () => {
    chat().noteIdChanges(docId, [["X1", "X2"]]);
    expect(messages()).toEqual([]);
    useChatStore.setState({ conversations: { [docId]: [{ key: "k", role: "user", content: "hi" }] } });
    chat().noteIdChanges(docId, [["X1", "X1"]]);
    expect(messages().length).toBe(1);
    chat().noteIdChanges(docId, [
      ["X1", "X1"],
      ["D1", "M3"],
      ["X2", "X8"],
    ]);
    expect(messages()[1].content).toContain("D1 → M3、X2 → X8。");
  });
});

describe("the history sent to the model", () => {
  const u = (content: string, extra: Partial<ConversationMessage> = {}): ConversationMessage => ({ key: content, role: "user", content, ...extra });
  const a = (content: string, extra: Partial<ConversationMessage> = {}): ConversationMessage => ({ key: content, role: "assistant", content, ...extra });
  const cases: [string, ConversationMessage[], unknown[]][] = [
    [
      "texts only, in order",
      [u("q"), a("r", { steps: [{ id: "s", tool: "t", summary: "x", status: "done" }], reasoning: "想" })],
      [
        ["user", "q"],
        ["assistant", "r"],
      ],
    ],
    [
      "blank assistant rounds skipped, neighbours merged",
      [u("q"), a("一"), a("  "), a("二")],
      [
        ["user", "q"],
        ["assistant", "一\n二"],
      ],
    ],
    [
      "apiText only for the newest",
      [u("old", { apiText: "OLD" }), a("r"), u("new", { apiText: "NEW" })],
      [
        ["user", "old"],
        ["assistant", "r"],
        ["user", "NEW"],
      ],
    ],
    [
      "immersive only while newest",
      [u("f1", { immersive: true, apiText: "F1" }), a("r"), u("f2", { immersive: true, apiText: "F2" })],
      [
        ["assistant", "r"],
        ["user", "F2"],
      ],
    ],
    [
      "hidden messages are sent",
      [u("q"), u("note", { hidden: true })],
      [
        ["user", "q"],
        ["user", "note"],
      ],
    ],
    [
      "images only on the newest",
      [u("pic", { images: ["data:a"] }), a("r"), u("t")],
      [
        ["user", "pic"],
        ["assistant", "r"],
        ["user", "t"],
      ],
    ],
  ];
  test.each(cases)("%s", (_name, conversation, expected) => {
    expect(historyToApiMessages(conversation).map((m) => [m.role, m.content])).toEqual(expected);
  });
});

describe("inside a proposal session", () => {
  test("a typed message goes with the proposal profile and the follow-up text, and is left out later", async () => {
    useProposeStore.getState().begin(docId, "D1");
    useProposeStore.getState().ready([{ label: "泄漏" }, { label: "堵塞" }]);
    const [first] = useProposeStore.getState().session!.candidates;
    useProposeStore.getState().lock(first.id);
    model.script(says("好的"));
    await chat().sendAgent(docId, "再具体些");
    const sent = model.calls[0];
    expect(sent.toolChoice).toBe("required");
    expect((sent.tools as { function: { name: string } }[]).map((t) => t.function.name)).toEqual(["ask_user", "propose_children", "get_node", "get_tree"]);
    const user = sentMessages(0)[1].content as string;
    expect(user.split("\n")[0]).toBe("再具体些");
    expect(user).toContain("当前摆在画布上的候选：「泄漏」（已定下）、「堵塞」");
    expect(messages()[0]).toMatchObject({ content: "再具体些", immersive: true });

    useProposeStore.getState().cancel();
    model.script(says("普通"));
    await chat().sendAgent(docId, "普通问题");
    expect(
      sentMessages(1)
        .slice(1)
        .map((m) => m.content),
    ).toEqual(["好的", "普通问题"]);
  });
});
