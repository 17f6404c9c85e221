import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import type { Project, TreeNode } from "../document/treeModel";
import {
  type LayoutInstance,
  type LayoutMode,
  allInstances,
  arrangeBreakBlocks,
  charsPerLine,
  doubleRowOffset,
  eventRadius,
  gateBoxWidth,
  instanceKey,
  layoutHalfWidth,
  layoutMainTree,
  layoutTree,
  pruneUnreachable,
  seedFreePositions,
} from "./treeLayout";

/** "id x,y" per instance, with a mark for stubs, in instance order. */
function placed(instances: LayoutInstance[]): string[] {
  return instances.map((i) => `${i.nodeId} ${i.x},${i.y}${i.transfer ? " stub" : ""}${i.xfer === "out" ? " out" : ""}`);
}

function byKey(instances: LayoutInstance[]): Record<string, [number, number]> {
  const out: Record<string, [number, number]> = {};
  for (const i of instances) out[instanceKey(i)] = [i.x, i.y];
  return out;
}

const fire = project([
  top("T", "and", ["M1", "M2"]),
  gate("M1", "or", ["X1", "X2"]),
  gate("M2", "or", ["X3", "X4"]),
  basic("X1"),
  basic("X2"),
  basic("X3"),
  basic("X4"),
]);

describe("node sizes", () => {
  it.each([
    ["narrow", 96, 24],
    ["standard", 112, 28],
    ["wide", 140, 36],
    ["xwide", 172, 46],
  ] as const)("preset %s: box %d, radius %d", (preset, box, radius) => {
    expect(gateBoxWidth(gate("M1", "or", []), preset)).toBe(box);
    expect(eventRadius(basic("X1"), preset)).toBe(radius);
  });

  it("clamps overrides and keeps conditional events at radius 28", () => {
    expect(gateBoxWidth(gate("M1", "or", [], { width: 20 }), "standard")).toBe(72);
    expect(gateBoxWidth(gate("M1", "or", [], { width: 999 }), "standard")).toBe(280);
    expect(eventRadius(basic("X1", { radius: 5 }), "standard")).toBe(18);
    expect(eventRadius(basic("X1", { radius: 80 }), "standard")).toBe(60);
    expect(eventRadius(leaf("conditional", "C1", { radius: 50 }), "wide")).toBe(28);
  });

  it("derives half-widths, chars per line and the second-row offset", () => {
    expect(layoutHalfWidth(gate("M1", "or", []), "standard", false)).toBe(60);
    expect(layoutHalfWidth(leaf("conditional", "C1", { width: 150 }), "standard", false)).toBe(79);
    expect(layoutHalfWidth(basic("X1"), "standard", false)).toBe(42);
    expect(layoutHalfWidth(basic("X1", { radius: 40 }), "standard", false)).toBe(66);
    expect(layoutHalfWidth(basic("X1", { radius: 40 }), "standard", true)).toBe(54);
    expect(charsPerLine(112)).toBe(8);
    expect(charsPerLine(10)).toBe(2);
    expect(doubleRowOffset(false, true)).toBe(129);
    expect(doubleRowOffset(true, false, 36)).toBe(45 + 12 + 72 - 28);
  });
});

describe("layoutTree positions", () => {
  const cases: { name: string; project: Project; mode?: LayoutMode; want: string[] }[] = [
    {
      name: "two leaves under the top",
      project: project([top("T", "and", ["X1", "X2"]), basic("X1"), basic("X2")]),
      want: ["T 50,0", "X1 0,120", "X2 100,120"],
    },
    {
      name: "two levels (the fire template)",
      project: fire,
      want: ["T 150,0", "M1 50,120", "X1 0,240", "X2 100,240", "M2 250,120", "X3 200,240", "X4 300,240"],
    },
    {
      name: "compact spacing",
      project: fire,
      mode: "compact",
      want: ["T 141,0", "M1 47,120", "X1 0,240", "X2 94,240", "M2 235,120", "X3 188,240", "X4 282,240"],
    },
    {
      name: "a gate whose only child is its condition",
      project: project([top("T", "inhibit", ["C1"], { condition: "C1" }), leaf("conditional", "C1")]),
      want: ["T 0,0", "C1 102,54"],
    },
    {
      name: "a wide condition keeps its left edge 46 right of the gate",
      project: project([top("T", "inhibit", ["X1", "C1"], { condition: "C1" }), basic("X1"), leaf("conditional", "C1", { width: 150 })]),
      want: ["T 0,0", "X1 0,120", "C1 121,54"],
    },
    {
      name: "a condition widens the contour its sibling packs against",
      project: project([
        top("T", "or", ["M1", "M2"]),
        gate("M1", "inhibit", ["X1", "C1"], { condition: "C1" }),
        gate("M2", "or", ["X2"]),
        basic("X1"),
        leaf("conditional", "C1"),
        basic("X2"),
      ]),
      want: ["T 117,0", "M1 0,120", "X1 0,240", "C1 102,174", "M2 234,120", "X2 234,240"],
    },
    {
      name: "an FDEP trigger sits left of its gate on the gate's row",
      project: project([top("T", "or", ["M1"]), gate("M1", "fdep", ["X1", "X2", "X3"], { trigger: "X1" }), basic("X1"), basic("X2"), basic("X3")]),
      want: ["T 118,0", "M1 118,120", "X2 68,240", "X3 168,240", "X1 0,120"],
    },
    {
      name: "a trigger on a gate that is not FDEP stands below-left as one instance",
      project: project([top("T", "and", ["X1", "X2"], { trigger: "X1" }), basic("X1"), basic("X2")]),
      want: ["T 102,0", "X2 102,120", "X1 0,54"],
    },
    {
      name: "a leaf with a larger radius lowers the children's row",
      project: project([top("T", "or", ["X1", "X2"]), basic("X1", { radius: 40 }), basic("X2")]),
      want: ["T 62,0", "X1 0,132", "X2 124,132"],
    },
    {
      name: "four leaves stay in one row in the double layout",
      project: project([top("T", "or", ["X1", "X2", "X3", "X4"]), ...["X1", "X2", "X3", "X4"].map((id) => basic(id))]),
      mode: "double",
      want: ["T 141,0", "X1 0,120", "X2 94,120", "X3 188,120", "X4 282,120"],
    },
    {
      name: "five leaves go to two rows in the double layout",
      project: project([top("T", "or", ["X1", "X2", "X3", "X4", "X5"]), ...["X1", "X2", "X3", "X4", "X5"].map((id) => basic(id))]),
      mode: "double",
      want: ["T 94,0", "X1 0,120", "X2 47,249", "X3 94,120", "X4 141,249", "X5 188,120"],
    },
    {
      name: "the leaf group takes the first leaf's place beside a gate child",
      project: project([
        top("T", "or", ["X1", "M1", "X2", "X3", "X4", "X5"]),
        gate("M1", "or", ["X6"]),
        ...["X1", "X2", "X3", "X4", "X5", "X6"].map((id) => basic(id)),
      ]),
      mode: "double",
      want: ["T 150,0", "X1 0,120", "X2 47,249", "X3 94,120", "X4 141,249", "X5 188,120", "M1 300,120", "X6 300,240"],
    },
  ];

  it.each(cases)("$name", ({ project: p, mode, want }) => {
    const tree = layoutTree(p, "full", mode ?? "standard");
    expect(placed(tree.main.instances)).toEqual(want);
    expect(tree.blocks).toEqual([]);
    expect(tree.floatingFDEPs).toEqual([]);
  });

  it("reports the largest anchor x and y as width and height", () => {
    const main = layoutTree(fire).main;
    expect([main.width, main.height]).toEqual([300, 240]);
  });

  it("uses the reduced set for id-only drawings", () => {
    // Half-widths 30 (gates) and 34 (leaves), sibling gap 12, no leaf radius in the row distance.
    const tree = layoutTree(project([top("T", "and", ["X1", "X2"]), basic("X1", { radius: 60 }), basic("X2")]), "full", "double", true);
    expect(placed(tree.main.instances)).toEqual(["T 40,0", "X1 0,120", "X2 80,120"]);
  });

  it("gives an empty layout when the top names no node, floating roots included", () => {
    for (const topId of ["", "NOPE"]) {
      const p: Project = {
        ...project([gate("F1", "fdep", ["X1"]), basic("X1")]),
        floatingRoots: { F1: { x: 0, y: 0 } },
      };
      p.tree = { ...p.tree, topEventId: topId };
      expect(layoutTree(p)).toEqual({ main: { instances: [], width: 0, height: 0 }, blocks: [], floatingFDEPs: [] });
    }
  });

  it("tolerates a child id that names no node", () => {
    const p = project([top("T", "or", ["X1"]), basic("X2")]);
    p.tree.nodes.T.children = ["X1", "X2"];
    expect(placed(layoutTree(p).main.instances)).toEqual(["T 50,0", "X1 0,120", "X2 100,120"]);
  });
});

describe("shared subtrees", () => {
  const shared = project([
    top("T", "or", ["M1", "M2"]),
    gate("M1", "or", ["M3"]),
    gate("M2", "or", ["M3"]),
    gate("M3", "or", ["X1", "X2"]),
    basic("X1"),
    basic("X2"),
  ]);

  it("draws a shared subtree once per path in full display", () => {
    const keys = layoutTree(shared).main.instances.map(instanceKey);
    expect(keys).toEqual(["T", "T/M1", "T/M1/M3", "T/M1/M3/X1", "T/M1/M3/X2", "T/M2", "T/M2/M3", "T/M2/M3/X1", "T/M2/M3/X2"]);
  });

  it("draws it in full under the first parent and as a stub elsewhere in transfer display", () => {
    expect(placed(layoutTree(shared, "transfer").main.instances)).toEqual([
      "T 118,0",
      "M1 50,120",
      "M3 50,240",
      "X1 0,360",
      "X2 100,360",
      "M2 186,120",
      "M3 186,240 stub",
    ]);
  });

  it("meets an FDEP gate's trigger after its dependents", () => {
    const p = project([
      top("T", "or", ["M1"]),
      gate("M1", "fdep", ["M2", "X1"], { trigger: "M2" }),
      gate("M2", "or", ["M3"]),
      gate("M3", "or", ["X1"]),
      basic("X1"),
    ]);
    p.tree.nodes.M1.children = ["M2", "M3"];
    const stubs = layoutTree(p, "transfer")
      .main.instances.filter((i) => i.transfer)
      .map(instanceKey);
    expect(stubs).toEqual(["T/M1/M2/M3"]);
  });
});

describe("break blocks", () => {
  const withBreak = (breaks: Project["breaks"], extra: Partial<Project> = {}) =>
    project(
      [top("T", "or", ["M1", "X1"]), gate("M1", "or", ["X2", "M2"]), gate("M2", "and", ["X3", "X4"]), basic("X1"), basic("X2"), basic("X3"), basic("X4")],
      { breaks, ...extra },
    );

  it("cuts the subtree out of the main drawing into its block", () => {
    const tree = layoutTree(withBreak({ M1: { x: 400, y: 20, n: 1 } }));
    expect(placed(tree.main.instances)).toEqual(["T 50,0", "M1 0,120 out", "X1 100,120"]);
    expect(tree.blocks).toHaveLength(1);
    const [b] = tree.blocks;
    expect([b.nodeId, b.n, b.x, b.y]).toEqual(["M1", 1, 400, 20]);
    expect(byKey(b.layout.instances)).toEqual({
      "T/M1": [59, 0],
      "T/M1/X2": [0, 120],
      "T/M1/M2": [118, 120],
      "T/M1/M2/X3": [68, 240],
      "T/M1/M2/X4": [168, 240],
    });
    // The stub and the block root share a path but not a key.
    expect(instanceKey(tree.main.instances[1])).toBe("T/M1::out");
  });

  it("draws a nested break as a stub inside the outer block, and sorts blocks by number", () => {
    const tree = layoutTree(withBreak({ M2: { x: 0, y: 0, n: 1 }, M1: { x: 0, y: 0, n: 2 } }));
    expect(tree.blocks.map((b) => b.nodeId)).toEqual(["M2", "M1"]);
    const outer = tree.blocks[1].layout.instances;
    expect(placed(outer)).toEqual(["M1 50,0", "X2 0,120", "M2 100,120 out"]);
    expect(tree.blocks[0].layout.instances[0].path).toEqual(["T", "M1", "M2"]);
  });

  it("ignores breaks on leaves, the top and missing nodes", () => {
    const tree = layoutTree(withBreak({ X1: { x: 0, y: 0, n: 1 }, T: { x: 0, y: 0, n: 2 }, Q: { x: 0, y: 0, n: 3 } }));
    expect(tree.blocks).toEqual([]);
    expect(tree.main.instances.some((i) => i.xfer)).toBe(false);
  });

  it("still draws the subtree of a break that only a floating root reaches", () => {
    const p = withBreak({ M5: { x: 900, y: 0, n: 1 } }, { floatingRoots: { F1: { x: 600, y: 0 } } });
    p.tree.nodes.F1 = gate("F1", "fdep", ["X5", "M5"], { trigger: "X5" });
    p.tree.nodes.X5 = basic("X5");
    p.tree.nodes.M5 = gate("M5", "or", ["X6"]);
    p.tree.nodes.X6 = basic("X6");
    const tree = layoutTree(p);
    expect(tree.floatingFDEPs.map((f) => placed(f.layout.instances))).toEqual([["F1 118,0", "M5 118,120 out", "X5 0,0"]]);
    expect(tree.blocks.map((b) => byKey(b.layout.instances))).toEqual([{ "F1/M5": [0, 0], "F1/M5/X6": [0, 120] }]);
  });

  it("lays out floating roots from their own id, with n 0 and the stored offset", () => {
    const p = withBreak(undefined, { floatingRoots: { F1: { x: 600, y: 40 }, GONE: { x: 0, y: 0 } } });
    p.tree.nodes.F1 = gate("F1", "fdep", ["X1", "X2"], { trigger: "X1" });
    const tree = layoutTree(p);
    expect(tree.floatingFDEPs.map((f) => [f.nodeId, f.n, f.x, f.y])).toEqual([["F1", 0, 600, 40]]);
    expect(byKey(tree.floatingFDEPs[0].layout.instances)).toEqual({ F1: [118, 0], "F1/X2": [118, 120], "F1/X1": [0, 0] });
    const all = allInstances(tree);
    expect(all.slice(-2).map((i) => [i.nodeId, i.x, i.y])).toEqual([
      ["X2", 718, 160],
      ["X1", 600, 40],
    ]);
  });

  it("offsets block instances by the block position in allInstances", () => {
    const tree = layoutTree(withBreak({ M1: { x: 400, y: 20, n: 1 } }));
    const all = allInstances(tree);
    expect(all.length).toBe(3 + 5);
    expect(byKey(all.slice(3))["T/M1/X2"]).toEqual([400, 140]);
  });

  it("arranges blocks in a row right of the main drawing", () => {
    const p = withBreak({ M1: { x: 0, y: 0, n: 2 }, M2: { x: 0, y: 0, n: 1 } });
    // Main: T, M1 stub, X1 → width 100; cursor round20(240) = 240.
    // M2 block: X3 0, X4 100, M2 50 → left -42, right 142: x = 282 → 280; cursor 484.
    // M1 block: X2 0, M2 stub 100 (a gate: 60), M1 50 → left -42, right 160: x = 526 → 520.
    expect(arrangeBreakBlocks(p)).toEqual({ M2: { x: 280, y: 0 }, M1: { x: 520, y: 0 } });
    expect(arrangeBreakBlocks(withBreak(undefined))).toEqual({});
  });

  it("starts every block with its own visited set in transfer display", () => {
    // M3 is shared by M1 and M2; M2 is cut out. The main tree draws M3 in full under M1, and the block
    // of M2 draws it in full again instead of as a stub.
    const p = project([top("T", "or", ["M1", "M2"]), gate("M1", "or", ["M3"]), gate("M2", "or", ["M3"]), gate("M3", "or", ["X1"]), basic("X1")], {
      breaks: { M2: { x: 0, y: 0, n: 1 } },
    });
    const tree = layoutTree(p, "transfer");
    expect(tree.main.instances.filter((i) => i.transfer)).toEqual([]);
    expect(placed(tree.blocks[0].layout.instances)).toEqual(["M2 0,0", "M3 0,120", "X1 0,240"]);
  });

  it("expands breaks in place in layoutMainTree", () => {
    const main = layoutMainTree(withBreak({ M1: { x: 0, y: 0, n: 1 } }));
    expect(main.instances.map(instanceKey)).toContain("T/M1/M2/X4");
    expect(main.instances.some((i) => i.xfer)).toBe(false);
  });
});

describe("limits", () => {
  it("ends a chain deeper than 500 ids in a transfer stub", () => {
    const nodes: TreeNode[] = [top("T", "or", ["M1"])];
    for (let i = 1; i <= 600; i++) nodes.push(gate(`M${i}`, "or", [i < 600 ? `M${i + 1}` : "X1"]));
    nodes.push(basic("X1"));
    const inst = layoutTree(project(nodes)).main.instances;
    expect(inst).toHaveLength(501);
    const last = inst[inst.length - 1];
    expect([last.nodeId, last.path.length, last.transfer]).toEqual(["M500", 501, true]);
    expect(inst.filter((i) => i.transfer)).toHaveLength(1);
  });

  it("turns intermediate nodes into stubs after 6000 visits while leaves keep appearing", () => {
    const nodes: TreeNode[] = [];
    const gates: string[] = [];
    for (let g = 1; g <= 100; g++) {
      const leaves = Array.from({ length: 70 }, (_, j) => `X${g}_${j}`);
      gates.push(`M${g}`);
      nodes.push(gate(`M${g}`, "or", leaves), ...leaves.map((id) => basic(id)));
    }
    nodes.unshift(top("T", "or", [...gates, "X0"]), basic("X0"));
    const inst = layoutTree(project(nodes)).main.instances;
    // M_g is met at visit 71g - 69: M85 at 5966 stays, M86 at 6037 is a stub.
    const stubs = inst.filter((i) => i.transfer).map((i) => i.nodeId);
    expect(stubs[0]).toBe("M86");
    expect(stubs).toHaveLength(15);
    expect(inst.some((i) => i.nodeId === "X85_69")).toBe(true);
    expect(inst[inst.length - 1].nodeId).toBe("X0");
    // Each layout counts on its own: a block of the same project starts at 0 again.
    const p = project(nodes, { breaks: { M100: { x: 0, y: 0, n: 1 } } });
    expect(layoutTree(p).blocks[0].layout.instances).toHaveLength(71);
  });
});

describe("free layout", () => {
  const fdep = project([top("T", "or", ["M1"]), gate("M1", "fdep", ["X1", "X2", "X3"], { trigger: "X1" }), basic("X1"), basic("X2"), basic("X3")]);

  it("applies stored positions by instance key; the trigger follows its gate", () => {
    const p: Project = {
      ...fdep,
      layoutMode: "free",
      layout: { "T/M1": { x: 1000, y: 500 }, "T/M1/X1": { x: 0, y: 0 }, "T/M1/X3": { x: -50, y: 900 } },
    };
    const main = layoutTree(p, "full", "free").main;
    expect(byKey(main.instances)).toEqual({
      T: [118, 0],
      "T/M1": [1000, 500],
      "T/M1/X2": [68, 240],
      "T/M1/X3": [-50, 900],
      "T/M1/X1": [882, 500],
    });
    expect([main.width, main.height]).toEqual([1000, 900]);
    // Other modes and id-only drawings ignore the stored positions.
    expect(byKey(layoutTree(p).main.instances)["T/M1"]).toEqual([118, 120]);
    expect(byKey(layoutTree(p, "full", "free", true).main.instances)["T/M1"]).not.toEqual([1000, 500]);
    expect(byKey(layoutMainTree(p, "full", "free").instances)["T/M1/X1"]).toEqual([882, 500]);
  });

  it("gives blocks absolute positions with a zero offset", () => {
    const p = project([top("T", "or", ["M1"]), gate("M1", "or", ["X1"]), basic("X1")], {
      breaks: { M1: { x: 300, y: 100, n: 1 } },
      layout: { "T/M1/X1": { x: 5, y: 6 } },
    });
    const [b] = layoutTree(p, "full", "free").blocks;
    expect([b.x, b.y]).toEqual([0, 0]);
    expect(byKey(b.layout.instances)).toEqual({ "T/M1": [300, 100], "T/M1/X1": [5, 6] });
  });

  it("seeds new instances next to stored siblings or below a stored parent", () => {
    const p = project([
      top("T", "or", ["M1", "M2"]),
      gate("M1", "or", ["X1", "X2", "X3"]),
      gate("M2", "or", ["X4"]),
      basic("X1"),
      basic("X2"),
      basic("X3"),
      basic("X4"),
    ]);
    const instances = allInstances(layoutTree(p));
    const stored = {
      T: { x: 10, y: 10 },
      "T/M1": { x: 100, y: 200 },
      "T/M1/X1": { x: 300, y: 400 },
      "T/M1/X2": { x: 250, y: 420 },
      "T/M2": { x: 700, y: 200 },
      "T/GONE": { x: 0, y: 0 },
    };
    const seeded = seedFreePositions(instances, stored);
    expect(seeded).toEqual({
      T: { x: 10, y: 10 },
      "T/M1": { x: 100, y: 200 },
      "T/M2": { x: 700, y: 200 },
      "T/M1/X1": { x: 300, y: 400 },
      "T/M1/X2": { x: 250, y: 420 },
      "T/M1/X3": { x: 430, y: 400 },
      "T/M2/X4": { x: 700, y: 320 },
    });
    // Nothing stored: automatic positions, and a new subtree below a new node keeps them.
    expect(seedFreePositions(instances, {})["T/M2/X4"]).toEqual({ x: 300, y: 240 });
  });
});

describe("pruneUnreachable", () => {
  it("keeps what the top and floating roots reach and returns the input when nothing goes", () => {
    const p = project([top("T", "or", ["X1"]), basic("X1"), basic("X9"), gate("F1", "fdep", ["X2"]), basic("X2")], {
      floatingRoots: { F1: { x: 0, y: 0 }, GONE: { x: 1, y: 1 } },
    });
    const pruned = pruneUnreachable(p);
    expect(Object.keys(pruned.tree.nodes)).toEqual(["T", "X1", "F1", "X2"]);
    expect(Object.keys(pruned.floatingRoots!)).toEqual(["F1"]);
    expect(pruneUnreachable(pruned)).toBe(pruned);
  });
});
