import { afterEach, describe, expect, it, vi } from "vitest";
import {
  aiConclusionAvailable,
  conclusionMessages,
  conclusionParagraphs,
  requestAiConclusion,
  setConclusionChatService,
  type ConclusionChatService,
  type ConclusionStreamEvent,
} from "./aiConclusion";
import { monteCarloResult, qualitativeResult, staticProject, staticResult } from "../testing/reportSamples";

function fakeService(script: (emit: (e: ConclusionStreamEvent) => void) => Promise<unknown>, configured = true) {
  const calls = { chat: [] as unknown[][], cancel: [] as string[] };
  const service: ConclusionChatService = {
    config: () => (configured ? { provider: "deepseek", model: "deepseek-chat", baseUrl: "https://x/v1", key: null } : null),
    chat: (id, messages, onEvent) => {
      calls.chat.push([id, messages]);
      return script(onEvent);
    },
    cancel: (id) => calls.cancel.push(id),
  };
  setConclusionChatService(service);
  return calls;
}

afterEach(() => {
  setConclusionChatService(null);
  vi.useRealTimers();
});

describe("conclusionParagraphs", () => {
  it.each([
    ["1. 甲\n\n- 乙", ["甲", "乙"]],
    ["• 第一条\n2、第二条\n3) 第三条\n* 四", ["第一条", "第二条", "第三条", "四"]],
    ["- 1. 嵌套", ["嵌套"]],
    ["\n \n\n", null],
  ])("%j → %j", (text, paragraphs) => {
    expect(conclusionParagraphs(text)).toEqual(paragraphs);
  });
});

describe("conclusionMessages", () => {
  it("describes the structure, the cut sets, the exact probability and the request", () => {
    const [system, user] = conclusionMessages(staticProject, staticResult);
    expect(system.role).toBe("system");
    const lines = user.content.split("\n");
    expect(lines[0]).toBe("【事故树结构】");
    expect(lines[1]).toBe("顶事件：储罐泄漏；共含逻辑门 2 个、基本（底）事件 3 个、屋形事件（边界开关）1 个（H1=不发生）。");
    expect(lines).toContain("一阶最小割集（单点失效）对应事件：X1、X2、X3。");
    expect(user.content).toContain("（精确计算）。");
    expect(lines.at(-1)).toBe("请据此撰写「结论与对策措施建议」正文（分条陈述，每条 1~3 句）。");
  });

  it("asks not to invent probabilities when there are none, and states an estimate as one", () => {
    expect(conclusionMessages(staticProject, qualitativeResult)[1].content).toContain("缺概率的基本事件：X1、X3。");
    const mc = conclusionMessages(staticProject, monteCarloResult(0.5, 0.01))[1].content;
    expect(mc).toContain("（蒙特卡洛估计，95% 置信区间");
    expect(mc).not.toContain("精确计算");
  });
});

describe("requestAiConclusion", () => {
  it("answers null at once without a configured assistant", async () => {
    expect(aiConclusionAvailable()).toBe(false);
    expect(await requestAiConclusion(staticProject, staticResult)).toBeNull();
    const calls = fakeService(async () => null, false);
    expect(await requestAiConclusion(staticProject, staticResult)).toBeNull();
    expect(calls.chat).toHaveLength(0);
  });

  it("collects the deltas until done, under the report's own conversation id", async () => {
    const calls = fakeService(async (emit) => {
      emit({ kind: "delta", text: "1. 加强" });
      emit({ kind: "reasoning", text: "想" });
      emit({ kind: "delta", text: "监测\n2. 增设联锁" });
      emit({ kind: "done" });
      emit({ kind: "delta", text: "ignored" });
    });
    expect(aiConclusionAvailable()).toBe(true);
    expect(await requestAiConclusion(staticProject, staticResult)).toEqual(["加强监测", "增设联锁"]);
    expect(calls.chat[0][0]).toBe("__report_conclusion__");
  });

  it.each([
    ["an error event", async (emit: (e: ConclusionStreamEvent) => void) => emit({ kind: "error", text: "x" })],
    ["a rejected call", async () => Promise.reject(new Error("网络错误"))],
    ["a reply of blank lines", async (emit: (e: ConclusionStreamEvent) => void) => (emit({ kind: "delta", text: "\n\n" }), emit({ kind: "done" }))],
  ])("gives null for %s", async (_, script) => {
    fakeService(script);
    expect(await requestAiConclusion(staticProject, staticResult)).toBeNull();
  });

  it("cancels and gives null when the service does not finish in time", async () => {
    vi.useFakeTimers();
    const calls = fakeService(() => new Promise(() => {}));
    const answer = requestAiConclusion(staticProject, staticResult, 45000);
    await vi.advanceTimersByTimeAsync(44999);
    expect(calls.cancel).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(await answer).toBeNull();
    expect(calls.cancel).toEqual(["__report_conclusion__"]);
  });
});
