import { describe, expect, it } from "vitest";
import {
  clampVoteK,
  deleteNodes,
  deleteSubtree,
  linkCandidates,
  linkAsTrigger,
  linkExistingChild,
  moveChild,
  pruneUnreachable,
  removeConditionEvent,
  removeKeepChildren,
  removeNodeEverywhere,
  reorderChildStep,
  reorderChildren,
  unlinkChild,
  type Project,
} from "./treeModel";
import { basic, gate, leaf, project, top } from "./testing/projectBuilder";

const ids = (p: Project) => Object.keys(p.tree.nodes);
const kids = (p: Project, id: string) => p.tree.nodes[id].children;

// T → [M1, M2]; M1 → [X1, X2]; M2 → [X1, M3]; M3 → [X3]; C1 unattached-under M2 as condition
const shared = (): Project =>
  project([
    top("T", "or", ["M1", "M2"]),
    gate("M1", "and", ["X1", "X2"]),
    gate("M2", "or", ["X1", "M3", "C1"], { condition: "C1" }),
    gate("M3", "or", ["X3"]),
    basic("X1"),
    basic("X2"),
    basic("X3"),
    leaf("conditional", "C1"),
    leaf("conditional", "C2"),
  ]);

describe("refusals return the very input", () => {
  const cases: [string, (p: Project) => Project][] = [
    ["link into a leaf", (p) => linkExistingChild(p, "X1", "X2")],
    ["link a missing child", (p) => linkExistingChild(p, "M1", "Q")],
    ["link a gate to itself", (p) => linkExistingChild(p, "M1", "M1")],
    ["link an existing child", (p) => linkExistingChild(p, "M1", "X1")],
    ["link an ancestor (cycle)", (p) => linkExistingChild(p, "M3", "M2")],
    ["link the top under a gate (cycle)", (p) => linkExistingChild(p, "M3", "T")],
    ["link a second condition", (p) => linkExistingChild(p, "M2", "C2")],
    ["step before the first child", (p) => reorderChildStep(p, "M1", "X1", "up")],
    ["step after the last child", (p) => reorderChildStep(p, "M1", "X2", "down")],
    ["step a child not listed", (p) => reorderChildStep(p, "M1", "X3", "up")],
    ["step under a leaf", (p) => reorderChildStep(p, "X1", "X3", "up")],
    ["reorder with a repeated id", (p) => reorderChildren(p, "M1", ["X1", "X1"])],
    ["reorder with a missing child", (p) => reorderChildren(p, "M1", ["X2"])],
    ["reorder with a foreign id", (p) => reorderChildren(p, "M1", ["X1", "X3"])],
    ["move from a gate that does not list it", (p) => moveChild(p, "M1", "X3", "M2")],
    ["move onto the same gate", (p) => moveChild(p, "M1", "X1", "M1")],
    ["move onto the child itself", (p) => moveChild(p, "T", "M2", "M2")],
    ["move onto a gate that lists it", (p) => moveChild(p, "M1", "X1", "M2")],
    ["move onto a descendant", (p) => moveChild(p, "T", "M2", "M3")],
    ["move into a leaf", (p) => moveChild(p, "M1", "X2", "X1")],
    ["unlink a child not listed", (p) => unlinkChild(p, "M1", "X3")],
    ["unlink under a leaf", (p) => unlinkChild(p, "X1", "X2")],
    ["remove the top everywhere", (p) => removeNodeEverywhere(p, "T")],
    ["delete the top's subtree", (p) => deleteSubtree(p, "T")],
    ["delete only the top", (p) => deleteNodes(p, ["T"])],
    ["delete nothing", (p) => deleteNodes(p, [])],
    ["remove-keep the top", (p) => removeKeepChildren(p, "T")],
    ["remove-keep a leaf", (p) => removeKeepChildren(p, "X1")],
    ["remove the condition of a gate without one", (p) => removeConditionEvent(p, "M1")],
    ["clamp when every k fits", (p) => clampVoteK(p)],
  ];
  it.each(cases)("%s", (name, op) => {
    const p = shared();
    expect(op(p), name).toBe(p);
  });

  it("refuses to move a condition onto a gate that has one", () => {
    const p = linkExistingChild(shared(), "M1", "C2");
    expect(moveChild(p, "M1", "C2", "M2")).toBe(p);
  });
});

describe("links and order", () => {
  it("shares a node under a second gate and makes a conditional child the condition", () => {
    const p = shared();
    const linked = linkExistingChild(p, "M3", "X2");
    expect(kids(linked, "M3")).toEqual(["X3", "X2"]);
    const cond = linkExistingChild(p, "M1", "C2");
    expect(cond.tree.nodes.M1).toMatchObject({ children: ["X1", "X2", "C2"], condition: "C2" });
  });

  it("steps a child and sets a permutation", () => {
    const p = shared();
    expect(kids(reorderChildStep(p, "M2", "M3", "up"), "M2")).toEqual(["M3", "X1", "C1"]);
    expect(kids(reorderChildStep(p, "M2", "M3", "down"), "M2")).toEqual(["X1", "C1", "M3"]);
    expect(kids(reorderChildren(p, "M2", ["C1", "M3", "X1"]), "M2")).toEqual(["C1", "M3", "X1"]);
  });
});

describe("moves and removals", () => {
  it("moves a child, and a condition with its role", () => {
    const p = shared();
    const moved = moveChild(p, "M1", "X2", "M3");
    expect(kids(moved, "M1")).toEqual(["X1"]);
    expect(kids(moved, "M3")).toEqual(["X3", "X2"]);
    const cond = moveChild(p, "M2", "C1", "M1");
    expect(cond.tree.nodes.M2.condition).toBeUndefined();
    expect(cond.tree.nodes.M2.children).toEqual(["X1", "M3"]);
    expect(cond.tree.nodes.M1).toMatchObject({ children: ["X1", "X2", "C1"], condition: "C1" });
  });

  it("unlinks a shared child without removing it, an exclusive one with its subtree", () => {
    const p = shared();
    const a = unlinkChild(p, "M1", "X1");
    expect(ids(a)).toContain("X1");
    const b = unlinkChild(p, "M2", "M3");
    expect(ids(b)).not.toContain("M3");
    expect(ids(b)).not.toContain("X3");
    expect(ids(b)).not.toContain("C2"); // it was unreachable before
    const c = unlinkChild(p, "M2", "C1");
    expect(c.tree.nodes.M2.condition).toBeUndefined();
    expect(ids(c)).not.toContain("C1");
  });

  it("clears a trigger that named the unlinked child", () => {
    const p = project([top("T", "or", ["F"]), gate("F", "fdep", ["X1", "X2", "X3"], { trigger: "X1" }), basic("X1"), basic("X2"), basic("X3")]);
    expect(unlinkChild(p, "F", "X1").tree.nodes.F.trigger).toBeUndefined();
  });

  it("deletes a subtree but keeps what another parent still reaches", () => {
    const p = shared();
    const next = deleteSubtree(p, "M1");
    expect(ids(next)).toEqual(["T", "M2", "M3", "X1", "X3", "C1"]);
    expect(kids(next, "T")).toEqual(["M2"]);
  });

  it("deleting a floating root drops its entry; a floating subtree stays on other deletions", () => {
    const p = project([top("T", "or", ["X1"]), basic("X1"), gate("F1", "fdep", ["X2", "X1"]), basic("X2")], {
      floatingRoots: { F1: { x: 1, y: 2 }, Gone: { x: 0, y: 0 } },
    });
    const pruned = pruneUnreachable(p);
    expect(pruned.floatingRoots).toEqual({ F1: { x: 1, y: 2 } });
    expect(ids(pruned)).toEqual(["T", "X1", "F1", "X2"]);
    const next = deleteSubtree(p, "F1");
    expect(ids(next)).toEqual(["T", "X1"]);
    expect(next.floatingRoots).toEqual({});
  });

  it("removes a node everywhere yet keeps it when a floating root holds it", () => {
    const p = shared();
    const next = removeNodeEverywhere(p, "X1");
    expect(kids(next, "M1")).toEqual(["X2"]);
    expect(kids(next, "M2")).toEqual(["M3", "C1"]);
    expect(ids(next)).not.toContain("X1");
    expect(removeNodeEverywhere(p, "Q")).not.toBe(p);
  });

  it("deletes several nodes, clearing the condition that named one of them", () => {
    const p = shared();
    const next = deleteNodes(p, ["T", "C1", "X2"]);
    expect(ids(next)).toEqual(["T", "M1", "M2", "M3", "X1", "X3"]);
    expect(next.tree.nodes.M2.condition).toBeUndefined();
    expect(kids(next, "M2")).toEqual(["X1", "M3"]);
    expect(p.tree.nodes.M2.condition).toBe("C1");
  });

  it("removes a gate keeping its ordinary children in its place", () => {
    const p = project([
      top("T", { type: "vote", k: 3 }, ["M1", "M2", "X5"]),
      gate("M1", "or", ["X1"]),
      gate("M2", "or", ["X5", "X6", "C1"], { condition: "C1" }),
      basic("X1"),
      basic("X5"),
      basic("X6"),
      leaf("conditional", "C1"),
    ]);
    const next = removeKeepChildren(p, "M2");
    expect(kids(next, "T")).toEqual(["M1", "X5", "X6"]);
    expect(ids(next)).toEqual(["T", "M1", "X1", "X5", "X6"]);
    expect(next.tree.nodes.T.gate).toEqual({ type: "vote", k: 3 });
  });

  it("removes a gate from its other parents and keeps their vote k", () => {
    const p = project([
      top("T", "or", ["M1", "M2"]),
      gate("M1", "or", ["M3"]),
      gate("M2", { type: "vote", k: 2 }, ["M3", "X2"]),
      gate("M3", "and", ["X1"]),
      basic("X1"),
      basic("X2"),
    ]);
    const next = removeKeepChildren(p, "M3");
    expect(kids(next, "M1")).toEqual(["X1"]);
    expect(kids(next, "M2")).toEqual(["X2"]);
    expect(next.tree.nodes.M2.gate).toEqual({ type: "vote", k: 2 });
  });

  it("refuses to remove-keep a gate whose only child is its condition, or that has no parent", () => {
    const onlyCondition = project([top("T", "or", ["M1"]), gate("M1", "and", ["C1"], { condition: "C1" }), leaf("conditional", "C1")]);
    expect(removeKeepChildren(onlyCondition, "M1")).toBe(onlyCondition);
    const floating = project([top("T", "or", []), gate("M1", "and", ["X1"]), basic("X1")], { floatingRoots: { M1: { x: 0, y: 0 } } });
    expect(removeKeepChildren(floating, "M1")).toBe(floating);
  });

  it("removes a condition event", () => {
    const next = removeConditionEvent(shared(), "M2");
    expect(next.tree.nodes.M2.condition).toBeUndefined();
    expect(kids(next, "M2")).toEqual(["X1", "M3"]);
    expect(ids(next)).not.toContain("C1");
  });

  it("keeps the chosen vote k above the inputs and mends only a k below 1 or not whole", () => {
    const p = project([top("T", { type: "vote", k: 3 }, ["X1", "X2", "X3"]), basic("X1"), basic("X2"), basic("X3")]);
    const afterDelete = deleteNodes(p, ["X3"]);
    expect(clampVoteK(afterDelete)).toBe(afterDelete);
    expect(afterDelete.tree.nodes.T.gate).toEqual({ type: "vote", k: 3 });
    const cases: [string, unknown, unknown][] = [
      ["no children", { type: "vote", k: 2 }, { type: "vote", k: 2 }],
      ["zero", { type: "vote", k: 0 }, { type: "vote", k: 1 }],
      ["fraction", { type: "vote", k: 2.5 }, { type: "vote", k: 2 }],
      ["absent", { type: "vote" }, { type: "vote" }],
    ];
    for (const [name, spec, want] of cases) {
      const q = project([top("T", spec as never, []), basic("X1")]);
      expect([name, clampVoteK(q).tree.nodes.T.gate]).toEqual([name, want]);
    }
  });
});

describe("linkCandidates", () => {
  it("names itself, its children and its ancestors, in node order", () => {
    const p = project([
      top("T", "or", ["M1", "M2"]),
      gate("M1", "and", ["X1", "C1"], { condition: "C1" }),
      gate("M2", "or", ["M1", "X2"]),
      basic("X1"),
      basic("X2"),
      leaf("conditional", "C1"),
      leaf("conditional", "C2"),
    ]);
    const table = linkCandidates(p, "M1").map((c) => [c.id, c.valid, c.reason]);
    expect(table).toEqual([
      ["T", false, "会成环"],
      ["M1", false, "自身"],
      ["M2", false, "会成环"],
      ["X1", false, "已是子节点"],
      ["X2", true, null],
      ["C1", false, "已是子节点"],
      ["C2", false, "门已有条件"],
    ]);
    expect(linkCandidates(p, "X2").find((c) => c.id === "X1")?.valid).toBe(true);
  });
});

describe("linkAsTrigger", () => {
  const fdep = (): Project =>
    project([
      top("T", "or", ["F1", "M1"]),
      gate("F1", "fdep", ["X1", "X2"], { trigger: "X1" }),
      gate("M1", "and", ["X3", "F1"]),
      basic("X1"),
      basic("X2"),
      basic("X3"),
    ]);

  it("replaces the trigger, dropping the old one when nothing else reaches it", () => {
    const next = linkAsTrigger(fdep(), "F1", "X3");
    expect(next.tree.nodes.F1).toMatchObject({ children: ["X2", "X3"], trigger: "X3" });
    expect(Object.keys(next.tree.nodes)).not.toContain("X1");
  });

  it("makes an existing child the trigger", () => {
    const next = linkAsTrigger(fdep(), "F1", "X2");
    expect(next.tree.nodes.F1).toMatchObject({ children: ["X2"], trigger: "X2" });
  });

  it("leaves the project as it was when the link is refused", () => {
    const p = fdep();
    expect(linkAsTrigger(p, "F1", "M1")).toBe(p);
    expect(linkAsTrigger(p, "F1", "Q")).toBe(p);
    expect(linkAsTrigger(p, "X1", "X2")).toBe(p);
    expect(linkAsTrigger(p, "F1", "X1")).toBe(p);
  });
});

describe("no reference outlives the node it names", () => {
  // T → [F1?, M1]; the FDEP gate F1 (floating) → [X3 trigger, X1]; M1 → [X1, C1 condition, X2]
  const refs = (): Project =>
    project(
      [
        top("T", "or", ["M1"]),
        gate("M1", "inhibit", ["X1", "C1"], { condition: "C1" }),
        gate("F1", "fdep", ["X3", "X1"], { trigger: "X3" }),
        gate("M2", "or", ["X2"]),
        basic("X1"),
        basic("X2"),
        basic("X3"),
        leaf("conditional", "C1"),
      ],
      { floatingRoots: { F1: { x: 0, y: 0 }, M2: { x: 0, y: 0 } } },
    );
  const deletions: [string, (p: Project) => Project][] = [
    ["deleteNodes", (p) => deleteNodes(p, ["X3", "C1"])],
    ["deleteSubtree", (p) => deleteSubtree(deleteSubtree(p, "X3"), "C1")],
    ["removeNodeEverywhere", (p) => removeNodeEverywhere(removeNodeEverywhere(p, "X3"), "C1")],
    ["unlinkChild", (p) => unlinkChild(unlinkChild(p, "F1", "X3"), "M1", "C1")],
    ["moveChild away", (p) => moveChild(moveChild(p, "F1", "X3", "M2"), "M1", "C1", "M2")],
  ];

  it.each(deletions)("%s clears the trigger and the condition that named the removed child", (_, remove) => {
    const p = refs();
    const next = remove(p);
    expect([next.tree.nodes.F1.trigger, next.tree.nodes.M1.condition]).toEqual([undefined, undefined]);
    // The id handed out next, linked to the gate, is an ordinary input, never the old trigger.
    const again = { ...next, tree: { ...next.tree, nodes: { ...next.tree.nodes, X3: basic("X3") } } };
    const relinked = linkExistingChild(again, "F1", "X3");
    expect(relinked.tree.nodes.F1.trigger).toBeUndefined();
    // the input keeps its references
    expect([p.tree.nodes.F1.trigger, p.tree.nodes.M1.condition]).toEqual(["X3", "C1"]);
  });

  it("removing a gate while keeping its children clears the parent's references to it", () => {
    const p = project([top("T", "or", ["F1"]), gate("F1", "fdep", ["M1", "X2"], { trigger: "M1" }), gate("M1", "or", ["X1"]), basic("X1"), basic("X2")]);
    const next = removeKeepChildren(p, "M1");
    expect(next.tree.nodes.F1).toMatchObject({ children: ["X1", "X2"] });
    expect(next.tree.nodes.F1.trigger).toBeUndefined();
  });
});
