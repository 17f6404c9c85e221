// @vitest-environment jsdom
import { act } from "react";
import { freshStores, store } from "../../document/testing/storeHarness";
import { byLabel, byText, cleanup, click, key, render, settle, typeInto } from "../../shell/testing/render";
import type { MockTransport } from "../../platform/mock";
import { useUiStore } from "../../shell/uiStore";
import { useAiConfigStore, type ChatMessage } from "../aiConfig";
import { useChatStore } from "../chatStore";
import { calls, installFakeModel, says, until, type FakeModel, type Responder } from "../fakeModel";
import { useProposeStore } from "../proposeStore";
import { fixtureProject } from "../testing";
import { AiPanel } from "./AiPanel";
import { AiRail } from "./AiRail";
import { composeMessage, imageFilesToAttach, isVisionModel, MAX_IMAGE_BYTES, mentionQueryAt, modelShortName, withoutMentionQuery } from "./panelHelpers";

let mock: MockTransport;
let model: FakeModel;
let docId: string;

beforeEach(() => {
  ({ mock } = freshStores());
  model = installFakeModel(mock);
  mock.on("ai_key_status", () => false);
  mock.on("ai_list_models", () => []);
  mock.on("open_url", () => null);
  useChatStore.setState({ conversations: {}, streaming: {}, pendingConfirm: {}, pendingChoice: {} });
  useProposeStore.setState({ session: null });
  useAiConfigStore.setState({
    provider: "deepseek",
    model: "deepseek-chat",
    baseUrl: "http://127.0.0.1:9/v1",
    sessionKeys: { deepseek: "sk-x" },
    modelsByProvider: {},
    thinking: false,
  });
  docId = store().addDoc(fixtureProject(), null);
});
afterEach(() => cleanup());

const textarea = () => byLabel("消息") as HTMLTextAreaElement;
const conversation = () => useChatStore.getState().messagesOf(docId);
const sent = (i: number) => model.calls[i].messages as ChatMessage[];

function typeText(value: string) {
  act(() => textarea().focus());
  typeInto(textarea(), value);
}

function fileOf(name: string, type: string, size: number): File {
  const file = new File([new Uint8Array([1, 2, 3])], name, { type });
  Object.defineProperty(file, "size", { value: size });
  return file;
}

function paste(files: File[]): Event {
  const e = new Event("paste", { bubbles: true, cancelable: true });
  Object.defineProperty(e, "clipboardData", { value: { files, items: [], getData: () => "" } });
  act(() => {
    textarea().dispatchEvent(e);
  });
  return e;
}

const attached = () => document.querySelectorAll("[data-attached-image]").length;

describe("panel helpers", () => {
  test("vision models, short names, mention queries and the composed message", () => {
    expect(["gpt-4o", "qwen3.6-plus", "deepseek-chat", "DeepSeek-Reasoner", "deepseek-coder-v2", "gpt-3.5-turbo", " "].map(isVisionModel)).toEqual([
      true,
      true,
      false,
      false,
      false,
      false,
      false,
    ]);
    expect([modelShortName("Qwen/Qwen3.5-27B"), modelShortName("gpt-4o")]).toEqual(["Qwen3.5-27B", "gpt-4o"]);
    expect(mentionQueryAt("看 @X1", 5)).toEqual({ query: "X1", start: 2, end: 5 });
    expect(mentionQueryAt("a@b", 3)).toBeNull();
    // [text, the query before its end (null: no mention list)]
    const queries: [string, string | null][] = [
      ["给@M", "M"], // no blank before "@" after Chinese text
      ["见（@X1", "X1"],
      ["原因：@", ""],
      ["li.wei@m", null], // an e-mail address
      ["x7@M", null],
      ["@X1 和@X2", "X2"],
    ];
    for (const [text, query] of queries) expect([text, mentionQueryAt(text, text.length)?.query ?? null]).toEqual([text, query]);
    expect(mentionQueryAt("@", 1)).toEqual({ query: "", start: 0, end: 1 });
    expect(withoutMentionQuery("看  @X1  怎样", { query: "X1", start: 3, end: 6 })).toBe("看 怎样");
    expect(composeMessage("  ", [{ id: "X1", label: "甲" }])).toBe("（涉及节点：X1「甲」）");
    expect(
      composeMessage(" 看看 ", [
        { id: "X1", label: "甲" },
        { id: "M1", label: "中间" },
      ]),
    ).toBe("看看 （涉及节点：X1「甲」、M1「中间」）");
    expect(composeMessage("只有字", [])).toBe("只有字");
  });

  test("5,242,880 bytes fit, one more does not; non-images are skipped; at most the free places", () => {
    const exact = fileOf("a.png", "image/png", MAX_IMAGE_BYTES);
    const over = fileOf("b.png", "image/png", MAX_IMAGE_BYTES + 1);
    const text = fileOf("c.txt", "text/plain", 10);
    expect(MAX_IMAGE_BYTES).toBe(5_242_880);
    expect(imageFilesToAttach([exact, over, text], 0)).toEqual([exact]);
    const six = Array.from({ length: 6 }, (_, i) => fileOf(i + ".png", "image/png", 100));
    expect(imageFilesToAttach(six, 0)).toEqual(six.slice(0, 5));
    expect(imageFilesToAttach(six, 3)).toEqual(six.slice(0, 2));
  });
});

describe("AI panel", { timeout: 30000 }, () => {
  test("without messages the hint; the rail unfolds the panel; 收起 folds it", () => {
    render(<AiPanel />);
    expect(document.body.textContent).toContain("描述系统让我生成事故树，或问关于当前这棵树的问题。");
    click(byLabel("收起"));
    expect(useUiStore.getState().aiCollapsed).toBe(true);
    cleanup();
    render(<AiRail />);
    const rail = byLabel("展开 AI 对话");
    expect(rail.textContent).toBe("AI");
    click(rail);
    expect(useUiStore.getState().aiCollapsed).toBe(false);
  });

  test("six images pasted for a vision model attach five; for a non-vision model none, and the paste inserts nothing", async () => {
    useAiConfigStore.setState({ model: "gpt-4o" });
    render(<AiPanel />);
    const six = Array.from({ length: 6 }, (_, i) => fileOf(i + ".png", "image/png", 100));
    expect(paste(six).defaultPrevented).toBe(true);
    await until(() => attached() === 5, "five thumbnails");
    await settle();
    expect(attached()).toBe(5);
    click(byLabel("添加内容"));
    expect(byText("上传图片", document, "button").hasAttribute("disabled")).toBe(true);
    click(document.querySelectorAll('[aria-label="移除图片"]')[0]);
    expect(attached()).toBe(4);

    cleanup();
    useAiConfigStore.setState({ model: "deepseek-chat" });
    render(<AiPanel />);
    expect(paste([fileOf("x.png", "image/png", 100)]).defaultPrevented).toBe(true);
    await settle();
    expect(attached()).toBe(0);
    expect(textarea().value).toBe("");
    click(byLabel("添加内容"));
    const upload = byText("上传图片", document, "button");
    expect([upload.hasAttribute("disabled"), upload.title]).toEqual([true, "当前模型不支持图片，请切换到支持视觉的模型"]);
    expect(byText("即将支持", document).closest("button")!.hasAttribute("disabled")).toBe(true);
    expect(paste([]).defaultPrevented).toBe(false);
  });

  test("an image of exactly 5 MiB is attached, one byte more is not; sending only an image starts a turn with it", async () => {
    useAiConfigStore.setState({ model: "gpt-4o" });
    model.script(says("看到了"));
    render(<AiPanel />);
    paste([fileOf("big.png", "image/png", MAX_IMAGE_BYTES + 1), fileOf("ok.png", "image/png", MAX_IMAGE_BYTES)]);
    await until(() => attached() === 1, "one thumbnail");
    await settle();
    expect(attached()).toBe(1);
    click(byLabel("发送"));
    await until(() => conversation().length === 2 && !useChatStore.getState().isStreaming(docId), "the turn");
    expect(conversation()[0].images!.length).toBe(1);
    expect(conversation()[0].images![0]).toMatch(/^data:image\/png;base64,/);
    expect(attached()).toBe(0);
  });

  test("a mention taken with Enter becomes a chip; a mention-only send sends （涉及节点：…）", async () => {
    model.script(says("好"));
    render(<AiPanel />);
    typeText("@甲");
    const list = byLabel("提及节点");
    expect([...list.querySelectorAll("[role=option]")].map((o) => o.textContent)).toEqual(["X1甲"]);
    // while the list is open it follows the project: a node renamed to match joins it
    act(() => store().rename("X2", "甲乙"));
    expect([...byLabel("提及节点").querySelectorAll("[role=option]")].map((o) => o.textContent)).toEqual(["X1甲", "X2甲乙"]);
    key({ key: "Enter" });
    expect(document.querySelector("[data-mention-chip=X1]")!.textContent).toBe("@X1「甲」");
    expect(textarea().value).toBe("");
    expect(document.querySelector('[aria-label="提及节点"]')).toBeNull();
    typeText("@x");
    expect(byLabel("提及节点").querySelectorAll("[role=option]").length).toBe(5);
    key({ key: "Escape" });
    expect(document.querySelector('[aria-label="提及节点"]')).toBeNull();
    typeText("");
    click(byLabel("发送"));
    await until(() => conversation().length === 2, "the reply");
    expect(conversation()[0].content).toBe("（涉及节点：X1「甲」）");
    expect(document.querySelector("[data-mention-chip]")).toBeNull();
  });

  test("Enter sends, Shift+Enter does not; the reply renders as markdown with tool names in words", async () => {
    model.script(says("我会调用 add_child(parent=T) 来加**子事件**"));
    render(<AiPanel />);
    expect(byLabel("发送").hasAttribute("disabled")).toBe(true);
    typeText("加个原因");
    key({ key: "Enter", shiftKey: true });
    expect(model.calls.length).toBe(0);
    key({ key: "Enter" });
    await until(() => !useChatStore.getState().isStreaming(docId) && conversation().length === 2, "the reply");
    await settle();
    const reply = document.querySelector("[data-message=assistant] .ai-md")!;
    expect(reply.textContent).toBe("我会调用 添加子事件 来加子事件");
    expect(reply.querySelector("strong")!.textContent).toBe("子事件");
    expect(document.querySelector("[data-message=user]")!.textContent).toBe("加个原因你");
  });

  test("while streaming: 思考中…, the stop button cancels; the reasoning toggle opens the text", async () => {
    let release: () => void = () => {};
    const held: Responder = ({ emit }) =>
      new Promise<void>((resolve) => {
        emit({ kind: "reasoning", text: "先想想" });
        release = () => {
          emit({ kind: "done", finish_reason: "stop" });
          resolve();
        };
      });
    model.script(held);
    render(<AiPanel />);
    typeText("问");
    click(byLabel("发送"));
    await until(() => document.querySelector("[data-thinking]") !== null, "思考中…");
    expect(document.querySelector("[data-thinking]")!.textContent).toBe("思考中…");
    await until(() => document.querySelector("[data-reasoning-toggle]") !== null, "the reasoning");
    expect(document.querySelector("[data-reasoning]")).toBeNull();
    click(document.querySelector("[data-reasoning-toggle]")!);
    expect(document.querySelector("[data-reasoning]")!.textContent).toBe("先想想");
    expect(document.querySelector('[aria-label="发送"]')).toBeNull();
    click(byLabel("停止"));
    expect(model.cancels).toEqual([docId]);
    expect(useChatStore.getState().isStreaming(docId)).toBe(false);
    expect(document.querySelector('[aria-label="发送"]')).not.toBeNull();
    expect(document.querySelector("[data-thinking]")).toBeNull();
    expect(document.querySelector("[data-message=assistant] [data-stopped]")!.textContent).toBe("已停止");
    act(() => release());
  });

  test("a round of tool calls only shows its steps and no empty reply; an empty last round shows nothing", async () => {
    model.script(calls(["rename", { id: "X1", label: "新名" }]), says(""));
    render(<AiPanel />);
    typeText("改个名");
    click(byLabel("发送"));
    await until(() => !useChatStore.getState().isStreaming(docId), "the end of the turn");
    await settle();
    expect(conversation().filter((m) => m.role === "assistant")).toHaveLength(2);
    const shown = [...document.querySelectorAll("[data-message=assistant]")];
    expect(shown).toHaveLength(1);
    expect(shown[0].querySelector(".ai-md")).toBeNull();
    expect(shown[0].querySelector("[data-step-status]")!.getAttribute("data-step-status")).toBe("done");
    expect(document.querySelector("[data-stopped]")).toBeNull();
  });

  test("a deletion waits on the confirm card; 确认 runs it and the steps show their state", async () => {
    model.script(calls(["delete", { id: "X2" }], ["set_prob", { id: "NOPE", prob: 0.2 }]), says("删好了"));
    render(<AiPanel />);
    typeText("删掉乙");
    click(byLabel("发送"));
    await until(() => document.querySelector("[data-confirm-card]") !== null, "the confirm card");
    const card = document.querySelector("[data-confirm-card]")!;
    expect(card.textContent).toMatch(/？跳过确认$/);
    click(byText("确认", card, "button"));
    await until(() => !useChatStore.getState().isStreaming(docId), "the end of the turn");
    await settle();
    expect(document.querySelector("[data-confirm-card]")).toBeNull();
    expect([...document.querySelectorAll("[data-step-status]")].map((s) => s.getAttribute("data-step-status"))).toEqual(["done", "error"]);
    expect(store().docs[docId].project.tree.nodes.X2).toBeUndefined();
  });

  test("a multiple choice answers with the ticked options in their listed order", async () => {
    model.script(calls(["ask_user", { question: "加哪些？", options: ["甲方案", "乙方案", "丙方案"], multi_select: true }]), says("好"));
    render(<AiPanel />);
    typeText("你来问我");
    click(byLabel("发送"));
    await until(() => document.querySelector("[data-choice-card]") !== null, "the choice card");
    const card = document.querySelector("[data-choice-card]")!;
    expect(card.textContent).toContain("加哪些？（可多选）");
    const confirm = () => [...card.querySelectorAll("button")].find((b) => b.textContent!.startsWith("确认"))!;
    expect(confirm().hasAttribute("disabled")).toBe(true);
    click(byText("丙方案", card, "button span"));
    click(byText("甲方案", card, "button span"));
    expect(confirm().textContent).toBe("确认（2）");
    click(confirm());
    await until(() => !useChatStore.getState().isStreaming(docId), "the end of the turn");
    const toolMessage = sent(1).find((m) => m.role === "tool")!;
    expect(String(toolMessage.content)).toContain("用户选择：甲方案、丙方案");
  });

  test("a single choice answers with the clicked option", async () => {
    model.script(calls(["ask_user", { question: "哪种？", options: ["与门", "或门"] }]), says("好"));
    render(<AiPanel />);
    typeText("问我");
    click(byLabel("发送"));
    await until(() => document.querySelector("[data-choice-card]") !== null, "the choice card");
    expect(document.querySelector("[data-choice-card]")!.textContent).not.toContain("可多选");
    click(byText("或门", document.querySelector("[data-choice-card]")!, "button"));
    await until(() => !useChatStore.getState().isStreaming(docId), "the end of the turn");
    expect(String(sent(1).find((m) => m.role === "tool")!.content)).toContain("用户选择：或门");
  });

  test("the selection chip names the selected node and clears the selection", () => {
    act(() => store().selectPath(["T", "M1", "X1"]));
    render(<AiPanel />);
    const chip = document.querySelector("[data-selection-chip]")!;
    expect(chip.textContent).toBe("▸ 当前：X1「甲」");
    // a new name of the selected node shows; an edit of another node leaves the chip as it is
    act(() => store().rename("X1", "甲一"));
    act(() => store().rename("X2", "乙二"));
    expect(document.querySelector("[data-selection-chip]")!.textContent).toBe("▸ 当前：X1「甲一」");
    click(byLabel("取消选中"));
    expect(store().docs[docId].selectedPath).toBeNull();
    expect(document.querySelector("[data-selection-chip]")).toBeNull();
  });

  test("思考 is offered only for a reasoning model and is sent with the message", async () => {
    render(<AiPanel />);
    expect(document.querySelector('[aria-label="深度思考"]')).toBeNull();
    act(() => useAiConfigStore.setState({ model: "deepseek-reasoner" }));
    const toggle = byLabel("深度思考");
    expect(toggle.getAttribute("aria-pressed")).toBe("false");
    click(toggle);
    expect(toggle.getAttribute("aria-pressed")).toBe("true");
    model.script(says("嗯"));
    typeText("想想");
    click(byLabel("发送"));
    await until(() => model.calls.length === 1, "the request");
    expect(model.calls[0].thinking).toBe(true);
  });

  test("新对话 stops a running turn and empties the conversation", async () => {
    model.script(() => new Promise(() => {}));
    render(<AiPanel />);
    typeText("问");
    click(byLabel("发送"));
    await until(() => model.calls.length === 1, "the request");
    click(byLabel("新对话"));
    expect(model.cancels).toEqual([docId]);
    expect(conversation()).toEqual([]);
    expect(document.body.textContent).toContain("描述系统让我生成事故树");
  });
});

describe("model switch", { timeout: 30000 }, () => {
  test("with no key anywhere it lists only the hint and the settings entry", async () => {
    useAiConfigStore.setState({ sessionKeys: {}, model: "" });
    render(<AiPanel />);
    const button = document.querySelector("[data-model-switch]")!;
    expect(button.querySelector("[data-model-label]")!.textContent).toBe("未设置模型");
    click(button);
    await settle();
    const menu = byLabel("切换模型");
    expect([...menu.querySelectorAll("[role=menuitem]")].map((b) => b.textContent)).toEqual(["更多设置（密钥 / 自定义）"]);
    expect(menu.textContent).toContain("尚未配置服务商，点下方设置添加密钥。");
    expect(mock.calls.filter((c) => c.cmd === "ai_list_models")).toEqual([]);
    click(byText("更多设置（密钥 / 自定义）", menu, "button"));
    expect(useUiStore.getState().aiSettingsOpen).toBe(true);
    expect(document.querySelector('[aria-label="切换模型"]')).toBeNull();
  });

  test("lists the models of providers with a session or stored key; choosing one switches provider and model", async () => {
    mock.on("ai_key_status", ({ provider }) => provider === "siliconflow");
    mock.on("ai_list_models", ({ provider }) => (provider === "deepseek" ? ["deepseek-chat", "deepseek-reasoner"] : ["Qwen/Qwen3.5-27B", "not-allowed/model"]));
    useAiConfigStore.setState({ model: "deepseek-chat" });
    render(<AiPanel />);
    const button = document.querySelector("[data-model-switch]")!;
    expect(button.getAttribute("title")).toBe("deepseek-chat");
    expect(button.querySelector("[data-provider-logo=deepseek] svg")).not.toBeNull();
    click(button);
    await until(() => document.querySelectorAll("[data-model-group]").length === 2, "two groups");
    const fetches = mock.calls.filter((c) => c.cmd === "ai_list_models").map((c) => [c.args.provider, c.args.key, c.args.baseUrl]);
    expect(fetches).toEqual([
      ["deepseek", "sk-x", "https://api.deepseek.com/v1"],
      ["siliconflow", null, "https://api.siliconflow.cn/v1"],
    ]);
    const menu = byLabel("切换模型");
    expect([...menu.querySelectorAll("[role=menuitem]")].map((b) => [b.textContent, b.getAttribute("title"), b.hasAttribute("aria-current")])).toEqual([
      ["deepseek-chat", "deepseek-chat", true],
      ["deepseek-reasoner", "deepseek-reasoner", false],
      ["Qwen3.5-27B", "Qwen/Qwen3.5-27B", false],
      ["更多设置（密钥 / 自定义）", null, false],
    ]);
    click(byText("Qwen3.5-27B", menu, "button"));
    expect(useAiConfigStore.getState()).toMatchObject({ provider: "siliconflow", model: "Qwen/Qwen3.5-27B", baseUrl: "https://api.siliconflow.cn/v1" });
    expect(document.querySelector("[data-model-switch] [data-model-label]")!.textContent).toBe("Qwen3.5-27B");
  });
});
