// @vitest-environment jsdom
import { act } from "react";
import { formatProb } from "../../document/probFormat";
import { cleanup, render } from "../../shell/testing/render";
import { LineChartSvg, timeLabelPlace, tooltipPlace } from "./LineChartSvg";
import { chartGeometry, curveTimeText, fixedDomainTicks, monotonePath, nearestIndex, ticksThatFit, valueAxisTicks } from "./lineChartGeometry";

afterEach(() => cleanup());

describe("line chart geometry", () => {
  test.each([
    [0, 1000, [0, 250, 500, 750, 1000]],
    [0, 8760, [0, 2500, 5000, 7500, 8760]],
    [0, 1, [0, 0.25, 0.5, 0.75, 1]],
    [0, 50, [0, 15, 30, 45, 50]],
    [100, 200, [100, 125, 150, 175, 200]],
    [5, 5, [5]],
  ])("the time axis over [%d, %d] keeps its ends: %j", (min, max, ticks) => {
    expect(fixedDomainTicks(min, max)).toEqual(ticks);
  });

  test.each([
    [
      [0.1, 0.41570639],
      [0, 0.15, 0.3, 0.45, 0.6],
    ],
    [
      [0, 0.002, 0.0041],
      [0, 0.0015, 0.003, 0.0045, 0.006],
    ],
    [
      [0, 1],
      [0, 0.25, 0.5, 0.75, 1],
    ],
    [
      [0, 0, 0],
      [0, 0.25, 0.5, 0.75, 1],
    ],
    [[], [0, 0.25, 0.5, 0.75, 1]],
  ])("the value axis of %j starts at zero and rounds out: %j", (values, ticks) => {
    expect(valueAxisTicks(values)).toEqual(ticks);
  });

  test.each([
    [533.3333333333334, 1000 / 60, "533"],
    [0.8833333333333333, 1 / 60, "0.883"],
    [0.05, 1 / 60, "0.05"],
    [8760, 8760 / 60, "8760"],
    [1.2e-7, 1e-8, "1.2e-7"],
  ])("a time %d on a curve of step %d reads %s", (t, step, text) => {
    expect(curveTimeText(t, step)).toBe(text);
  });

  test.each([
    ["room to the right and below", 600, { x: 100, y: 20 }, { left: 110, top: 30 }],
    ["near the right edge: to the left", 600, { x: 580, y: 20 }, { left: 420, top: 30 }],
    ["near the bottom: above", 600, { x: 100, y: 190 }, { left: 110, top: 130 }],
    ["no room on either side: pinned at the left edge", 200, { x: 140, y: 20 }, { left: 0, top: 30 }],
  ])("a tooltip of 150 × 50 stays inside the chart (%s)", (_, width, pointer, place) => {
    const at = tooltipPlace(pointer, 150, 50, width, 200);
    expect(at).toEqual(place);
    expect(at.left + 150).toBeLessThanOrEqual(width);
    expect(at.top + 50).toBeLessThanOrEqual(200);
  });

  test("a label crowding the last one is left out, along either direction of an axis", () => {
    const across = [0, 100, 200, 290, 300].map((at) => ({ value: at, at }));
    expect(ticksThatFit(across, () => 20).map((t) => t.at)).toEqual([0, 100, 200, 300]);
    const up = [300, 200, 195, 100].map((at) => ({ value: at, at }));
    expect(ticksThatFit(up, () => 12).map((t) => t.at)).toEqual([300, 195, 100]);
    expect(ticksThatFit(across, () => 20, 0).length).toBe(4);
  });

  test("the plot leaves the axes' room and maps the domain ends to its edges", () => {
    const g = chartGeometry(600, 200, [0, 500, 1000], [0, 0.2, 0.4157]);
    expect(g.plot).toEqual({ left: 64, right: 584, top: 8, bottom: 166 });
    expect([g.x(0), g.x(1000)]).toEqual([64, 584]);
    expect([g.y(0), g.y(0.6)]).toEqual([166, 8]);
    expect(g.xTicks.map((t) => t.at)).toEqual([64, 194, 324, 454, 584]);
  });

  test("the curve passes through every point and never overshoots a rising series", () => {
    const points = [0, 1, 2, 3, 4, 5].map((i) => ({ x: i * 10, y: [0, 0, 1, 5, 5.2, 9][i] }));
    const d = monotonePath(points);
    const numbers = d.match(/-?\d+(\.\d+)?/g)!.map(Number);
    expect(numbers.slice(0, 2)).toEqual([0, 0]);
    for (let i = 1; i < points.length; i++) {
      const end = numbers.slice(2 + (i - 1) * 6, 2 + i * 6);
      expect(end.slice(4)).toEqual([points[i].x, points[i].y]);
      // both control points stay between the piece's two ends
      for (const cy of [end[1], end[3]]) {
        expect(cy).toBeGreaterThanOrEqual(points[i - 1].y - 1e-9);
        expect(cy).toBeLessThanOrEqual(points[i].y + 1e-9);
      }
    }
    expect(
      monotonePath([
        { x: 1, y: 2 },
        { x: 3, y: 4 },
      ]),
    ).toBe("M1,2L3,4");
    expect(monotonePath([])).toBe("");
  });

  test("the pointer picks the nearest point", () => {
    const xs = [0, 10, 20, 40];
    expect([-5, 4, 6, 29, 31, 99].map((x) => nearestIndex(xs, x))).toEqual([0, 0, 1, 2, 3, 3]);
    expect(nearestIndex([], 3)).toBe(-1);
  });
});

describe("line chart", () => {
  const data = [0, 250, 500, 750, 1000].map((t) => ({ t, unreliability: t / 2500 }));

  test("draws grid, ticks, one curve and the marked point; the pointer shows the nearest point's values", () => {
    const { container } = render(
      <LineChartSvg width={600} height={200} data={data} dataKey="unreliability" formatValue={formatProb} marker={data[4]} valueName="F(t)" />,
    );
    const texts = (axis: string) => [...container.querySelectorAll(`[data-chart-axis="${axis}"] text`)].map((t) => t.textContent);
    expect(texts("x")).toEqual(["0", "250", "500", "750", "1000"]);
    expect(texts("y")).toEqual(["0", "1×10⁻¹", "2×10⁻¹", "3×10⁻¹", "4×10⁻¹"]);
    expect(container.querySelectorAll("[data-chart-grid] line").length).toBe(10);
    expect(container.querySelectorAll("[data-chart-line]").length).toBe(1);
    const marker = container.querySelector("[data-chart-marker]")!;
    expect([marker.getAttribute("cx"), marker.getAttribute("cy")]).toEqual(["584", "8"]);

    const svg = container.querySelector("svg")!;
    svg.getBoundingClientRect = () => ({ left: 0, top: 0, right: 600, bottom: 200, width: 600, height: 200, x: 0, y: 0, toJSON: () => ({}) });
    act(() => svg.dispatchEvent(new MouseEvent("mousemove", { bubbles: true, clientX: 200, clientY: 100 })));
    expect(container.querySelector("[data-chart-tooltip]")!.textContent).toBe("t=250F(t) = 1×10⁻¹");
    act(() => svg.dispatchEvent(new MouseEvent("mousemove", { bubbles: true, clientX: 20, clientY: 100 })));
    expect(container.querySelector("[data-chart-tooltip]")).toBeNull();
  });

  test("a task time of 500/3 ends the time axis as 166.667, its label kept inside the chart; a short last label stays centred", () => {
    const T = 500 / 3;
    const timed = [0, 1, 2, 3].map((i) => ({ t: (i * T) / 3, unreliability: i / 10 }));
    const { container } = render(
      <LineChartSvg width={600} height={200} data={timed} dataKey="unreliability" formatValue={formatProb} marker={timed[3]} valueName="F(t)" />,
    );
    const labels = [...container.querySelectorAll('[data-chart-axis="x"] text')];
    const last = labels[labels.length - 1];
    expect(last.textContent).toBe("166.667");
    expect([last.getAttribute("text-anchor"), last.getAttribute("x")]).toEqual(["end", "599"]);
    expect(timeLabelPlace(584, "1000", 600)).toEqual({ x: 584, anchor: "middle" });
    expect(timeLabelPlace(300, "166.667", 600)).toEqual({ x: 300, anchor: "middle" });
  });
});
