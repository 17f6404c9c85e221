import { renderToStaticMarkup } from "react-dom/server";
import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import type { Project } from "../document/treeModel";
import { occurrenceCounts } from "./canvasGeometry";
import { type NodeDrawContext, rowLabelLines } from "./CanvasNode";
import { CanvasScene, type SceneLayer, gateSpans } from "./CanvasScene";
import { type LayoutInstance, allInstances, layoutTree, pathKey } from "../drawing/treeLayout";
import type { SceneBox } from "./canvasHelpers";

function draw(p: Project, extra: Partial<NodeDrawContext> = {}, displayMode: "full" | "transfer" = "full", view: SceneBox | null = null): string {
  const tree = layoutTree(p, displayMode);
  const layers: SceneLayer[] = [{ key: "main", instances: tree.main.instances, dx: 0, dy: 0 }];
  for (const b of tree.blocks) layers.push({ key: "block:" + b.nodeId, instances: b.layout.instances, dx: b.x, dy: b.y, block: { ...b, kind: "break" } });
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
    ...extra,
  };
  return renderToStaticMarkup(
    <svg>
      <CanvasScene project={p} layers={layers} ctx={ctx} enterDelays={new Map()} view={view} />
    </svg>,
  );
}

const count = (text: string, part: string) => text.split(part).length - 1;

describe("canvas scene", () => {
  it("frames a gate without children, not one whose only child is its condition", () => {
    const empty = draw(project([top("T", "or", [])]));
    expect(empty).toContain('stroke="#D97E0F"');
    const conditioned = draw(project([top("T", "and", ["C1"], { condition: "C1" }), leaf("conditional", "C1")]));
    expect(conditioned).not.toContain('stroke="#D97E0F"');
  });

  it("badges a node shared three times on all three instances, its transfer-out stub not counted", () => {
    const p = project([top("T", "or", ["M1", "M2", "M3"]), gate("M1", "and", ["X1"]), gate("M2", "and", ["X1"]), gate("M3", "and", ["X1"]), basic("X1")]);
    expect(count(draw(p), "×3")).toBe(3);
    const withBreak = project([top("T", "or", ["M1", "X2"]), gate("M1", "and", ["X1"]), basic("X1"), basic("X2")], { breaks: { M1: { x: 400, y: 0, n: 1 } } });
    expect(draw(withBreak)).not.toContain("×2");
  });

  it("numbers the inputs of a spare gate and names the second one 备件1", () => {
    const p = project([top("T", "spare", ["X1", "X2"]), basic("X1"), basic("X2")]);
    const html = draw(p, {
      spareRoles: new Map([
        ["X1", { role: "primary", index: 0 }],
        ["X2", { role: "standby", index: 1 }],
      ]),
    });
    expect(html).toContain("主件");
    expect(html).toContain("备件1");
    expect(html).toMatch(/fill="#3D57D6"[^>]*><\/circle><text[^>]*>2<\/text>/);
    // The standby input is dashed.
    expect(html).toContain('stroke-dasharray="4 3"');
  });

  it("draws a house that is off in grey with 0, and in the selection colour when selected", () => {
    const p = project([top("T", "and", ["H1"]), leaf("house", "H1", { state: false })]);
    const off = draw(p);
    expect(off).toContain('stroke="#B0B0B0"');
    expect(off).toMatch(/>0<\/text>/);
    const selected = draw(p, { selectedKeys: new Set(["T/H1"]), selectedIds: new Set(["H1"]) });
    expect(selected).not.toContain('stroke="#B0B0B0"');
    expect(selected).toContain('stroke="#C2338B"');
  });

  it("shows probabilities only when given, and outlines the other occurrences of the selected node", () => {
    const p = project([top("T", "or", ["M1", "X1"]), gate("M1", "and", ["X1"]), basic("X1")]);
    expect(draw(p)).not.toContain("精确概率");
    const withProbs = draw(p, {
      probs: new Map([
        ["X1", 0.001],
        ["T", 0.002],
      ]),
    });
    expect(count(withProbs, "精确概率")).toBe(3);
    const selected = draw(p, { selectedKeys: new Set(["T/X1"]), selectedIds: new Set(["X1"]) });
    expect(count(selected, 'stroke="#E39BC7"')).toBe(1);
  });

  it("leaves out the nodes outside the view, keeps the wiring that crosses it, and draws the same inside", () => {
    const p = project([top("T", "or", ["X1", "X2", "X3", "X4", "X5", "X6", "X7", "X8"]), ...[1, 2, 3, 4, 5, 6, 7, 8].map((i) => basic("X" + i))]);
    const all = allInstances(layoutTree(p, "full"));
    const t = all.find((i) => i.nodeId === "T")!;
    const x8 = all.find((i) => i.nodeId === "X8")!;
    // A view around the rightmost leaf only: the top is out of it, its edge to X8 is not.
    const view = { x0: x8.x - 60, y0: x8.y - 60, x1: x8.x + 60, y1: x8.y + 60 };
    const culled = draw(p, {}, "full", view);
    const drawnIds = [...culled.matchAll(/data-node-id="([^"]+)"/g)].map((m) => m[1]);
    expect(drawnIds).toContain("X8");
    expect(drawnIds).not.toContain("X1");
    expect(drawnIds).not.toContain("T");
    expect(culled).toContain(`V${x8.y - 28}`);
    expect(x8.x - t.x).toBeGreaterThan(200);
    // What is drawn of X8 is what the whole drawing has for it.
    const own = (html: string) => /<g data-key="T\/X8"[\s\S]*?<\/g><\/g>/.exec(html)?.[0];
    expect(own(culled)).toBeDefined();
    expect(own(culled)).toBe(own(draw(p)));
  });

  it("draws plain shapes without text, badges, labels or filters below the readable zoom, with the selection marked", () => {
    const p = project([top("T", "pand", ["M1", "X1"]), gate("M1", "and", ["X1", "X2"]), basic("X1"), basic("X2")]);
    const plain = draw(p, { detail: false, selectedKeys: new Set(["T/M1"]), selectedIds: new Set(["M1"]) });
    for (const part of ["<text", "<foreignObject", "filter=", "data-node-shadow", "×2"]) expect(plain, part).not.toContain(part);
    expect(count(plain, "data-key=")).toBe(5);
    expect(plain).toContain('stroke="#C2338B"');
    expect(count(plain, 'stroke="#E39BC7"')).toBe(0);
    const full = draw(p);
    for (const part of ["<text", "<foreignObject", "data-node-shadow", "×2"]) expect(full, part).toContain(part);
  });

  // gates, their symbols, events, an FDEP box, a transfer in and out and a block's handle
  const shadowed = project(
    [top("T", "or", ["M1", "F1", "X1"]), gate("M1", "and", ["X1", "X2"]), gate("F1", "fdep", ["X2", "X1"], { trigger: "X2" }), basic("X1"), basic("X2")],
    { breaks: { M1: { x: 600, y: 0, n: 1 } } },
  );
  it.each([
    ["at rest", {}, 0],
    ["with an event hovered", { hoveredKey: "T/X1" }, 1],
    ["with a transfer out hovered", { hoveredKey: "T/M1::out" }, 1],
    ["with the hovered node selected", { hoveredKey: "T/X1", selectedKeys: new Set(["T/X1"]), selectedIds: new Set(["X1"]) }, 0],
  ])("draws every shape's shadow without a filter and the hover's glow on the hovered shape only: %s", (_what, extra, glows) => {
    const html = draw(shadowed, extra);
    expect(count(html, "filter=")).toBe(glows);
    expect(count(html, 'filter="url(#nodeHoverGlow)"')).toBe(glows);
    // one shadow per shape, of three bands, each band a copy of the shape drawn after it
    const shapes = [...html.matchAll(/<g data-node-shadow="" transform="translate\(0 1\)"[^>]*>([\s\S]*?)<\/g><\/g><g(?: filter="[^"]*")?>/g)];
    // the symbols of OR and AND, T, the transfer out, M1 (its block's root), F1, X1 ×3, X2 ×2, the block's handle
    expect(shapes.length).toBe(count(html, "data-node-shadow"));
    expect(count(html, "data-node-shadow")).toBe(12);
    expect(count(html, 'data-shade="')).toBe(36);
  });

  it("finds every gate's children as grouping by path does, in a layer's order or any other", () => {
    const p = project(
      [
        top("T", "or", ["M1", "M2", "F1", "X4"]),
        gate("M1", "and", ["X1", "M3", "C1"], { condition: "C1" }),
        gate("M2", "or", ["M3", "X2"]),
        gate("M3", "pand", ["X2", "X3"]),
        gate("F1", "fdep", ["M4", "X1"], { trigger: "M4" }),
        gate("M4", "or", ["X3", "X4"]),
        leaf("conditional", "C1"),
        basic("X1"),
        basic("X2"),
        basic("X3"),
        basic("X4"),
      ],
      { breaks: { M3: { x: 600, y: 0, n: 1 } } },
    );
    const byPath = (list: readonly LayoutInstance[]) => {
      const out = new Map<string, string[]>();
      for (const g of list)
        if (g.path.length > 0 && ["T", "M1", "M2", "M3", "F1", "M4"].includes(g.nodeId) && !g.transfer && !g.xfer) out.set(pathKey(g.path), []);
      for (const i of list) out.get(pathKey(i.path.slice(0, -1)))?.push(pathKey(i.path));
      return out;
    };
    const spansOf = (list: readonly LayoutInstance[]) => new Map(gateSpans(p, list).map((g) => [pathKey(g.inst.path), g.kids.map((k) => pathKey(k.path))]));
    const tree = layoutTree(p);
    for (const list of [tree.main.instances, ...tree.blocks.map((b) => b.layout.instances)]) {
      expect(list.length).toBeGreaterThan(1);
      expect(spansOf(list)).toEqual(byPath(list));
      expect(spansOf([...list].reverse())).toEqual(byPath([...list].reverse()));
    }
    // The span reaches every child and the wiring below the gate.
    const root = gateSpans(p, tree.main.instances).find((g) => g.inst.nodeId === "T")!;
    for (const k of root.kids) expect(k.x >= root.x0 && k.x <= root.x1 && k.y <= root.y1).toBe(true);
  });
});
