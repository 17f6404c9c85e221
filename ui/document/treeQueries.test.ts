import { describe, expect, it } from "vitest";
import { conditionChildOf, descendantIds, pruneUnreachable, reachableIds, triggerChildOf, withNodes } from "./treeModel";
import { basic, gate, leaf, project, top } from "./testing/projectBuilder";

const p = project(
  [
    top("T", "or", ["M1", "X1"]),
    gate("M1", "and", ["X1", "C1"], { condition: "C1", trigger: "X1" }),
    basic("X1"),
    leaf("conditional", "C1"),
    gate("F1", "fdep", ["X2", "X3"], { trigger: "X2", condition: "C9" }),
    basic("X2"),
    basic("X3"),
    basic("X4"),
  ],
  { floatingRoots: { F1: { x: 0, y: 0 }, Gone: { x: 1, y: 1 } } },
);

describe("structure queries", () => {
  it("reads a condition or trigger only while it is among the children", () => {
    expect(conditionChildOf(p.tree.nodes.M1)).toBe("C1");
    expect(triggerChildOf(p.tree.nodes.M1)).toBe("X1");
    expect(conditionChildOf(p.tree.nodes.F1)).toBeUndefined();
    expect(triggerChildOf(p.tree.nodes.F1)).toBe("X2");
    expect(conditionChildOf(basic("X9", { condition: "X1" }))).toBeUndefined();
    expect(conditionChildOf(undefined)).toBeUndefined();
  });

  it("collects descendants, the node itself included", () => {
    expect([...descendantIds(p, "T")].sort()).toEqual(["C1", "M1", "T", "X1"]);
    expect([...descendantIds(p, "Q")]).toEqual(["Q"]);
  });

  it("reaches floating roots and their subtrees, not missing roots or stray nodes", () => {
    expect([...reachableIds(p)].sort()).toEqual(["C1", "F1", "M1", "T", "X1", "X2", "X3"]);
    const headless = { ...p, tree: { topEventId: "", nodes: p.tree.nodes }, floatingRoots: undefined };
    expect(reachableIds(headless).size).toBe(0);
  });

  it("prunes stray nodes and stale floating roots, and is the input when nothing goes", () => {
    const pruned = pruneUnreachable(p);
    expect(Object.keys(pruned.tree.nodes)).toEqual(["T", "M1", "X1", "C1", "F1", "X2", "X3"]);
    expect(pruned.floatingRoots).toEqual({ F1: { x: 0, y: 0 } });
    expect(pruneUnreachable(pruned)).toBe(pruned);
    expect(pruned.tree.nodes.M1).toBe(p.tree.nodes.M1);
  });

  it("shares everything but the node map in withNodes", () => {
    const next = withNodes(p, {});
    expect(next.layout).toBe(p.layout);
    expect(next.tree.topEventId).toBe("T");
    expect(p.tree.nodes.T).toBeDefined();
  });
});
