// @vitest-environment jsdom
import { act } from "react";
import { vi } from "vitest";
import { basic, project, top } from "../document/testing/projectBuilder";
import { freshStores, store } from "../document/testing/storeHarness";
import { byText, cleanup, click, render } from "../shell/testing/render";
import { ResultsPanel } from "../results/views/ResultsPanel";
import { AiDebugLog, aiDebugLog, debugLogText, formatDebugTime } from "./aiDebugLog";
import { AiDebugView } from "./AiDebugView";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  aiDebugLog.setEnabled(false);
  aiDebugLog.clear();
});

const rows = (root: ParentNode) => [...root.querySelectorAll<HTMLElement>("[data-debug-entry]")];

describe("AI debug view", { timeout: 30000 }, () => {
  test("the empty note, then headings for users and rounds and one row per other entry", () => {
    vi.useFakeTimers();
    const log = new AiDebugLog();
    log.setEnabled(true);
    const { container } = render(<AiDebugView log={log} />);
    expect(container.textContent).toContain("0 条");
    expect(container.textContent).toContain("· 实时原始回复 / 工具调用 / 结果 / 催促");
    expect(container.textContent).toContain("（空）发一条消息，这里会实时显示 AI 每轮的原始回复、工具调用与结果。");

    log.user("画一棵树");
    log.round(0);
    log.appendReply("好的\n马上");
    log.toolCall("add_child", '{"parent":"T"}');
    log.error("");
    act(() => vi.advanceTimersByTime(80));
    const [user, round, reply, call, error] = rows(container);
    const [t0] = log.snapshot().map((e) => formatDebugTime(e.t));
    expect(container.textContent).toContain("5 条");
    expect(user.textContent).toBe("▸ 用户 · " + t0 + "\u3000画一棵树");
    expect(round.textContent).toMatch(/^── 第 1 轮 · \d\d:\d\d:\d\d\.\d{3} ──$/);
    expect(reply.textContent).toContain("回复好的\n马上");
    expect(call.textContent).toContain('调用add_child({"parent":"T"})');
    expect(error.textContent).toMatch(/错误·$/);
    expect(error.lastElementChild!.getAttribute("style")).toContain("rgb(255, 107, 107)");
  });

  test("a stream of appends shows up at the log's 80 ms notification, not per append", () => {
    vi.useFakeTimers();
    const log = new AiDebugLog();
    log.setEnabled(true);
    const { container } = render(<AiDebugView log={log} />);
    const view = container.querySelector("[data-ai-debug]")!;
    log.round(0);
    for (let i = 0; i < 50; i++) log.appendReply("字");
    act(() => vi.advanceTimersByTime(79));
    expect(rows(view).length).toBe(0);
    act(() => vi.advanceTimersByTime(1));
    expect(rows(view).map((r) => r.dataset.debugEntry)).toEqual(["round", "reply"]);
    expect(rows(view)[1].textContent).toContain("字".repeat(50));
  });

  test("复制 writes the copy text, 清空 empties the log", async () => {
    const writes: string[] = [];
    Object.defineProperty(navigator, "clipboard", { value: { writeText: async (t: string) => void writes.push(t) }, configurable: true });
    const log = new AiDebugLog();
    log.setEnabled(true);
    log.user("问");
    log.info("记一笔");
    const { container } = render(<AiDebugView log={log} />);
    await act(async () => click(byText("复制", container, "button")));
    expect(writes).toEqual([debugLogText(log.snapshot())]);
    click(byText("清空", container, "button"));
    expect(log.snapshot()).toEqual([]);
    expect(container.textContent).toContain("0 条");
  });
});

describe("the results panel's AI 调试 tab", { timeout: 30000 }, () => {
  test("enabling the log while the panel is collapsed expands it on the tab; disabling returns to 概览", () => {
    freshStores();
    store().addDoc(project([top("T", "or", ["X1"]), basic("X1", { prob: 0.1 })]), null);
    const { container } = render(<ResultsPanel />);
    const tabs = () => [...container.querySelectorAll('[role="tab"]')].map((t) => t.textContent);
    const selected = () => container.querySelector('[role="tab"][aria-selected="true"]')?.textContent;
    expect(tabs()).toEqual(["概览", "事件清单"]);
    click(container.querySelector('[aria-label="收起"]')!);
    expect(container.querySelector("[data-ai-debug]")).toBeNull();

    act(() => aiDebugLog.setEnabled(true));
    expect(tabs()).toEqual(["概览", "事件清单", "AI 调试"]);
    expect(selected()).toBe("AI 调试");
    expect(container.querySelector("[data-ai-debug]")).not.toBeNull();

    act(() => aiDebugLog.setEnabled(false));
    expect(tabs()).toEqual(["概览", "事件清单"]);
    expect(selected()).toBe("概览");
    expect(container.textContent).toContain("点击『计算』运行分析");
  });
});
