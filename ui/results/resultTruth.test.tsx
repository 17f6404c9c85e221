// @vitest-environment jsdom
// What the result views state of results that are easy to misread: a Monte
// Carlo estimate without a hit, sets the road did not compute, a cut-sequence
// search that gave up, importance that is zero everywhere; and the cancel
// button and the trial-count warning.
import { act } from "react";
import { basic, gate, project, top } from "../document/testing/projectBuilder";
import { active, freshStores, store } from "../document/testing/storeHarness";
import type { TreeAnalysis } from "../document/engineTypes";
import type { Project } from "../document/projectModel";
import { useUiStore } from "../shell/uiStore";
import { byLabel, click, cleanup, render, settle } from "../shell/testing/render";
import { StatusBar } from "../shell/StatusBar";
import { ResultsPage } from "./views/ResultsPage";
import { ResultsPanel } from "./views/ResultsPanel";
import { ComputeResultCard } from "./views/ComputeResultCard";
import { CurveChart } from "./charts/CurveChart";
import { DensityChart } from "./charts/DensityChart";
import { AnalysisSettings } from "./views/AnalysisSettings";
import { sharePercent } from "./overviewFacts";
import { longSamplingWarning, SETS_NOT_COMPUTED } from "./resultHelpers";
import { analysisOf, installResizeObserver, quantitativeOf } from "./testing";

installResizeObserver();
afterEach(() => cleanup());

const staticTree = (extra: Partial<Project> = {}) =>
  project(
    [top("T", "or", ["M1", "X3"]), gate("M1", "and", ["X1", "X2"]), basic("X1", { prob: 0.1 }), basic("X2", { prob: 0.2 }), basic("X3", { prob: 0.01 })],
    extra,
  );
const dynamicTree = (extra: Partial<Project> = {}) =>
  project([top("T", "pand", ["X1", "X2"]), basic("X1", { probMode: "rate", rate: 0.001 }), basic("X2", { probMode: "rate", rate: 0.002 })], {
    taskTime: 1000,
    ...extra,
  });

/** What a Monte Carlo run of a static tree answers: the estimate only. */
const sampled = (top_probability: number, se: number): TreeAnalysis =>
  analysisOf({
    min_cut_sets: [],
    min_path_sets: [],
    quantitative: quantitativeOf({ top_probability, top_probability_std_error: se }),
  });

function show(p: Project, result: TreeAnalysis, fields: Record<string, unknown> = {}) {
  freshStores();
  const main = document.createElement("main");
  main.getBoundingClientRect = () => ({ left: 0, top: 0, width: 800, height: 600, right: 800, bottom: 600, x: 0, y: 0, toJSON() {} });
  document.body.appendChild(main);
  const id = store().addDoc(p, null);
  act(() => store().patchDoc(id, { result, ...fields }));
  return id;
}

const bodyText = () => document.body.textContent ?? "";

describe("a Monte Carlo estimate without a hit states its bound, never 0", () => {
  const p = () => staticTree({ solveMethod: "monte_carlo", taskTime: 10 });

  test("the page's hero, tiles and sentence, the panel, the status bar and the compute card", async () => {
    show(p(), sampled(0, 0));
    render(<ResultsPanel />);
    render(<StatusBar />);
    render(<ComputeResultCard />);
    act(() => useUiStore.getState().pulseCompute());
    // the card shows a frame after the pulse
    await act(() => new Promise<void>((later) => requestAnimationFrame(() => requestAnimationFrame(() => later()))));
    const panelTop = document.querySelector("[data-top-probability]")!.textContent;
    const status = document.querySelector('[role="status"][aria-label="状态栏"]')!.textContent!;
    const card = document.querySelector("[data-compute-card]")!.textContent!;
    expect(panelTop).toBe("< 1.5×10⁻⁵");
    expect(status).toContain("顶事件概率 < 1.5×10⁻⁵");
    expect(card).toContain("计算完成 · 顶事件概率 < 1.5×10⁻⁵");

    cleanup();
    show(p(), sampled(0, 0), { viewMode: "analysis" });
    render(<ResultsPage />);
    await settle();
    const hero = document.querySelector('[data-testid="overview-hero"]')!;
    expect(hero.querySelector('[data-testid="hero-top"]')!.textContent).toBe("< 1.5×10⁻⁵");
    expect(hero.querySelector('[data-tile="顶概率"]')!.textContent).toContain("< 1.5×10⁻⁵");
    expect(hero.textContent).toContain("顶事件发生概率 < 1.5×10⁻⁵（采样 0 命中，95% 上界）");
  });

  test("the F(t) footer of an all-zero curve states the bound and its axis runs 0 to 1", async () => {
    const h = freshStores();
    const id = store().addDoc(dynamicTree({ solveMethod: "monte_carlo", mcTrials: 1000 }), null);
    act(() => store().patchDoc(id, { result: sampled(0, 0) }));
    h.mock.on("analyze_curve", () => [0, 500, 1000].map((t) => ({ t, unreliability: 0, density: 0 })));
    const { container } = render(<CurveChart />);
    await settle();
    await settle();
    expect(container.querySelector("[data-curve-footer]")!.textContent).toBe("F(T=1000) < 3×10⁻³（采样 0 命中）");
    const density = render(<DensityChart />);
    await settle();
    expect(density.container.querySelector("[data-density-footer]")!.textContent).toBe("各时刻失效密度均为 0（采样 0 命中，低于采样分辨率）");
  });
});

describe("sets the analysis did not compute are said so, not shown as 0", () => {
  test("Monte Carlo of a static tree: page, panel and status bar", async () => {
    show(staticTree({ solveMethod: "monte_carlo", taskTime: 10 }), sampled(0.02, 0.001), { viewMode: "analysis" });
    render(<ResultsPage />);
    render(<StatusBar />);
    await settle();
    const section = document.querySelector('[data-section="cutseq"]')!;
    expect(section.textContent).toContain(SETS_NOT_COMPUTED);
    expect(section.querySelectorAll("table").length).toBe(0);
    expect(section.textContent).not.toMatch(/割集过于复杂|最小径集\s*0/);
    expect(document.querySelector("[data-status-sets]")!.textContent).toBe("割集 未计算");
    expect(bodyText()).not.toContain("最小割集 0");

    cleanup();
    show(staticTree({ solveMethod: "monte_carlo", taskTime: 10 }), sampled(0.02, 0.001));
    const { container } = render(<ResultsPanel />);
    expect(container.querySelector("[data-set-counts]")!.textContent).toContain(SETS_NOT_COMPUTED);
  });

  test("Monte Carlo chosen for a static tree whose events lack probabilities: no top switched off, no sets claimed", () => {
    show(staticTree({ solveMethod: "monte_carlo" }), analysisOf({ min_cut_sets: [], min_path_sets: [], missing_prob_events: ["X1"] }));
    const { container } = render(<ResultsPanel />);
    render(<StatusBar />);
    expect(container.textContent).not.toContain("顶事件不可能发生");
    expect(container.querySelector("[data-set-counts]")!.textContent).toContain(SETS_NOT_COMPUTED);
    expect(container.textContent).toContain("1 个基本事件未设概率");
    expect(document.querySelector("[data-status-sets]")!.textContent).toBe("割集 未计算");
  });

  test.each([
    ["a search that gave up", true, [], "割序搜索超出上限", "最小割序 未列出"],
    ["sequences listed", false, [{ events: ["X1", "X2"], ordered: true, probability: 0.01 }], null, "最小割序 1"],
  ])("a dynamic tree with %s: the page's note and the status bar", async (_, approximate, sequences, note, status) => {
    const result = analysisOf({
      min_cut_sets: [],
      min_path_sets: [["X1"], ["X2"]],
      min_cut_sequences: sequences,
      cut_sequences_approximate: approximate,
      quantitative: quantitativeOf({ top_probability: 0.01 }),
    });
    const h = freshStores();
    const id = store().addDoc(dynamicTree(), null);
    h.mock.on("analyze_curve", () => []);
    h.mock.on("analyze_process", () => ({ kind: "not_available", reason: "—" }));
    act(() => store().patchDoc(id, { result, viewMode: "analysis" }));
    render(<ResultsPage />);
    render(<StatusBar />);
    await settle();
    const section = document.querySelector('[data-section="cutseq"]')!;
    if (note) expect(section.querySelector("[data-cut-sequences-note]")!.textContent).toContain(note);
    else expect(section.querySelector("[data-cut-sequences-note]")).toBeNull();
    expect(document.querySelector("[data-status-sets]")!.textContent).toBe(status);
    expect(bodyText()).not.toContain("最小割集 0");
  });

  test("an empty list is a line saying so, not a table of nothing", async () => {
    show(staticTree(), analysisOf({ min_cut_sets: [], min_path_sets: [], quantitative: quantitativeOf({ top_probability: 0 }) }), { viewMode: "analysis" });
    render(<ResultsPage />);
    await settle();
    const lists = [...document.querySelectorAll('[data-section="cutsets"] [data-set-list]')];
    expect(lists.map((l) => [l.getAttribute("data-set-list"), l.querySelectorAll("table").length, l.textContent!.endsWith("无")])).toEqual([
      ["最小割集", 0, true],
      ["最小径集", 0, true],
    ]);
    expect(document.querySelectorAll('[data-section="importance"] table').length).toBe(0);
    expect(document.querySelector('[data-testid="importance-empty"]')).not.toBeNull();
  });
});

describe("the hero's finding", () => {
  test("every importance 0: no event is advised as the priority", async () => {
    const result = analysisOf({
      min_cut_sets: [[]],
      min_path_sets: [],
      quantitative: quantitativeOf({
        top_probability: 1,
        cut_set_probability: [1],
        fussell_vesely: [
          { event: "X1", value: 0 },
          { event: "X2", value: 0 },
        ],
      }),
    });
    show(staticTree(), result, { viewMode: "analysis" });
    render(<ResultsPage />);
    await settle();
    const hero = document.querySelector('[data-testid="overview-hero"]')!;
    expect(hero.textContent).not.toContain("优先改进对象");
    expect(hero.querySelector('[data-testid="no-critical-event"]')!.textContent).toContain("各事件的临界重要度均为 0");
  });

  test.each([
    [0, "0%"],
    [0.0004, "0.04%"],
    [0.0000001, "< 0.01%"],
    [0.0123, "1.2%"],
    [0.5, "50%"],
    [0.996, "100%"],
  ])("a share of %d reads %s", (share, text) => {
    expect(sharePercent(share)).toBe(text);
  });
});

describe("cancelling from the results views", () => {
  test("the panel's button shows while the document computes and stops it", async () => {
    const h = freshStores();
    const id = store().addDoc(staticTree(), null);
    h.mock.on("analyze_tree", () => new Promise(() => {}));
    h.mock.on("cancel_analysis", () => null);
    const { container } = render(<ResultsPanel />);
    expect(container.querySelector("[data-cancel-analysis]")).toBeNull();
    act(() => void store().compute(id));
    click(container.querySelector("[data-cancel-analysis]")!);
    await settle();
    expect(active().computing).toBe(false);
    expect(container.querySelector("[data-cancel-analysis]")).toBeNull();
    expect(container.querySelector('[role="alert"]')!.textContent).toBe("计算已取消");
    expect(h.mock.calls.filter((c) => c.cmd === "cancel_analysis").map((c) => c.args)).toEqual([{ docId: id }]);
  });

  test("the page's spinner carries the same button", () => {
    show(staticTree(), null as never, { computing: true, viewMode: "analysis" });
    render(<ResultsPage />);
    expect(bodyText()).toContain("正在计算…");
    expect(document.querySelector("[data-cancel-analysis]")!.textContent).toBe("取消计算");
  });
});

describe("the trial-count field", () => {
  test.each([
    [200000, 15, null],
    [4294967295, 15, "粗估需约 11 分钟"],
    [100000000, 150, "粗估需约 4 分钟"],
    // a tree of 1,150 nodes sampled 2,000,000 times took 36–49 s, and as long again for the curve
    [2000000, 1150, "粗估需约 2 分钟"],
    [200000, 1000, null],
  ])("%d trials over %d nodes: %s", (trials, nodes, part) => {
    const warning = longSamplingWarning(trials, nodes);
    if (part === null) expect(warning).toBeNull();
    else expect(warning).toContain(part);
  });

  test("a huge count typed in warns beside the field; the task time is marked as needed for Monte Carlo", () => {
    freshStores();
    store().addDoc(staticTree({ solveMethod: "monte_carlo" }), null);
    const { container } = render(<AnalysisSettings />);
    click(byLabel("计算设置", container));
    expect(container.querySelector("[data-task-time-needed]")!.textContent).toContain("蒙特卡洛在 0~T 内抽样");
    expect((container.querySelector('[data-setting="task-time"] [data-dimmed]') as HTMLElement).style.opacity).toBe("1");
    expect(byLabel("需设任务时间", container)).toBeTruthy();
    act(() => store().setMcTrials(4294967295));
    expect(container.querySelector("[data-long-sampling]")!.textContent).toContain("可点「取消计算」停止");
  });
});
