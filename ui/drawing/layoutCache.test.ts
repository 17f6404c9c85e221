// A layout that reuses the subtrees an edit left alone must place every
// instance exactly where a layout from scratch does, after every kind of edit.
import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import type { GateTypeName, LayoutMode, Project, TreeNode } from "../document/treeModel";
import { childrenOf, isGateNode } from "../document/treeModel";
import { addChildNode, addGateChildNode, setNodeBoxWidth, setNodeCircleRadius, setNodeLabel } from "../document/nodeEdits";
import { deleteSubtree, linkExistingChild, moveChild, reorderChildStep } from "../document/structureEdits";
import { generatedTree, prng } from "../bench/generatedTrees";
import { type DisplayMode, type LayoutCache, type TreeLayout, layoutTree, newLayoutCache } from "./treeLayout";

const GATES: GateTypeName[] = ["and", "or", "vote", "inhibit", "pand", "seq", "spare", "fdep"];
const LEAVES = ["basic", "basic", "undeveloped", "house", "basic"] as const;

/**
 * A random tree: gates of every type over leaves of every kind, shared
 * subtrees, condition events and triggers, widths and radii that are not
 * exact binary fractions, some break blocks and a floating FDEP gate.
 */
function randomProject(seed: number, size: number): Project {
  const rand = prng(seed);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)];
  const nodes: TreeNode[] = [];
  const pool: string[] = [];
  for (let i = 1; i <= Math.ceil(size * 0.6); i++) {
    const extra: Partial<TreeNode> = rand() < 0.15 ? { radius: 20 + rand() * 30 } : {};
    const node = leaf(pick(LEAVES), `X${i}`, { label: "事件".repeat(1 + Math.floor(rand() * 6)), ...extra });
    nodes.push(node);
    pool.push(node.id);
  }
  const gates: TreeNode[] = [];
  const parented = new Set<string>();
  for (let g = 1; pool.length > 1 && gates.length < size * 0.4; g++) {
    const type = pick(GATES);
    const children: string[] = [];
    const want = 1 + Math.floor(rand() * (rand() < 0.2 ? 7 : 3));
    while (children.length < want && pool.length > 0) {
      const shared = parented.size > 0 && rand() < 0.12;
      const id = shared ? pick([...parented]) : pool.splice(Math.floor(rand() * pool.length), 1)[0];
      if (children.includes(id)) continue;
      parented.add(id);
      children.push(id);
    }
    const extra: Partial<TreeNode> = rand() < 0.2 ? { width: 80 + rand() * 120 } : {};
    const spec = type === "vote" ? { type, k: 2 } : { type };
    const node = gate(`M${g}`, spec, children, extra);
    if (type === "inhibit") {
      const c = `C${g}`;
      nodes.push(leaf("conditional", c));
      node.children = [...children, c];
      node.condition = c;
    }
    if (type === "fdep" && children.length > 1) node.trigger = children[0];
    gates.push(node);
    pool.push(node.id);
  }
  const root = top("T", "or", [...pool]);
  const all = [root, ...gates, ...nodes];
  const breaks: Project["breaks"] = {};
  gates.filter(() => rand() < 0.08).forEach((g, n) => (breaks[g.id] = { n: n + 1, x: 400 * n, y: 0 }));
  const floating = gates.find((g) => g.gate?.type === "fdep");
  const p = project(all, { breaks, nodeSize: pick(["narrow", "standard", "wide", "xwide"] as const) });
  if (floating && rand() < 0.5) p.floatingRoots = { [floating.id]: { x: -300, y: 200 } };
  return p;
}

function gatesOf(p: Project): TreeNode[] {
  return Object.values(p.tree.nodes).filter((n) => isGateNode(n));
}

/** One random edit of the kinds the canvas offers, or a step back to an earlier project (undo). */
function randomEdit(p: Project, history: Project[], rand: () => number): { next: Project; what: string } {
  const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)];
  const gates = gatesOf(p);
  const ids = Object.keys(p.tree.nodes);
  const g = pick(gates);
  const any = pick(ids);
  const edits: [string, () => Project][] = [
    ["add child", () => addChildNode(p, g.id, pick(["basic", "house", "undeveloped"] as const))],
    ["add gate", () => addGateChildNode(p, g.id, { type: pick(["and", "or", "inhibit"] as const) })],
    ["link", () => linkExistingChild(p, g.id, any)],
    ["move", () => (childrenOf(g).length > 0 ? moveChild(p, g.id, childrenOf(g)[0], pick(gates).id) : p)],
    ["delete subtree", () => deleteSubtree(p, any)],
    ["reorder", () => (childrenOf(g).length > 1 ? reorderChildStep(p, g.id, childrenOf(g)[1], "up") : p)],
    ["resize", () => (isGateNode(p.tree.nodes[any]) ? setNodeBoxWidth(p, any, 90 + rand() * 100) : setNodeCircleRadius(p, any, 18 + rand() * 40))],
    ["relabel", () => setNodeLabel(p, any, "改名" + any)],
    ["undo", () => history[history.length - 1] ?? p],
  ];
  const [what, edit] = pick(edits);
  return { next: edit(), what };
}

type Settings = [DisplayMode, LayoutMode, boolean, number, boolean];

function layouts(p: Project, s: Settings, cache: LayoutCache): { kept: TreeLayout; fresh: TreeLayout } {
  const [display, mode, idOnly, rowExtra, nameInCircle] = s;
  return {
    kept: layoutTree(p, display, mode, idOnly, rowExtra, nameInCircle, cache),
    fresh: layoutTree(p, display, mode, idOnly, rowExtra, nameInCircle),
  };
}

const SETTINGS: Settings[] = [
  ["full", "standard", false, 129, false],
  ["full", "compact", false, 129, true],
  ["full", "double", false, 160, false],
  ["full", "double", true, 129, false],
  ["full", "free", false, 129, false],
  ["transfer", "standard", false, 129, false],
];

describe("layout with a cache", () => {
  it.each(SETTINGS)("places every instance as a fresh layout after random edits (%s, %s, ids only %s, row %d, names in circles %s)", (...s) => {
    for (let seed = 1; seed <= 12; seed++) {
      const rand = prng(seed * 101);
      let p = randomProject(seed, 20 + Math.floor(rand() * 60));
      if (s[1] === "free") p = { ...p, layout: { "T/M1": { x: 33.3, y: 400 } } };
      const cache = newLayoutCache();
      const history: Project[] = [];
      for (let step = 0; step < 25; step++) {
        const { kept, fresh } = layouts(p, s, cache);
        expect(kept, `seed ${seed}, step ${step}`).toEqual(fresh);
        const { next, what } = randomEdit(p, history, rand);
        if (what === "undo") history.pop();
        else history.push(p);
        p = next;
      }
    }
  });

  it("keeps the instances that did not move, and hands out new ones for those that did", () => {
    const p = project([
      top("T", "or", ["M1", "M2"]),
      gate("M1", "and", ["X1", "X2"]),
      gate("M2", "and", ["X3", "X4"]),
      basic("X1"),
      basic("X2"),
      basic("X3"),
      basic("X4"),
    ]);
    const cache = newLayoutCache();
    const before = layoutTree(p, "full", "standard", false, 129, false, cache).main.instances;
    // A label does not change the layout: every instance is the same object.
    const relabelled = layoutTree(setNodeLabel(p, "X3", "新名称"), "full", "standard", false, 129, false, cache).main.instances;
    expect(relabelled.every((inst, i) => inst === before[i])).toBe(true);
    // A wider X4 moves X4's siblings and parents; X1 and X2 keep their place.
    const wider = setNodeCircleRadius(setNodeLabel(p, "X3", "新名称"), "X4", 50);
    const after = layoutTree(wider, "full", "standard", false, 129, false, cache).main.instances;
    expect(after).toEqual(layoutTree(wider).main.instances);
    const same = after.filter((inst, i) => inst === before[i]).map((i) => i.nodeId);
    const moved = after.filter((inst, i) => inst !== before[i]).map((i) => i.nodeId);
    expect(same).toEqual(expect.arrayContaining(["M1", "X1", "X2"]));
    expect(moved).toEqual(expect.arrayContaining(["X4"]));
  });

  it("starts again when the settings or the break blocks change", () => {
    const { project: p } = generatedTree(200);
    const cache = newLayoutCache();
    layoutTree(p, "full", "standard", false, 129, false, cache);
    expect(layoutTree(p, "full", "compact", false, 129, false, cache)).toEqual(layoutTree(p, "full", "compact"));
    const gateId = gatesOf(p).find((g) => g.id !== "T")!.id;
    const broken = { ...p, breaks: { [gateId]: { n: 1, x: 0, y: 0 } } };
    expect(layoutTree(broken, "full", "compact", false, 129, false, cache)).toEqual(layoutTree(broken, "full", "compact"));
    expect(layoutTree(p, "full", "compact", false, 129, false, cache)).toEqual(layoutTree(p, "full", "compact"));
  });

  it("follows edits on the generated 3000-node tree", () => {
    let { project: p } = generatedTree(3000);
    const cache = newLayoutCache();
    const rand = prng(5);
    const history: Project[] = [];
    for (let step = 0; step < 12; step++) {
      expect(layoutTree(p, "full", "standard", false, 129, false, cache)).toEqual(layoutTree(p));
      const { next, what } = randomEdit(p, history, rand);
      if (what === "undo") history.pop();
      else history.push(p);
      p = next;
    }
  });
});
