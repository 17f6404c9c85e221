import { renderToStaticMarkup } from "react-dom/server";
import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import {
  linkExistingChild,
  setAllLeafProbMode,
  setHouseNodeState,
  setNodeBoxWidth,
  setNodeCircleRadius,
  setNodeDormancy,
  setNodeGate,
  setNodeLabel,
  setNodeProb,
  setNodeRate,
  setProjectTaskTime,
  type Project,
} from "../document/treeModel";
import { occurrenceCounts } from "./canvasGeometry";
import { type NodeDrawContext, rowLabelLines } from "./CanvasNode";
import { CanvasScene, type SceneLayer } from "./CanvasScene";
import { allInstances, layoutTree } from "../drawing/treeLayout";
import { sameDrawing, sameLayoutInput } from "./drawnProject";

function draw(p: Project): string {
  const tree = layoutTree(p);
  const layers: SceneLayer[] = [{ key: "main", instances: tree.main.instances, dx: 0, dy: 0 }];
  const all = allInstances(tree);
  const ctx: NodeDrawContext = {
    preset: "standard",
    nameInCircle: false,
    selectedKeys: new Set(),
    selectedIds: new Set(),
    hoveredKey: null,
    probs: null,
    occurrences: occurrenceCounts(all),
    spareRoles: new Map(),
    rowLines: rowLabelLines(p, all, "standard"),
    flash: null,
    wireTargets: null,
    wireHoverKey: null,
    snapIds: null,
  };
  return renderToStaticMarkup(
    <svg>
      <CanvasScene project={p} layers={layers} ctx={ctx} enterDelays={new Map()} />
    </svg>,
  );
}

const places = (p: Project) => allInstances(layoutTree(p)).map((i) => [i.path.join("/"), i.x, i.y]);

const base = project([
  top("T", "or", ["M1", "X1", "H1"]),
  gate("M1", "and", ["X2", "X3"]),
  basic("X1", { prob: 0.1 }),
  basic("X2", { probMode: "rate", rate: 0.002 }),
  basic("X3", { prob: 0.3, dormancy: 0.5 }),
  leaf("house", "H1", { state: true }),
]);
// ids a plain object lists out of the nodes' order keep that order apart
const ordered: Project = { ...base, tree: { ...base.tree, order: ["T", "M1", "X1", "X2", "X3", "H1"] } };

describe("what an edit changes of the canvas", () => {
  test.each<[string, (p: Project) => Project, boolean, boolean]>([
    ["a probability", (p) => setNodeProb(p, "X1", 0.2), true, true],
    ["a rate", (p) => setNodeRate(p, "X2", 0.004), true, true],
    ["every leaf's mode", (p) => setAllLeafProbMode(p, "rate"), true, true],
    ["a dormancy", (p) => setNodeDormancy(p, "X3", 0.9), true, true],
    ["the task time", (p) => setProjectTaskTime(p, 1000), true, true],
    ["a label", (p) => setNodeLabel(p, "X1", "泵失效"), false, true],
    ["a gate's label", (p) => setNodeLabel(p, "M1", "供电丧失"), false, true],
    ["a house's state", (p) => setHouseNodeState(p, "H1", false), false, false],
    ["a gate's type", (p) => setNodeGate(p, "M1", { type: "or" }), false, false],
    ["a box's width", (p) => setNodeBoxWidth(p, "M1", 200), false, false],
    ["a circle's radius", (p) => setNodeCircleRadius(p, "X1", 40), false, false],
    ["a child linked", (p) => linkExistingChild(p, "M1", "X1"), false, false],
    ["the node size", (p) => ({ ...p, nodeSize: "wide" }), false, false],
  ])("%s: drawn alike %s, laid out alike %s", (_, change, drawn, laid) => {
    for (const before of [base, ordered]) {
      const after = change(before);
      expect(after).not.toBe(before);
      expect(sameDrawing(before, after)).toBe(drawn);
      expect(sameLayoutInput(before, after)).toBe(laid);
      // what is said to draw or lay out alike does
      if (drawn) expect(draw(after)).toBe(draw(before));
      if (laid) expect(places(after)).toEqual(places(before));
    }
  });
});
