// @vitest-environment jsdom
import { act } from "react";
import { vi } from "vitest";
import { installMockTransport } from "../../platform/mock";
import { cleanup, click, render } from "../../shell/testing/render";
import { MARKDOWN_LIMIT, PIECE_TARGET, PLAIN_SLICE } from "../markdownBlocks";
import { AiReply, nextRange, plainChunks, type MountedRange } from "./AiReply";
import { claimFrame, FRAME_CHARS, pieceCost } from "./frameBudget";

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

  test("a reply drawn from the parts it arrived in, as they grow, ends as its whole text draws", async () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    const para = (i: number) => "第 " + i + " 段 **粗** [链][d] " + "字".repeat(700);
    const markdown = Array.from({ length: 24 }, (_, i) => para(i)).join("\n\n") + "\n\n```\n代码\n\n仍是代码\n```\n\n[d]: https://example.com/d";
    const plain = "**不解析**\n" + "长".repeat(MARKDOWN_LIMIT);
    const settle = async (container: HTMLElement) => {
      for (let f = 0; f < 200; f++) {
        const el = container.querySelector("[data-reply-pieces]");
        if (!el || el.getAttribute("data-reply-pieces") === el.getAttribute("data-reply-shown")) return;
        await act(async () => vi.advanceTimersToNextFrame());
      }
    };
    for (const [what, text, cut] of [
      ["markdown", markdown, 997],
      ["plain text", plain, 30_011],
    ] as const) {
      const whole = render(<AiReply text={text} />);
      await settle(whole.container);
      const expected = whole.container.innerHTML;
      whole.unmount();
      const parts: string[] = [];
      const grown = render(<AiReply text="" parts={[]} />);
      for (let at = 0; at < text.length; at += cut) {
        parts.push(text.slice(at, at + cut));
        grown.rerender(<AiReply text={parts.join("")} parts={[...parts]} />);
        await act(async () => vi.advanceTimersToNextFrame());
      }
      await settle(grown.container);
      expect(grown.container.innerHTML, what).toBe(expected);
      grown.unmount();
    }
  });

  test("pieces not yet mounted hold their place: one box per piece from the start", () => {
    const para = (i: number) => "第 " + i + " 段 " + "字".repeat(1200);
    const { container } = render(<AiReply text={Array.from({ length: 30 }, (_, i) => para(i)).join("\n\n")} />);
    const list = container.querySelector("[data-reply-pieces]")!;
    expect(Number(list.getAttribute("data-reply-shown"))).toBeLessThan(Number(list.getAttribute("data-reply-pieces")));
    expect(list.children.length).toBe(Number(list.getAttribute("data-reply-pieces")));
    const empty = [...list.children].filter((c) => c.childElementCount === 0) as HTMLElement[];
    expect(empty.length).toBeGreaterThan(0);
    expect(empty.every((c) => /^auto \d+px$/.test(c.style.containIntrinsicSize))).toBe(true);
  });

  test("plain text is cut into blocks at the first line feed of a run: joined by line feeds they are the text", () => {
    const line = (i: number) => "第 " + i + " 行 " + "字".repeat(300);
    const cases: [string, string][] = [
      ["single feeds", Array.from({ length: 20 }, (_, i) => line(i)).join("\n")],
      ["blank lines between", Array.from({ length: 20 }, (_, i) => line(i)).join("\n\n\n")],
      ["a run of feeds at a block's start", line(0).repeat(5) + "\n".repeat(1500) + line(1).repeat(5) + "\n" + line(2)],
      ["no line feed at all", "字".repeat(5000)],
      ["short", "短\n\n文"],
    ];
    for (const [what, text] of cases) {
      const chunks = plainChunks(text, 1000);
      expect(chunks.join("\n"), what).toBe(text);
      expect(
        chunks.slice(0, -1).every((c) => c !== "" && !c.endsWith("\n")),
        what,
      ).toBe(true);
      if (what !== "no line feed at all" && what !== "short") expect(chunks.length, what).toBeGreaterThan(2);
    }
    expect(plainChunks("字".repeat(5000), 1000)).toHaveLength(1);
  });

  test("each frame mounts within one budget: new pieces at the end first, then those before; a whole reply that does not fit starts from its end", () => {
    // A frame's budget as claimFrame keeps it: the first claim always fits.
    const frame = () => {
      let spent = 0;
      return (cost: number) => {
        if (spent > 0 && spent + cost > FRAME_CHARS) return false;
        spent += cost;
        return true;
      };
    };
    const quarter = FRAME_CHARS / 4;
    const cases: { what: string; range: MountedRange | null; costs: number[]; next: MountedRange }[] = [
      { what: "small enough: whole at once", range: null, costs: [quarter, quarter, quarter], next: { from: 0, to: 3 } },
      { what: "too large: from the end", range: null, costs: [quarter * 2, quarter * 2, quarter * 2, quarter * 2], next: { from: 2, to: 4 } },
      { what: "then the pieces before", range: { from: 2, to: 4 }, costs: [quarter * 2, quarter * 2, quarter * 2, quarter * 2], next: { from: 0, to: 4 } },
      { what: "pieces gained at the end come first", range: { from: 2, to: 4 }, costs: Array(6).fill(quarter * 2), next: { from: 2, to: 6 } },
      { what: "one piece past the budget still mounts", range: null, costs: [FRAME_CHARS * 3], next: { from: 0, to: 1 } },
      { what: "a text that lost pieces", range: { from: 3, to: 8 }, costs: [quarter, quarter], next: { from: 0, to: 2 } },
      // A reply shown again: its pieces are parsed, and still one per frame.
      { what: "parsed pieces of the gathered size", range: null, costs: Array(3).fill(pieceCost(PIECE_TARGET, true)), next: { from: 2, to: 3 } },
    ];
    for (const c of cases)
      expect(
        nextRange(c.range, c.costs.length, (i) => c.costs[i], frame()),
        c.what,
      ).toEqual(c.next);
  });

  test("the frame budget is shared: once spent, claims wait for the next frame", async () => {
    await new Promise((later) => setTimeout(later, 150)); // what earlier cases spent has lapsed
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    expect(claimFrame(FRAME_CHARS * 2)).toBe(true);
    expect(claimFrame(1)).toBe(false);
    await act(async () => vi.advanceTimersToNextFrame());
    expect(claimFrame(FRAME_CHARS / 2)).toBe(true);
    expect(claimFrame(FRAME_CHARS / 2)).toBe(true);
    expect(claimFrame(FRAME_CHARS)).toBe(false);
    expect(pieceCost(4000, false)).toBe(4000);
    expect(pieceCost(4000, true)).toBeLessThan(4000);
  });
});
