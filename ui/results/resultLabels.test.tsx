// @vitest-environment jsdom
import { act } from "react";
import { vi } from "vitest";
import { cleanup, render } from "../shell/testing/render";
import { CopyableValue, EventSetLabel, MttfBlock, NodeIdLabel, RAW_VALUE_ATTRIBUTE } from "./resultLabels";
import { HoverLabel, hoverLabelLeft } from "./HoverLabel";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("result labels", () => {
  test("ids with subscript digits; event sets sorted and joined, the empty set as ∅", () => {
    const { container } = render(
      <>
        <NodeIdLabel id="X12" />|<NodeIdLabel id="TOP" />|<EventSetLabel ids={["X10", "X2", "M1"]} />|<EventSetLabel ids={[]} />
      </>,
    );
    expect(container.innerHTML).toContain("X<sub>12</sub>");
    expect(container.textContent).toBe("X12|TOP|M1 · X2 · X10|∅");
    expect(container.querySelector('[title^="空集"]')).not.toBeNull();
  });

  test.each([
    [{ kind: "finite" as const, value: 1234.5678 }, "≈ 1235", null],
    [{ kind: "infinite" as const }, "∞ · 系统不保证失效", "存在永不失效的路径，期望失效时间发散"],
    [{ kind: "not_applicable" as const }, "—", "含定值概率事件或采用蒙特卡洛近似，MTTF 无定义/未计算"],
  ])("MTTF %j", (mttf, value, title) => {
    const { container } = render(<MttfBlock mttf={mttf} />);
    expect(container.textContent).toBe("MTTF（平均失效前时间）?" + value);
    if (title) expect(container.querySelector(`[title="${title}"]`)).not.toBeNull();
  });

  test("no MTTF renders nothing", () => {
    const { container } = render(<MttfBlock mttf={null} />);
    expect(container.innerHTML).toBe("");
  });

  test("a copyable value shows formatProb, carries and copies the 12-digit text, and says so for 1200 ms", async () => {
    vi.useFakeTimers();
    const written: string[] = [];
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (t: string) => void written.push(t) },
    });
    const { container } = render(<CopyableValue value={0.000123456789012345} />);
    const el = container.firstElementChild as HTMLElement;
    expect(el.textContent).toBe("1.23456789012×10⁻⁴");
    expect(el.getAttribute(RAW_VALUE_ATTRIBUTE)).toBe("0.000123456789012");
    expect(el.title).toBe("点击复制精确值");
    await act(async () => el.click());
    expect(written).toEqual(["0.000123456789012"]);
    expect(el.title).toBe("已复制");
    act(() => vi.advanceTimersByTime(1200));
    expect(el.title).toBe("点击复制精确值");
    // its dotted cue in longhands (a shorthand with a style is dropped by WebKitGTK), and Enter copies too
    expect([el.style.textDecorationLine, el.style.textDecorationStyle, el.getAttribute("style")]).toEqual([
      "underline",
      "dotted",
      expect.not.stringMatching(/text-decoration:/),
    ]);
    await act(async () => el.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(written).toEqual(["0.000123456789012", "0.000123456789012"]);
  });
});

describe("HoverLabel", () => {
  test.each([
    ["centre", "center", 100, 140, 60, 90],
    ["left", "left", 100, 140, 60, 100],
    ["right", "right", 100, 140, 60, 80],
    ["shifted in from the right edge", "center", 980, 1000, 80, 914],
    ["shifted in from the left edge", "right", 0, 20, 80, 6],
  ] as const)("%s", (_name, align, left, right, width, expected) => {
    expect(hoverLabelLeft(align, left, right, width, 1000)).toBe(expected);
  });

  test("shows after the delay; leaving earlier shows nothing; suppress hides it", () => {
    vi.useFakeTimers();
    const { container, unmount } = render(
      <HoverLabel label="保存（Ctrl+S）">
        <button type="button">s</button>
      </HoverLabel>,
    );
    const wrapper = container.firstElementChild!;
    const over = () => act(() => void wrapper.dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    const out = () => act(() => void wrapper.dispatchEvent(new MouseEvent("mouseout", { bubbles: true, relatedTarget: document.body })));
    over();
    act(() => vi.advanceTimersByTime(499));
    out();
    act(() => vi.advanceTimersByTime(1000));
    expect(document.querySelector("[data-hover-label]")).toBeNull();
    over();
    act(() => vi.advanceTimersByTime(500));
    expect(document.querySelector("[data-hover-label]")?.textContent).toBe("保存（Ctrl+S）");
    unmount();
    const again = render(
      <HoverLabel label="x" suppress>
        <button type="button">s</button>
      </HoverLabel>,
    );
    act(() => void again.container.firstElementChild!.dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    act(() => vi.advanceTimersByTime(1000));
    expect(document.querySelector("[data-hover-label]")).toBeNull();
  });
});
