// @vitest-environment jsdom
import { act } from "react";
import { vi } from "vitest";
import { basic, project, top } from "../../document/testing/projectBuilder";
import { active, freshStores, store } from "../../document/testing/storeHarness";
import { useUiStore } from "../../shell/uiStore";
import { byLabel, cleanup, click, render } from "../../shell/testing/render";
import { AnalysisSettings, settingsFlags } from "./AnalysisSettings";
import { ComputeResultCard, CARD_SHOW_MS } from "./ComputeResultCard";
import { GlossaryHelp } from "./GlossaryHelp";
import { analysisOf, quantitativeOf } from "../testing";
import type { Project } from "../../document/projectModel";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const fixed = () => project([top("T", "or", ["X1"]), basic("X1", { prob: 0.1 })]);

function type(input: HTMLInputElement, text: string) {
  act(() => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

function openSettings(p: Project) {
  freshStores();
  store().addDoc(p, null);
  const { container } = render(<AnalysisSettings />);
  click(byLabel("计算设置", container));
  return container;
}

describe("analysis settings", () => {
  test("a static fixed tree: the notice, a dimmed task-time row, the method control and no trials row", () => {
    const c = openSettings(fixed());
    const panel = byLabel("计算设置面板", c);
    expect(panel.textContent).toContain("此树为静态、全固定概率，无需计算参数，直接点「计算」即可。");
    expect((panel.querySelector('[data-setting="task-time"] [data-dimmed]') as HTMLElement).style.opacity).toBe("0.5");
    expect(panel.querySelector('[data-setting="solve-method"]')).not.toBeNull();
    expect(panel.querySelector('[data-setting="mc-trials"]')).toBeNull();
    expect(c.querySelector('[aria-label="需设任务时间"]')).toBeNull();
  });

  test("a rate without a task time puts the dot on the button; setting T removes it and is one undo step", () => {
    const c = openSettings(fixed());
    act(() => {
      store().setProbMode("X1", "rate");
      store().setRate("X1", 0.001);
    });
    expect(c.querySelector('[aria-label="需设任务时间"]')).not.toBeNull();
    const past = active().past.length;
    type(byLabel("任务时间 T", c) as HTMLInputElement, "8760");
    expect([active().project.taskTime, active().past.length - past]).toEqual([8760, 1]);
    expect(c.querySelector('[aria-label="需设任务时间"]')).toBeNull();
    type(byLabel("任务时间 T", c) as HTMLInputElement, "");
    expect(active().project.taskTime).toBeUndefined();
  });

  test("蒙特卡洛 shows the trials row; 自动 hides it and keeps the stored count; entries are whole numbers in range", () => {
    const c = openSettings(fixed());
    click([...c.querySelectorAll("button")].find((b) => b.textContent === "蒙特卡洛")!);
    expect(active().project.solveMethod).toBe("monte_carlo");
    const trials = () => byLabel("蒙特卡洛采样次数", c) as HTMLInputElement;
    type(trials(), "5000.6");
    expect(active().project.mcTrials).toBe(5001);
    type(trials(), "1e12");
    expect(active().project.mcTrials).toBe(4294967295);
    type(trials(), "0");
    expect(active().project.mcTrials).toBeUndefined();
    type(trials(), "20000");
    click([...c.querySelectorAll("button")].find((b) => b.textContent === "自动")!);
    expect(c.querySelector('[data-setting="mc-trials"]')).toBeNull();
    expect(active().project.mcTrials).toBe(20000);
  });

  test.each([
    ["0", "本次计算采样 200000 次（默认"],
    ["-5", "本次计算采样 200000 次（默认"],
    ["abc", "本次计算采样 200000 次（默认"],
    ["", "本次计算采样 200000 次（默认"],
    ["2.4", "本次计算采样 2 次。"],
    ["30000", "本次计算采样 30000 次。"],
  ])("the trials entry %j: the row states the count the engine gets (%s)", (entry, used) => {
    const c = openSettings({ ...fixed(), solveMethod: "monte_carlo", mcTrials: 5000 });
    type(byLabel("蒙特卡洛采样次数", c) as HTMLInputElement, entry);
    expect(c.querySelector("[data-trials-used]")!.textContent).toContain(used);
    expect(String(active().project.mcTrials ?? 200000)).toBe(used.match(/采样 (\d+) 次/)![1]);
  });

  test("Escape and a mouse-down outside close the popover", () => {
    const c = openSettings(fixed());
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(c.querySelector('[aria-label="计算设置面板"]')).toBeNull();
    click(byLabel("计算设置", c));
    act(() => void document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect(c.querySelector('[aria-label="计算设置面板"]')).toBeNull();
  });

  test.each([
    [fixed(), { method: "auto", timed: false, relevant: false, needsTaskTime: false, missingTaskTime: false }],
    // Monte Carlo samples over 0..T: the task time is needed even with fixed probabilities only
    [
      { ...fixed(), solveMethod: "monte_carlo" as const },
      { method: "monte_carlo", timed: false, relevant: true, needsTaskTime: true, missingTaskTime: true },
    ],
    [
      { ...fixed(), solveMethod: "monte_carlo" as const, taskTime: 5 },
      { method: "monte_carlo", timed: false, relevant: true, needsTaskTime: true, missingTaskTime: false },
    ],
    [
      project([top("T", "spare", ["X1", "X2"]), basic("X1"), basic("X2")]),
      { method: "auto", timed: true, relevant: true, needsTaskTime: true, missingTaskTime: true },
    ],
  ])("flags %#", (p, expected) => {
    expect(settingsFlags(p)).toEqual(expected);
  });

  test("the glossary card opens with its body, and closes on Escape", () => {
    const { container } = render(<GlossaryHelp topic="task-time" />);
    click(byLabel("帮助：任务时间 T", container));
    const card = container.querySelector('[data-glossary="task-time"]')!;
    expect(card.textContent).toContain("Mission Time");
    expect(card.textContent).toContain("q(T) = 1 − e^(−λT)");
    expect(card.textContent).toContain("参考：IEC 61025《故障树分析》 · GB/T 4888");
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(container.querySelector("[data-glossary]")).toBeNull();
  });
});

test("one Escape closes only the newest of the glossary card and the settings popover", () => {
  const c = openSettings(fixed());
  click(byLabel("帮助：任务时间 T", c));
  const escape = () => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
  // the card sits in the dimmed task-time row, yet nothing around it makes it see-through
  const faded: string[] = [];
  for (let el: HTMLElement | null = c.querySelector("[data-glossary]"); el; el = el.parentElement)
    if (el.style.opacity && el.style.opacity !== "1") faded.push(el.tagName);
  expect(faded).toEqual([]);
  escape();
  expect([!!c.querySelector("[data-glossary]"), !!c.querySelector('[aria-label="计算设置面板"]')]).toEqual([false, true]);
  escape();
  expect(c.querySelector('[aria-label="计算设置面板"]')).toBeNull();
});

describe("compute result card", () => {
  let measured = 0;
  function setup(quantitative: boolean | Parameters<typeof quantitativeOf>[0] = true) {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    freshStores();
    measured = 0;
    const main = document.createElement("main");
    main.getBoundingClientRect = () => {
      measured++;
      return { left: 100, top: 40, width: 800, height: 600, right: 900, bottom: 640, x: 100, y: 40, toJSON() {} };
    };
    document.body.appendChild(main);
    const id = store().addDoc(fixed(), null);
    const q = quantitative === true ? quantitativeOf({ top_probability: 0.000123456789012345 }) : quantitative ? quantitativeOf(quantitative) : null;
    act(() => store().patchDoc(id, { result: analysisOf({ quantitative: q }) }));
    const { container } = render(<ComputeResultCard />);
    return { id, container };
  }
  const card = () => document.querySelector("[data-compute-card]") as HTMLElement | null;
  const frame = () => act(() => void vi.advanceTimersToNextFrame());
  /** A compute's pulse and the two frames after it, in the second of which the card shows. */
  const pulse = () => {
    act(() => useUiStore.getState().pulseCompute());
    frame();
    frame();
  };

  test.each([
    [{ top_probability: 0.25, top_probability_std_error: 0.01 }, "≈ 2.5×10⁻¹ ± 2×10⁻²"],
    [{ top_probability: 0, top_probability_std_error: 0 }, "< 1.5×10⁻⁵"],
    [{ top_probability: 1, top_probability_std_error: 0 }, "> 9.99985×10⁻¹"],
  ])("states a Monte Carlo estimate %j as an estimate: %s", (quantitative, value) => {
    setup(quantitative);
    pulse();
    expect(card()!.textContent).toContain("计算完成 · 顶事件概率 " + value);
  });

  test("the card measures the canvas area a frame after the pulse, not in the frame that lays out the new result", () => {
    setup();
    act(() => useUiStore.getState().pulseCompute());
    expect([measured, card()]).toEqual([0, null]);
    frame();
    expect([measured, card()]).toEqual([0, null]);
    frame();
    expect([measured, card() !== null]).toEqual([1, true]);
  });

  test("a pulse followed by the analysis view before its card shows shows none", () => {
    setup();
    act(() => useUiStore.getState().pulseCompute());
    frame();
    act(() => store().setViewMode("analysis"));
    frame();
    frame();
    expect([measured, card()]).toEqual([0, null]);
  });

  test("a pulse shows the card centred 14 px below the canvas area's top; it hides after 8 s, restarting on each pulse", () => {
    setup();
    expect(card()).toBeNull();
    pulse();
    expect([card()!.style.left, card()!.style.top]).toEqual(["500px", "54px"]);
    expect(card()!.textContent).toContain("计算完成 · 顶事件概率 1.23456789012×10⁻⁴");
    act(() => vi.advanceTimersByTime(6000));
    pulse();
    act(() => vi.advanceTimersByTime(CARD_SHOW_MS - 1));
    expect(card()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(card()).toBeNull();
  });

  test("clicking the value copies it without closing; the link opens the analysis view; the results page shows no card", async () => {
    setup();
    const written: string[] = [];
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: async (t: string) => void written.push(t) } });
    pulse();
    await act(async () => (card()!.querySelector("[data-raw]") as HTMLElement).click());
    expect([written, card() !== null]).toEqual([["0.000123456789012"], true]);
    click([...card()!.querySelectorAll("button")].find((b) => b.textContent === "查看完整分析")!);
    expect([active().viewMode, card()]).toEqual(["analysis", null]);
    pulse();
    expect(card()).toBeNull();
  });

  test("without quantitative it says events lack probabilities; × closes it", () => {
    setup(false);
    pulse();
    expect(card()!.textContent).toContain("计算完成 · 有基本事件未设概率");
    click(card()!.querySelector('[aria-label="关闭"]')!);
    expect(card()).toBeNull();
  });
});
