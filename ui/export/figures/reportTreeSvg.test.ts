// @vitest-environment jsdom
import { basic, gate, project, top } from "../../document/testing/projectBuilder";
import type { Project } from "../../document/treeModel";
import { fittedSize } from "./reportFigure";
import { reportFigurePlan } from "./reportFigureSplit";
import { MIN_PRINT_PT, printFloorPx, reportTreeSvg } from "./reportTreeSvg";
import { wideTree } from "../testing/wideTree";

/** The smallest text of an SVG as it prints embedded at its fitted size (pt), em sizes resolved against their parent's. */
function smallestPrintedPt(svg: string, width: number, height: number): number {
  const doc = new DOMParser().parseFromString(svg, "image/svg+xml");
  let smallest = Infinity;
  const walk = (el: Element, parent: number) => {
    const attr = el.getAttribute("font-size");
    const size = attr === null ? parent : attr.endsWith("em") ? parseFloat(attr) * parent : parseFloat(attr);
    if ((el.tagName === "text" || el.tagName === "tspan") && [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent!.trim() !== ""))
      smallest = Math.min(smallest, size);
    for (const child of el.children) walk(child, size);
  };
  walk(doc.documentElement, 16);
  const scale = fittedSize(width, height).width / width;
  return (smallest * scale * 72) / 96;
}

/** Every kind of gate with its symbol's word, a vote, a spare, a sequence, a floating FDEP, and a wide part. */
function everyGate(): Project {
  const leaves = Array.from({ length: 9 }, (_, i) => basic(`X${i + 1}`, { label: `事件${i + 1}`, prob: 0.01 }));
  return project(
    [
      top("T", "or", ["V1", "S1", "Q1", "M1"], { label: "系统失效" }),
      gate("V1", { type: "vote", k: 2 }, ["X1", "X2", "X3"], { label: "表决" }),
      gate("S1", "spare", ["X4", "X5"], { label: "备用泵" }),
      gate("Q1", "seq", ["X6", "X7"], { label: "顺序" }),
      gate("M1", "or", ["X8", "X9"], { label: "其他" }),
      gate("F1", "fdep", ["X1", "X8"], { trigger: "X1", label: "连锁" }),
      ...leaves,
    ],
    { floatingRoots: { F1: { x: 3000, y: 900 } } },
  );
}

/** A chain of `levels` OR gates, each with one event beside the next gate: deeper than a page is tall. */
function deepChain(levels: number): Project {
  const nodes = [top("T", "and", ["G1", "X0"], { label: "顶" }), basic("X0", { prob: 0.1 }), basic(`Y${levels}`, { prob: 0.1 })];
  for (let i = 1; i <= levels; i++)
    nodes.push(gate(`G${i}`, "or", i < levels ? [`G${i + 1}`, `X${i}`] : [`X${i}`, `Y${i}`], { label: `第${i}层` }), basic(`X${i}`, { prob: 0.1 }));
  return project(nodes);
}

describe("report tree figures drawn for print", () => {
  test.each([
    ["a wide tree, names shown", wideTree(6, 5), "full"],
    ["a wide tree, ids only", wideTree(6, 5), "id"],
    ["a tree of eight gates of six events", wideTree(8, 6), "full"],
    ["a gate of twelve events", wideTree(3, 12), "full"],
    ["every gate symbol and a far floating FDEP", everyGate(), "full"],
    ["every gate symbol, ids only", everyGate(), "id"],
    ["a chain of twelve gates", deepChain(12), "full"],
    ["a chain of twenty gates", deepChain(20), "full"],
  ] as const)("%s: every text of every figure prints at 6 pt or more", (_, whole, labelMode) => {
    const plan = reportFigurePlan(whole, "图");
    for (const part of plan.parts) {
      const { svg, width, height } = reportTreeSvg(plan.project, { scope: part.scope, labelMode });
      expect(smallestPrintedPt(svg, width, height)).toBeGreaterThanOrEqual(MIN_PRINT_PT - 1e-9);
    }
  });

  test("a floating FDEP saved far off is drawn beside its part, so the figure is not widened by the distance", () => {
    const { svg, width } = reportTreeSvg(everyGate(), { scope: "merged", labelMode: "full" });
    expect(svg).toContain("连锁");
    expect(width).toBeLessThan(1500);
  });

  test.each([
    [600, 400, 8],
    [1200, 400, 16],
    [300, 1640, 16],
    [0, 0, 8],
  ])("a figure of %d × %d px needs text of %d px", (w, h, px) => {
    expect(printFloorPx(w, h)).toBeCloseTo(px, 6);
  });
});
