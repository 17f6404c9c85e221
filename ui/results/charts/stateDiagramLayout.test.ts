import { describe, expect, it } from "vitest";
import type { MarkovStateView } from "../../document/engineTypes";
import { formatRate } from "./formatRate";
import { levelOverviewLayout, processDrawing, stateDiagramLayout } from "./stateDiagramLayout";

describe("formatRate", () => {
  it.each([
    [0, "0"],
    [0.5, "0.5"],
    [0.0005, "5.0e-4"],
    [12000, "1.2e+4"],
    [0.001, "0.001"],
    [1234.5, "1230"],
    [9999, "10000"],
    [10000, "1.0e+4"],
    [-0.25, "-0.25"],
    [0.00123456, "0.00123"],
  ])("formatRate(%s) = %s", (rate, text) => expect(formatRate(rate)).toBe(text));
});

const state = (index: number, failed: string[], extra: Partial<MarkovStateView> = {}): MarkovStateView => ({
  index,
  failed_events: failed,
  is_initial: index === 0,
  is_top_failed: false,
  is_absorbing: false,
  ...extra,
});

describe("state diagram layout", () => {
  it("draws 64 states one by one and 65 by level", () => {
    expect(processDrawing(64)).toBe("diagram");
    expect(processDrawing(65)).toBe("overview");
  });

  it("places levels in columns around the middle line and shortens the arrows", () => {
    const states = [state(0, []), state(1, ["X1"]), state(2, ["X2"]), state(3, ["X1", "X2", "X3", "X4"], { is_top_failed: true, is_absorbing: true })];
    const layout = stateDiagramLayout(states, [
      { from: 0, to: 1, event: "X1", rate: 0.5 },
      { from: 0, to: 2, event: "X2", rate: 0.0005 },
      { from: 1, to: 9, event: "X9", rate: 1 },
    ]);
    // two states in level 1: u = 78, middle = 53 + 39
    expect(layout.states.map((s) => [s.state.index, s.x, s.y])).toEqual([
      [0, 53, 92],
      [1, 185, 53],
      [2, 185, 131],
      [3, 53 + 4 * 132, 92],
    ]);
    expect(layout.width).toBe(68 + 132 * 4 + 38);
    expect(layout.height).toBe(92 + 39 + 41 + 14);
    expect(layout.columns.map((c) => [c.head, c.dividerX])).toEqual([
      ["初态", null],
      ["失效 1 个", 119],
      ["失效 4 个", 53 + 4 * 132 - 66],
    ]);
    expect(layout.states[3].setText).toBe("{X₁,X₂,X₃,…}");
    expect(layout.states[0].setText).toBe("");
    // the transition to an undrawn state is skipped
    expect(layout.arrows.map((a) => a.label)).toEqual(["X₁·0.5", "X₂·5.0e-4"]);
    const a = layout.arrows[0];
    expect(Math.hypot(a.x1 - 53, a.y1 - 92)).toBeCloseTo(19, 9);
    expect(Math.hypot(185 - a.x2, 53 - a.y2)).toBeCloseTo(23, 9);
    // label 11 px left of the direction of travel (up-right here), 3 px down
    const mx = (a.x1 + a.x2) / 2;
    const my = (a.y1 + a.y2) / 2;
    expect(Math.hypot(a.labelX - mx, a.labelY - 3 - my)).toBeCloseTo(11, 9);
    expect(a.labelY - 3).toBeLessThan(my);
  });

  it("sizes the level overview by states and outgoing transitions", () => {
    const layout = levelOverviewLayout(
      [
        { failed_count: 0, states: 1, top_failed_states: 0, out_transitions: 4 },
        { failed_count: 1, states: 4, top_failed_states: 0, out_transitions: 8 },
        { failed_count: 2, states: 2, top_failed_states: 2, out_transitions: 0 },
      ],
      7,
    );
    expect(layout.caption).toBe("按「已失效事件数」聚合 · 7 个状态 → 3 层");
    expect(layout.width).toBe(80 + 192 + 60);
    expect(layout.levels.map((l) => [l.x, l.radius, l.rim, l.caption])).toEqual([
      [70, 15 + 17 * 0.5, 1.8, "初态"],
      [166, 32, 1.8, "失效 1"],
      [262, 15 + 17 * Math.sqrt(0.5), 2.6, "失效 2"],
    ]);
    expect(layout.arrows.map((a) => a.width)).toEqual([3 + 13 * 0.5, 16]);
    expect(levelOverviewLayout([{ failed_count: 0, states: 1, top_failed_states: 0, out_transitions: 0 }], 1).width).toBe(140);
    // every caption below its circle and, with its descenders (about 4 px), inside the drawing
    for (const l of layout.levels) {
      expect(l.captionY).toBeGreaterThan(l.y + l.radius + 10);
      expect(l.captionY + 4).toBeLessThanOrEqual(layout.height);
    }
  });
});
