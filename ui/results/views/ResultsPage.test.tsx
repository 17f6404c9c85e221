// @vitest-environment jsdom
import { act } from "react";
import { basic, gate, project, top } from "../../document/testing/projectBuilder";
import { freshStores, store } from "../../document/testing/storeHarness";
import { analysisCacheKey, type ProcessView, type TreeAnalysis } from "../../document/analysisClient";
import type { Project } from "../../document/treeModel";
import { cleanup, click, render, settle } from "../../shell/testing/render";
import { ResultsPage } from "./ResultsPage";
import { ProcessStateView } from "./ProcessStateView";
import { sectionToTsv } from "../tables/sectionToTsv";
import { WINDOWED_ROW_HEIGHT } from "../tables/FoldedTable";
import { analysisOf, installResizeObserver, quantitativeOf } from "../testing";

installResizeObserver();
afterEach(() => cleanup());

const clipboardWrites: string[] = [];
Object.defineProperty(navigator, "clipboard", {
  configurable: true,
  value: { writeText: async (t: string) => void clipboardWrites.push(t) },
});

const staticProject = () =>
  project([
    top("T", "or", ["M1", "X3"]),
    gate("M1", "and", ["X1", "X2"]),
    basic("X1", { prob: 0.1 }),
    basic("X2", { prob: 0.2 }),
    basic("X3", { prob: 0.000123456789012345 }),
  ]);

const staticResult = (): TreeAnalysis =>
  analysisOf({
    min_cut_sets: [["X3"], ["X1", "X2"]],
    min_path_sets: [
      ["X1", "X3"],
      ["X2", "X3"],
    ],
    structural_importance: [
      { event: "X1", value: 0.25 },
      { event: "X2", value: 0.25 },
      { event: "X3", value: 0.75 },
    ],
    quantitative: quantitativeOf({
      top_probability: 0.0201,
      cut_set_probability: [0.000123456789012345, 0.02],
      fussell_vesely: [
        { event: "X1", value: 0.99 },
        { event: "X3", value: 0.006 },
      ],
    }),
    node_probabilities: [{ node_id: "T", prob: 0.0201 }],
  });

function openPage(p: Project, result: TreeAnalysis | null, extra: Record<string, unknown> = {}) {
  const h = freshStores();
  const id = store().addDoc(p, null);
  act(() => store().patchDoc(id, { result, viewMode: "analysis", ...extra }));
  const view = render(<ResultsPage />);
  return { h, id, view };
}

const navLabels = () => [...document.querySelectorAll("[data-nav]")].map((b) => b.textContent);
const sectionIds = () => [...document.querySelectorAll("[data-section]")].map((s) => s.getAttribute("data-section"));
const text = () => document.body.textContent ?? "";

describe("ResultsPage", { timeout: 60_000 }, () => {
  it("offers to compute without a result and computes on the button", async () => {
    const { h } = openPage(staticProject(), null);
    let calls = 0;
    h.mock.on("analyze_tree", () => {
      calls++;
      return staticResult();
    });
    expect(text()).toContain("尚未计算 —— 运行分析后，这里展示完整报告。");
    click([...document.querySelectorAll("button")].find((b) => b.textContent === "立即计算")!);
    await settle();
    expect(calls).toBe(1);
    expect(navLabels()[0]).toBe("结论");
  });

  it("names the whole tie group of the critical event and the dominant cut set's ties and total", () => {
    // T = X1·X2 + X3·X4 + X5·X6, all q = 0.1: three equally probable sets, four events tied on F-V
    const p = project([
      top("T", "or", ["M1", "M2", "M3"]),
      gate("M1", "and", ["X1", "X2"]),
      gate("M2", "and", ["X3", "X4"]),
      gate("M3", "and", ["X5", "X6"]),
      ...["X1", "X2", "X3", "X4", "X5", "X6"].map((x) => basic(x, { prob: 0.1 })),
    ]);
    const fv = (0.01 * (1 - 0.01) ** 2) / 0.029701;
    openPage(
      p,
      analysisOf({
        min_cut_sets: [
          ["X1", "X2"],
          ["X3", "X4"],
          ["X5", "X6"],
        ],
        quantitative: quantitativeOf({
          top_probability: 0.029701,
          cut_set_probability: [0.01, 0.01, 0.01],
          // equal values one rounding step apart are a tie
          fussell_vesely: ["X1", "X2", "X3", "X4", "X5", "X6"].map((event, i) => ({ event, value: i === 3 ? fv * (1 + 1e-15) : fv })),
        }),
      }),
    );
    const hero = document.querySelector('[data-testid="overview-hero"]')!.textContent!;
    expect(hero).toContain("主导割集 {X₁, X₂}（与另外 2 组概率相同、并列最大；占各割集概率之和的 33%）");
    expect(hero).toContain("关键发现：临界重要度并列最高的是 X1、X2、X3、X4、X5、X6（均为 0.33），是优先改进对象。");
    expect(document.querySelector('[data-tile="主导割集"]')!.textContent).toContain("另有 2 组并列；占割集概率之和");
  });

  it.each([
    [0.25, 0.01, "≈ 2.5×10⁻¹ ± 2×10⁻²", "蒙特卡洛采样·95% 置信（N=200000）"],
    [0, 0, "< 1.5×10⁻⁵", "0 命中"],
  ])("a Monte Carlo estimate %s ± %s is stated on the page as an estimate with its interval", (p, se, value, note) => {
    openPage(
      { ...staticProject(), solveMethod: "monte_carlo" },
      analysisOf({ min_cut_sets: [], quantitative: quantitativeOf({ top_probability: p, top_probability_std_error: se, monte_carlo_reason: "requested" }) }),
    );
    expect(document.querySelector('[data-testid="hero-top"]')!.textContent).toBe(value);
    expect(document.querySelector('[data-testid="hero-estimate-note"]')!.textContent).toContain(note);
    expect(document.querySelector('[data-tile="顶概率"]')!.textContent).toContain(value);
  });

  it("shows the compute error with a retry", () => {
    openPage(staticProject(), null, { computeError: ["门 M1 无输入", "顶事件未设置"] });
    expect(text()).toContain("门 M1 无输入；顶事件未设置");
    expect([...document.querySelectorAll("button")].some((b) => b.textContent === "重新计算")).toBe(true);
  });

  it("a static tree with fixed probabilities: its sections, the hero and the derivations", () => {
    openPage(staticProject(), staticResult());
    expect(navLabels()).toEqual(["结论", "定性分析", "重要度", "定量分析", "基本事件清单"]);
    expect(sectionIds()).toEqual(["overview", "cutsets", "importance", "nodeprob", "events"]);
    const hero = document.querySelector('[data-testid="overview-hero"]')!.textContent!;
    expect(hero).toContain("静态树 · BDD 精确");
    expect(hero).toContain("任务时间 T=— 内，顶事件发生概率 2.01×10⁻²；主导割集 {X₁, X₂}（占各割集概率之和的 99%）。");
    expect(hero).toContain("关键发现：临界重要度最高的是 X1（0.99），是优先改进对象。");
    expect(document.querySelector('[aria-label="顶概率演算过程"]')).not.toBeNull();
    click(document.querySelector('[aria-label="定性分析演算过程"]')!);
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.textContent).toContain("顶事件布尔函数（逐层代入逻辑门）");
    expect(dialog.querySelectorAll(".katex").length).toBeGreaterThan(0);
    click([...dialog.querySelectorAll("button")].find((b) => b.textContent === "复制 LaTeX（全过程）")!);
    expect(clipboardWrites.at(-1)!.split("\n")[0]).toBe("% 最小割集 · 演算过程");
    click(dialog.querySelector('[aria-label="关闭"]')!);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });

  it("copies the cut-set section with exact probabilities", () => {
    openPage(staticProject(), staticResult());
    click(document.querySelector('[data-section="cutsets"] [aria-label="复制本节表格"]')!);
    const tsv = clipboardWrites.at(-1)!;
    expect(tsv.split("\n\n")[0]).toBe("#\t最小割集\t阶\t发生概率\n1\tX1 · X2\t2\t0.02\n2\tX3\t1\t0.000123456789012");
  });

  it("the navigation expands the collapsed event list", () => {
    openPage(staticProject(), staticResult());
    expect(document.querySelector('[data-testid="basic-event-list"]')).toBeNull();
    click(document.querySelector('[data-nav="events"]')!);
    expect(document.querySelector('[data-nav="events"]')!.getAttribute("aria-current")).toBe("true");
    const rows = [...document.querySelectorAll('[data-testid="basic-event-list"] tbody tr')].map((r) => [...r.children].map((c) => c.textContent));
    expect(rows[0]).toEqual(["X1", "X1", "基本事件", "P=0.1", "1×10⁻¹"]);
  });

  it("a result without probabilities is qualitative only", () => {
    openPage(staticProject(), analysisOf({ min_cut_sets: [["X3"], ["X1", "X2"]] }));
    const hero = document.querySelector('[data-testid="overview-hero"]')!;
    expect(hero.textContent).toContain("仅定性分析");
    expect(hero.textContent).toContain("缺基本事件发生概率，本次仅定性分析（见下方明细）。");
    expect([...hero.querySelectorAll("[data-tile]")].map((t) => t.getAttribute("data-tile"))).toEqual(["最小割集"]);
    expect(document.querySelector('[aria-label="顶概率演算过程"]')).toBeNull();
  });

  it("a static tree solved by Monte Carlo is treated as dynamic and asks for the process view", async () => {
    const p = { ...staticProject(), solveMethod: "monte_carlo" as const };
    const h = freshStores();
    let asked = 0;
    h.mock.on("analyze_process", () => {
      asked++;
      return { kind: "not_available", reason: "蒙特卡洛求解无状态过程" } satisfies ProcessView;
    });
    const id = store().addDoc(p, null);
    const mc = analysisOf({ quantitative: quantitativeOf({ top_probability: 0.02, top_probability_std_error: 0.0003 }) });
    act(() => store().patchDoc(id, { result: mc, viewMode: "analysis" }));
    render(<ResultsPage />);
    await settle();
    expect(asked).toBe(1);
    expect(navLabels()).toEqual(["结论", "可靠度曲线", "失效密度 f(t)", "定性分析", "状态转移", "定量分析", "基本事件清单"]);
    expect(sectionIds()).toContain("ctmc");
    expect(document.querySelector('[data-section="ctmc"]')!.textContent).toContain("蒙特卡洛求解无状态过程");
    expect(text()).toContain("蒙特卡洛近似");
    expect(document.querySelector('[aria-label="顶概率演算过程"]')).toBeNull();
  });
});

function chain(n: number, key: string): ProcessView {
  const states = Array.from({ length: Math.min(n, 500) }, (_, i) => ({
    index: i,
    failed_events: Array.from({ length: Math.min(i, 4) }, (_, j) => "X" + (j + 1)),
    is_initial: i === 0,
    is_top_failed: i === n - 1,
    is_absorbing: i === n - 1,
  }));
  void key;
  return {
    kind: "dynamic",
    states,
    transitions: states.slice(1).map((s) => ({ from: s.index - 1, to: s.index, event: "X1", rate: 0.001 })),
    levels: [0, 1, 2, 3, 4].map((c) => ({
      failed_count: c,
      states: c === 4 ? n - 4 : 1,
      top_failed_states: c === 4 ? 1 : 0,
      out_transitions: c === 4 ? 0 : 1,
    })),
    lambda: 0.001,
    task_time: 1000,
    top_probability: 0.1,
    mttf: { kind: "not_applicable" },
    total_states: n,
    truncated: false,
    method: "markov",
  };
}

describe("ProcessStateView", { timeout: 60_000 }, () => {
  const dynamicProject = () =>
    project([top("T", "pand", ["X1", "X2"]), basic("X1", { probMode: "rate", rate: 0.001 }), basic("X2", { probMode: "rate", rate: 0.002 })], {
      taskTime: 1000,
    });

  function showProcess(process: ProcessView | null, stale = false) {
    freshStores();
    const p = dynamicProject();
    const id = store().addDoc(p, null);
    act(() => store().patchDoc(id, { process, processKey: stale ? "old" : analysisCacheKey(p) }));
    return render(<ProcessStateView />).container;
  }

  it("draws 64 states one by one and 65 by level", () => {
    const small = showProcess(chain(64, ""));
    expect(small.querySelector('[data-testid="state-diagram"]')).not.toBeNull();
    expect(small.querySelectorAll("[data-state]").length).toBe(64);
    expect(small.querySelector('[data-testid="diagram-legend"]')).not.toBeNull();
    cleanup();
    const large = showProcess(chain(65, ""));
    expect(large.querySelector('[data-testid="state-diagram"]')).toBeNull();
    expect(large.querySelector('[data-testid="level-overview"]')).not.toBeNull();
    expect(large.textContent).toContain("状态数 65 超图示上限 64，逐态图会密到读不出，改用下方分层概览。");
  });

  it("folds the tables at ten rows and labels states and rates", () => {
    const view = showProcess(chain(12, ""));
    const tables = view.querySelectorAll("table");
    expect(tables[0].querySelectorAll("tbody tr").length).toBe(10);
    expect(view.textContent).toContain("状态（12）");
    expect(view.textContent).toContain("转移（11）");
    expect(tables[1].querySelector("tbody tr")!.textContent).toBe("0 → 1X11.00e-3");
    expect(tables[0].querySelector("tbody tr")!.textContent).toBe("0—初态");
    click([...view.querySelectorAll("button")].find((b) => b.textContent === "展开全部 12")!);
    expect(tables[0].querySelectorAll("tbody tr").length).toBe(12);
    expect([...view.querySelectorAll("button")].some((b) => b.textContent === "收起")).toBe(true);
  });

  it("a long table shown in full draws only the rows in view, and a copy takes every row, folded or not", () => {
    const view = showProcess(chain(500, ""));
    const [states, transitions] = [...view.querySelectorAll("table")];
    const copied = () =>
      sectionToTsv(view)
        .split("\n\n")
        .map((t) => t.split("\n"));
    expect(copied().map((t) => t.length)).toEqual([501, 500]);
    click([...view.querySelectorAll("button")].find((b) => b.textContent === "展开全部 500")!);
    const drawn = states.querySelectorAll("tbody tr:not([aria-hidden])");
    expect(drawn.length).toBeGreaterThan(10);
    expect(drawn.length).toBeLessThan(60);
    // the rows below the window keep the body as tall as all rows
    const spacer = states.querySelector<HTMLElement>('tbody tr[aria-hidden="true"]')!;
    expect(spacer.style.height).toBe((500 - drawn.length) * WINDOWED_ROW_HEIGHT + "px");
    const [stateRows, transitionRows] = copied();
    expect(stateRows[0]).toBe("#\t已失效事件\t标记");
    expect(stateRows[1]).toBe("0\t—\t初态");
    expect(stateRows[500]).toBe("499\tX1 · X2 · X3 · X4\t吸收·顶失效");
    expect(transitionRows[499]).toBe("498 → 499\tX1\t1.00e-3");
    expect(transitions.querySelectorAll("tbody tr").length).toBe(10);
  });

  it("waits for a current answer and names static trees", () => {
    expect(showProcess(chain(3, ""), true).textContent).toBe("计算中…");
    cleanup();
    const staticView: ProcessView = {
      kind: "static",
      event_probs: [],
      cut_sets: [],
      task_time: null,
      top_exact: 0,
      top_rare_event: 0,
      top_upper_bound: 0,
      mttf: { kind: "not_applicable" },
      method: "bdd",
    };
    expect(showProcess(staticView).textContent).toBe("静态树无 CTMC 状态过程");
  });
});
