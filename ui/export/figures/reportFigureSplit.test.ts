// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { basic, project, top } from "../../document/testing/projectBuilder";
import { svgSize } from "../../drawing/imageExport";
import { renderTreeSvg } from "../../drawing/treeSvg";
import { reportFigurePlan } from "./reportFigureSplit";
import { wideTree } from "../testing/wideTree";

const labels = (svg: string) => [...new DOMParser().parseFromString(svg, "image/svg+xml").querySelectorAll("text")].map((t) => t.textContent ?? "");

describe("report figures of a tree too wide for the page", () => {
  const whole = wideTree(6, 5);
  const plan = reportFigurePlan(whole, "宽树");
  const svgs = plan.parts.map((part) => renderTreeSvg(plan.project, { scope: part.scope, labelMode: "full" }));

  it("split into parts that each fit the page without shrinking the text much", () => {
    expect(svgSize(renderTreeSvg(whole)).width).toBeGreaterThan(2000);
    expect(plan.parts.length).toBeGreaterThan(1);
    for (const svg of svgs) expect(svgSize(svg).width).toBeLessThanOrEqual(820);
    expect(plan.parts[0].caption).toBe("图 2-1　宽树事故树（主图）");
    expect(plan.parts[1].caption).toMatch(/^图 2-2　宽树事故树（转移 \d+）$/);
  });

  it("together show every node, and leave the project itself without breaks", () => {
    const shown = new Set(svgs.flatMap(labels));
    for (const node of Object.values(whole.tree.nodes)) expect(shown.has(node.label), node.id).toBe(true);
    expect(whole.breaks).toBeUndefined();
  });

  it("keep a narrow tree whole, as one merged figure", () => {
    const narrow = project([top("T", "or", ["X1", "X2"]), basic("X1"), basic("X2")]);
    const one = reportFigurePlan(narrow, "小");
    expect(one.project).toBe(narrow);
    expect(one.parts).toEqual([{ scope: "merged", caption: "图 2-1　小事故树" }]);
  });
});
