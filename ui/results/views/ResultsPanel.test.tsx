// @vitest-environment jsdom
import { act } from "react";
import { basic, gate, leaf, project, top } from "../../document/testing/projectBuilder";
import { freshStores, store, active } from "../../document/testing/storeHarness";
import { cleanup, render } from "../../shell/testing/render";
import { ResultsPanel, clampPanelHeight } from "./ResultsPanel";
import { analysisOf, quantitativeOf } from "../testing";
import type { TreeAnalysis } from "../../document/engineTypes";
import type { Project } from "../../document/projectModel";

afterEach(() => cleanup());

const staticProject = () =>
  project([top("T", "or", ["M1", "X3"]), gate("M1", "and", ["X1", "X2"]), basic("X1", { prob: 0.1 }), basic("X2", { prob: 0.2 }), basic("X3", { prob: 0.01 })]);
const dynamicProject = (extra: Partial<Project> = {}) =>
  project([top("T", "pand", ["X1", "X2"]), basic("X1", { probMode: "rate", rate: 0.001 }), basic("X2", { probMode: "rate", rate: 0.002 })], {
    taskTime: 1000,
    ...extra,
  });

function open(p: Project, fields: Partial<ReturnType<typeof active>> = {}) {
  freshStores();
  const id = store().addDoc(p, null);
  act(() => store().patchDoc(id, fields));
  const { container } = render(<ResultsPanel />);
  return { id, container, text: () => container.textContent ?? "" };
}

const staticResult = (fields: Partial<TreeAnalysis> = {}) =>
  analysisOf({
    min_cut_sets: [["X3"], ["X1", "X2"]],
    min_path_sets: [
      ["X1", "X3"],
      ["X2", "X3"],
    ],
    quantitative: quantitativeOf({ top_probability: 0.0298, mttf: { kind: "not_applicable" } }),
    ...fields,
  });

describe("results panel states", () => {
  test("never computed: the hint under 概览, the full event table under 事件清单", () => {
    const { container, text } = open(staticProject());
    expect(text()).toContain("点击『计算』运行分析");
    const tab = [...container.querySelectorAll('[role="tab"]')].find((t) => t.textContent === "事件清单")!;
    act(() => (tab as HTMLElement).click());
    expect(container.querySelectorAll("[data-row-id]").length).toBe(5);
  });

  test("computing without a result shows four shimmer bars; with an older result it is drawn at half opacity", () => {
    const { container, id } = open(staticProject(), { computing: true });
    expect(container.querySelectorAll("[data-panel-skeleton] .kolve-shimmer").length).toBe(4);
    act(() => store().patchDoc(id, { result: staticResult() }));
    const overview = container.querySelector("[data-overview]")!.parentElement as HTMLElement;
    expect(overview.style.opacity).toBe("0.5");
  });

  test("a failed compute lists every message in the warning box", () => {
    const { container } = open(staticProject(), { computeError: ["门 M1 没有输入", "事件 X9 不存在"] });
    const box = container.querySelector('[role="alert"]')!;
    expect([...box.children].map((c) => c.textContent)).toEqual(["门 M1 没有输入", "事件 X9 不存在"]);
  });

  test("the static overview: probability, set counts with their orders, path sets", () => {
    const { container, text } = open(staticProject(), { result: staticResult() });
    expect(container.querySelector("[data-overview]")!.getAttribute("data-overview")).toBe("static");
    expect(container.querySelector("[data-top-probability]")!.textContent).toBe("2.98×10⁻²");
    expect(container.querySelector("[data-set-counts]")!.textContent).toBe("最小割集数?2（1 阶 ×1，2 阶 ×1）最小径集数 2");
    expect(text()).toContain("MTTF（平均失效前时间）");
    expect(text()).not.toContain("开关：");
  });

  test("house switches: the list of states and the warnings of a constant top", () => {
    const withHouses = project([
      top("T", "and", ["H2", "H1", "X1"]),
      leaf("house", "H2", { state: false }),
      leaf("house", "H1", { state: true }),
      basic("X1", { prob: 0.1 }),
    ]);
    const { container, id, text } = open(withHouses, { result: staticResult({ min_cut_sets: [], quantitative: quantitativeOf({ top_probability: 0 }) }) });
    expect(container.querySelector("[data-house-switches]")!.textContent).toBe("开关：H1=1\u3000H2=0");
    expect(text()).toContain("当前开关设置下顶事件不可能发生（检查屋形事件开关）");
    expect(container.querySelector("[data-set-counts]")!.textContent).toBe("最小割集数?0最小径集数 2");
    act(() => store().patchDoc(id, { result: staticResult({ min_cut_sets: [[]] }) }));
    expect(text()).toContain("顶事件必然发生，请检查屋形事件开关设置");
  });

  test("missing probabilities: no value, and the sorted ids in the warning", () => {
    const { text } = open(staticProject(), { result: staticResult({ quantitative: null, missing_prob_events: ["X10", "X2"] }) });
    expect(text()).toContain("—（有基本事件未设概率）");
    expect(text()).toContain("2 个基本事件未设概率，概率/重要度不可用： X2 X10");
  });

  test.each([
    ["exact Markov", dynamicProject(), quantitativeOf({ top_probability: 0.25 }), "2.5×10⁻¹", "动态计算 · Markov 求解（整树 CTMC）"],
    [
      "Monte Carlo of 0 hits, trials unset",
      dynamicProject(),
      quantitativeOf({ top_probability: 0, top_probability_std_error: 0, monte_carlo_reason: "too_many_states" }),
      "< 1.5×10⁻⁵",
      "Markov 状态过多，已自动改用蒙特卡洛采样·0 命中，低于采样分辨率（95% 上界 3/N，N=200000）",
    ],
    [
      "Monte Carlo after a stiff chain, every trial a hit",
      dynamicProject({ mcTrials: 2000 }),
      quantitativeOf({ top_probability: 1, top_probability_std_error: 0, monte_carlo_reason: "stiff_chain" }),
      "> 9.985×10⁻¹",
      "马尔可夫链过于刚性（任务时间内均匀化步数过多），已自动改用蒙特卡洛采样·2000 次全部命中",
    ],
    [
      "forced Monte Carlo",
      dynamicProject({ solveMethod: "monte_carlo", mcTrials: 10000 }),
      quantitativeOf({ top_probability: 0.5, top_probability_std_error: 0.005 }),
      "≈ 5×10⁻¹ ± 9.8×10⁻³",
      "蒙特卡洛采样·95% 置信（N=10000）",
    ],
  ])("the dynamic overview: %s", (_name, p, q, value, note) => {
    const { container, text } = open(p, { result: analysisOf({ quantitative: q }) });
    expect(container.querySelector("[data-overview]")!.getAttribute("data-overview")).toBe("dynamic");
    expect(text()).toContain("顶事件不可靠度 @ 任务时间 T = 1000");
    expect(container.querySelector("[data-top-probability]")!.textContent).toBe(value);
    expect(text()).toContain(note);
  });

  test("a static tree solved by Monte Carlo takes the dynamic overview and claims no cut sets", () => {
    const { container, text } = open(staticProject(), {
      result: analysisOf({ min_cut_sets: [], quantitative: quantitativeOf({ top_probability: 0.03, top_probability_std_error: 0.001 }) }),
    });
    expect(container.querySelector("[data-overview]")!.getAttribute("data-overview")).toBe("dynamic");
    expect(text()).not.toContain("最小割集数");
    expect(text()).not.toContain("不可能发生");
  });

  test("查看完整分析 switches the document to the analysis view; switching documents follows at once", () => {
    const { container, text } = open(staticProject(), { result: staticResult() });
    const link = [...container.querySelectorAll("button")].find((b) => b.textContent === "查看完整分析")!;
    act(() => link.click());
    expect(active().viewMode).toBe("analysis");
    act(() => {
      store().addDoc(staticProject(), null);
    });
    expect(text()).toContain("点击『计算』运行分析");
  });

  test("collapse and the height bounds of the resize handle", () => {
    const { container } = open(staticProject());
    const toggle = container.querySelector('[aria-label="收起"]') as HTMLElement;
    act(() => toggle.click());
    expect(container.querySelector("[data-panel-resize]")).toBeNull();
    expect(container.querySelector('[aria-label="展开"]')!.textContent).toBe("▲");
    expect([clampPanelHeight(5000), clampPanelHeight(-20), clampPanelHeight(300)]).toEqual([640, 110, 300]);
  });

  test.each([
    [5000, 900, 640],
    [5000, 520, 380],
    [300, 520, 300],
    [5000, 200, 110],
  ])("a height of %d in a column of %d px: %d (the canvas keeps its room, the window's bottom is never passed)", (h, room, shown) => {
    expect(clampPanelHeight(h, room)).toBe(shown);
  });

  test("dragging the handle changes the height within 110..640", () => {
    const { container } = open(staticProject());
    const handle = container.querySelector("[data-panel-resize]") as HTMLElement;
    const panel = container.querySelector("[data-results-panel]") as HTMLElement;
    act(() => void handle.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, clientY: 500 })));
    act(() => void window.dispatchEvent(new MouseEvent("mousemove", { clientY: 400 })));
    expect(panel.style.height).toBe("290px");
    act(() => void window.dispatchEvent(new MouseEvent("mousemove", { clientY: -2000 })));
    expect(panel.style.height).toBe("640px");
    act(() => void window.dispatchEvent(new MouseEvent("mousemove", { clientY: 2000 })));
    expect(panel.style.height).toBe("110px");
    act(() => void window.dispatchEvent(new MouseEvent("mouseup", {})));
    act(() => void window.dispatchEvent(new MouseEvent("mousemove", { clientY: 100 })));
    expect(panel.style.height).toBe("110px");
  });
});
