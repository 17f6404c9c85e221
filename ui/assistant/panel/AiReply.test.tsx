// @vitest-environment jsdom
import { act } from "react";
import { vi } from "vitest";
import { installMockTransport } from "../../platform/mock";
import { cleanup, click, render } from "../../shell/testing/render";
import { MARKDOWN_LIMIT, PLAIN_SLICE } from "../markdownBlocks";
import { AiReply, FRAME_CHARS, piecesForFrame } from "./AiReply";

beforeEach(() => installMockTransport());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("a reply of any size is drawn in bounded steps", { timeout: 30000 }, () => {
  test("past the limit: plain text with a note, the rest folded behind 显示更多", () => {
    const text = "**不解析**\n" + "长".repeat(MARKDOWN_LIMIT);
    const { container } = render(<AiReply text={text} />);
    expect(container.querySelector("[data-reply-note]")!.textContent).toContain("按纯文本显示");
    expect(container.querySelector("strong")).toBeNull();
    const plain = () => container.querySelector("[data-plain-text]")!.textContent!.length;
    expect(plain()).toBe(PLAIN_SLICE);
    click(container.querySelector("[data-show-more]")!);
    expect(plain()).toBe(2 * PLAIN_SLICE);
    expect(container.querySelector("[data-show-more]")!.textContent).toContain("还有");
  });

  test("a long Markdown reply mounts its pieces over several frames; a short one at once", async () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    const para = (i: number) => "第 " + i + " 段 **粗** " + "字".repeat(1200);
    const text = Array.from({ length: 40 }, (_, i) => para(i)).join("\n\n");
    const { container } = render(<AiReply text={text} />);
    const shown = () => Number(container.querySelector("[data-reply-shown]")!.getAttribute("data-reply-shown"));
    const total = Number(container.querySelector("[data-reply-pieces]")!.getAttribute("data-reply-pieces"));
    expect(shown()).toBeGreaterThan(0);
    expect(shown()).toBeLessThan(total);
    let frames = 0;
    while (shown() < total && frames < 100) {
      await act(async () => vi.advanceTimersToNextFrame());
      frames++;
    }
    expect(shown()).toBe(total);
    expect(frames).toBeGreaterThan(2);
    expect(container.querySelectorAll("strong").length).toBe(40);

    const short = render(<AiReply text={"短 **回复**"} />);
    expect(short.container.querySelector("strong")!.textContent).toBe("回复");
  });

  test("a frame takes fresh pieces up to its budget, parsed ones nearly free, always at least one", () => {
    const big = "x".repeat(FRAME_CHARS * 2);
    const small = "y".repeat(FRAME_CHARS / 4);
    expect(piecesForFrame([big, small], 0, () => false)).toBe(1);
    expect(piecesForFrame([small, small, small, small, small], 0, () => false)).toBe(4);
    expect(piecesForFrame(Array(40).fill(small), 0, () => true)).toBe(40);
    expect(piecesForFrame([small, small], 2, () => false)).toBe(2);
  });
});
