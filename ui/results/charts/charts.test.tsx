// @vitest-environment jsdom
import { act } from "react";
import { basic, project, top } from "../../document/testing/projectBuilder";
import { deferred, freshStores, store } from "../../document/testing/storeHarness";
import { analysisCacheKey, type CurvePoint } from "../../document/analysisClient";
import { cleanup, render, settle } from "../../shell/testing/render";
import { CurveChart } from "./CurveChart";
import { DensityChart, densityPeak, formatDensity } from "./DensityChart";
import { analysisOf, installResizeObserver, quantitativeOf } from "../testing";

installResizeObserver();
afterEach(() => cleanup());

const timed = () => project([top("T", "or", ["X1"]), basic("X1", { probMode: "rate", rate: 0.001 })], { taskTime: 1000 });

function openWithResult(p = timed()) {
  const h = freshStores();
  const id = store().addDoc(p, null);
  act(() => store().patchDoc(id, { result: analysisOf({ quantitative: quantitativeOf({ top_probability: 0.632 }) }) }));
  return { h, id };
}

const points = (densities: (number | null)[]): CurvePoint[] => densities.map((d, i) => ({ t: i * 500, unreliability: i * 0.3, density: d }));

const text = () => document.body.textContent ?? "";

describe("curve charts", () => {
  test("without a result both ask to compute and no curve is requested", () => {
    const h = freshStores();
    let calls = 0;
    h.mock.on("analyze_curve", () => {
      calls++;
      return [];
    });
    store().addDoc(timed(), null);
    render(<CurveChart />);
    expect(text()).toBe("点击『计算』运行分析");
    expect(calls).toBe(0);
  });

  test("two charts on one page cause one curve request; placeholders until it arrives, then captions and footers", async () => {
    const { h } = openWithResult();
    const reply = deferred<CurvePoint[]>();
    const args: unknown[] = [];
    h.mock.on("analyze_curve", (a) => {
      args.push(a.numPoints);
      return reply.promise;
    });
    render(
      <>
        <CurveChart />
        <DensityChart />
      </>,
    );
    await settle();
    expect(args).toEqual([60]);
    expect(document.querySelectorAll("[data-chart-skeleton]").length).toBe(2);
    await act(async () => reply.resolve(points([0.001, 0.004, 0.004])));
    await settle();
    expect(text()).toContain("顶事件不可靠度 F(t) · 精确（BDD）");
    expect(text()).toContain("顶事件失效密度 f(t)=dF/dt · 精确（BDD）");
    expect(document.querySelector("[data-curve-footer]")!.textContent).toBe("F(T=1000) ≈ 6×10⁻¹");
    expect(document.querySelector("[data-density-footer]")!.textContent).toBe("峰值 f(500) ≈ 4.00e-3／单位时间");
  });

  test("the footer writes a task time of 500/3 as 166.667", async () => {
    const { h } = openWithResult(project([top("T", "or", ["X1"]), basic("X1", { probMode: "rate", rate: 0.001 })], { taskTime: 500 / 3 }));
    h.mock.on("analyze_curve", () => points([0.1, 0.2]));
    render(<CurveChart />);
    await settle();
    expect(document.querySelector("[data-curve-footer]")!.textContent).toBe("F(T=166.667) ≈ 3×10⁻¹");
  });

  test("an edit makes the curve stale and asks again", async () => {
    const { h, id } = openWithResult();
    let calls = 0;
    h.mock.on("analyze_curve", () => {
      calls++;
      return points([0.1, 0.2]);
    });
    render(<CurveChart />);
    await settle();
    expect(calls).toBe(1);
    act(() => store().setTaskTime(2000));
    act(() => store().patchDoc(id, { result: analysisOf({ quantitative: quantitativeOf() }) }));
    await settle();
    expect(calls).toBe(2);
    expect(store().docs[id].curveKey).toBe(analysisCacheKey(store().docs[id].project));
  });

  test("a rejected curve shows the store's message on both charts", async () => {
    const { h } = openWithResult(project([top("T", "or", ["X1"]), basic("X1", { prob: 0.1 })]));
    h.mock.on("analyze_curve", () => {
      throw [{ kind: "missing_task_time" }];
    });
    render(
      <>
        <CurveChart />
        <DensityChart />
      </>,
    );
    await settle();
    await settle();
    const failed = "曲线计算失败：存在失效率事件但未设任务时间 T，请先设置任务时间。";
    expect(text()).toBe(failed + failed);
  });

  test("empty curves show the empty texts; a curve without densities still draws F(t)", async () => {
    const { h, id } = openWithResult();
    h.mock.on("analyze_curve", () => []);
    render(
      <>
        <CurveChart />
        <DensityChart />
      </>,
    );
    await settle();
    expect(text()).toBe("此树无 F(t) 曲线此树无 f(t) 曲线");
    act(() => store().patchDoc(id, { curve: points([null, null, null]) }));
    expect(text()).toContain("F(T=1000) ≈ 6×10⁻¹");
    expect(text()).toContain("本次求解未能给出失效密度（失效样本不足或退化）。可增大采样次数或改用精确求解后重试。");
  });

  test("a Monte Carlo result names its method in both captions", async () => {
    const { h, id } = openWithResult();
    act(() =>
      store().patchDoc(id, {
        result: analysisOf({ quantitative: quantitativeOf({ top_probability_std_error: 0.01 }) }),
      }),
    );
    h.mock.on("analyze_curve", () => points([0, 0.5]));
    render(
      <>
        <CurveChart />
        <DensityChart />
      </>,
    );
    await settle();
    expect(text()).toContain("F(t) · 蒙特卡洛近似");
    expect(text()).toContain("dF/dt · 蒙特卡洛（核密度估计）");
  });

  test("density texts and the peak (the earlier of two equal maxima)", () => {
    expect([formatDensity(0), formatDensity(0.000352), formatDensity(12)]).toEqual(["0", "3.52e-4", "1.20e+1"]);
    const peak = densityPeak([
      { t: 0, unreliability: 0, density: 1 },
      { t: 1, unreliability: 0.1, density: 3 },
      { t: 2, unreliability: 0.2, density: 3 },
    ]);
    expect(peak.t).toBe(1);
  });
});
