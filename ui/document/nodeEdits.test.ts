import { describe, expect, it } from "vitest";
import {
  addChildNode,
  addConditionEvent,
  addGateChildNode,
  addSiblingNode,
  setAllLeafProbMode,
  setGateTrigger,
  setHouseNodeState,
  setNodeBoxWidth,
  setNodeCircleRadius,
  setNodeDormancy,
  setNodeGate,
  setNodeLabel,
  setNodeProb,
  setNodeProbMode,
  setNodeRate,
  setProjectMcTrials,
  setProjectSolveMethod,
  setProjectTaskTime,
  type Project,
} from "./treeModel";
import { basic, gate, leaf, project, top } from "./testing/projectBuilder";

const base = (): Project =>
  project([
    top("T", "or", ["M1", "X1", "X3"]),
    gate("M1", "fdep", ["X1", "H1"], { trigger: "X1" }),
    basic("X1", { prob: 0.1 }),
    basic("X3"),
    leaf("house", "H1"),
  ]);

describe("adding nodes", () => {
  it("appends a new basic event with the first free number to the parent's children", () => {
    const p = base();
    const next = addChildNode(p, "T", "basic");
    expect(next.tree.nodes.T.children).toEqual(["M1", "X1", "X3", "X2"]);
    expect(next.tree.nodes.X2).toEqual({ kind: "basic", id: "X2", label: "新事件" });
    expect(Object.keys(next.tree.nodes).at(-1)).toBe("X2");
    expect(p.tree.nodes.T.children).toEqual(["M1", "X1", "X3"]);
  });

  it.each([
    ["intermediate", "M2", { kind: "intermediate", id: "M2", label: "新事件", gate: { type: "or" }, children: [] }],
    ["undeveloped", "D1", { kind: "undeveloped", id: "D1", label: "新事件" }],
    ["house", "H2", { kind: "house", id: "H2", label: "屋形事件", state: true }],
  ] as const)("makes a new %s node %s", (kind, id, node) => {
    const next = addChildNode(base(), "M1", kind);
    expect(next.tree.nodes[id]).toEqual(node);
    expect(Object.keys(next.tree.nodes[id])).toEqual(Object.keys(node));
  });

  it.each([
    ["a leaf parent", (p: Project) => addChildNode(p, "X1", "basic")],
    ["a missing parent", (p: Project) => addChildNode(p, "Q9", "basic")],
    ["a kind it does not make", (p: Project) => addChildNode(p, "T", "conditional" as never)],
    ["a gate child under a leaf", (p: Project) => addGateChildNode(p, "X3", { type: "and" })],
    ["a sibling of a node the parent does not list", (p: Project) => addSiblingNode(p, "M1", "X3", "basic")],
    ["a sibling under a leaf", (p: Project) => addSiblingNode(p, "X1", "X3", "basic")],
    ["a condition on a leaf", (p: Project) => addConditionEvent(p, "X1")],
  ])("refuses %s", (_, op) => {
    const p = base();
    expect(op(p)).toBe(p);
  });

  it("refuses a second condition", () => {
    const once = addConditionEvent(base(), "T");
    expect(once.tree.nodes.T.condition).toBe("C1");
    expect(addConditionEvent(once, "T")).toBe(once);
  });

  it("gives an inhibit gate child a condition event as its only child", () => {
    const p = project([top("T", "or", ["C1"]), leaf("conditional", "C1")], {});
    const next = addGateChildNode(p, "T", { type: "inhibit" });
    expect(next.tree.nodes.T.children).toEqual(["C1", "M1"]);
    expect(next.tree.nodes.M1).toMatchObject({ gate: { type: "inhibit" }, children: ["C2"], condition: "C2" });
    expect(next.tree.nodes.C2).toEqual({ kind: "conditional", id: "C2", label: "条件事件" });
  });

  it("inserts a sibling right after the node, an inhibit one with its condition", () => {
    const next = addSiblingNode(base(), "T", "M1", "intermediate", { type: "inhibit" });
    expect(next.tree.nodes.T.children).toEqual(["M1", "M2", "X1", "X3"]);
    expect(next.tree.nodes.M2).toMatchObject({ gate: { type: "inhibit" }, children: ["C1"], condition: "C1" });
    const leafSibling = addSiblingNode(base(), "T", "X1", "undeveloped");
    expect(leafSibling.tree.nodes.T.children).toEqual(["M1", "X1", "D1", "X3"]);
  });

  it("allows a condition on a gate whose stale condition is not among its children", () => {
    const p = project([top("T", "or", ["X1"], { condition: "C9" }), basic("X1")]);
    const next = addConditionEvent(p, "T");
    expect(next.tree.nodes.T).toMatchObject({ children: ["X1", "C1"], condition: "C1" });
  });
});

describe("setters", () => {
  type Case = [string, (p: Project) => Project, ((p: Project) => void) | "unchanged"];
  const cases: Case[] = [
    ["label of any node", (p) => setNodeLabel(p, "T", "顶"), (p) => expect(p.tree.nodes.T.label).toBe("顶")],
    ["label of a missing node", (p) => setNodeLabel(p, "Q", "x"), "unchanged"],
    ["prob with a source", (p) => setNodeProb(p, "X3", 0.2, "手册"), (p) => expect(p.tree.nodes.X3).toMatchObject({ prob: 0.2, probSource: "手册" })],
    [
      "prob keeps the source",
      (p) => setNodeProb(setNodeProb(p, "X3", 0.2, "手册"), "X3", 0.3),
      (p) => expect(p.tree.nodes.X3).toMatchObject({ prob: 0.3, probSource: "手册" }),
    ],
    ["prob null clears it", (p) => setNodeProb(p, "X1", null), (p) => expect(p.tree.nodes.X1.prob).toBeNull()],
    ["prob 1.5", (p) => setNodeProb(p, "X1", 1.5), "unchanged"],
    ["prob NaN", (p) => setNodeProb(p, "X1", Number.NaN), "unchanged"],
    ["prob -0.1", (p) => setNodeProb(p, "X1", -0.1), "unchanged"],
    ["prob of a gate", (p) => setNodeProb(p, "M1", 0.5), "unchanged"],
    ["prob of a house", (p) => setNodeProb(p, "H1", 0.5), "unchanged"],
    ["mode rate keeps prob", (p) => setNodeProbMode(p, "X1", "rate"), (p) => expect(p.tree.nodes.X1).toEqual({ ...base().tree.nodes.X1, probMode: "rate" })],
    [
      "q → λ → q keeps both values",
      (p) => setNodeProbMode(setNodeRate(setNodeProbMode(p, "X1", "rate"), "X1", 0.01), "X1", "fixed"),
      (p) => expect(p.tree.nodes.X1).toEqual({ ...base().tree.nodes.X1, rate: 0.01, probMode: "fixed" }),
    ],
    ["mode fixed on an absent mode", (p) => setNodeProbMode(p, "X1", "fixed"), "unchanged"],
    ["rate", (p) => setNodeRate(p, "X3", 2e-5), (p) => expect(p.tree.nodes.X3.rate).toBe(2e-5)],
    ["negative rate", (p) => setNodeRate(p, "X3", -1), "unchanged"],
    ["infinite rate", (p) => setNodeRate(p, "X3", Infinity), "unchanged"],
    ["dormancy", (p) => setNodeDormancy(p, "X3", 0.5), (p) => expect(p.tree.nodes.X3.dormancy).toBe(0.5)],
    ["dormancy of a gate", (p) => setNodeDormancy(p, "T", 0.5), "unchanged"],
    ["box width of a gate", (p) => setNodeBoxWidth(p, "M1", 180), (p) => expect(p.tree.nodes.M1.width).toBe(180)],
    ["box width removed", (p) => setNodeBoxWidth(setNodeBoxWidth(p, "M1", 180), "M1"), (p) => expect("width" in p.tree.nodes.M1).toBe(false)],
    ["box width of a basic event", (p) => setNodeBoxWidth(p, "X1", 180), "unchanged"],
    ["box width 0", (p) => setNodeBoxWidth(p, "M1", 0), "unchanged"],
    ["radius of a house", (p) => setNodeCircleRadius(p, "H1", 30), (p) => expect(p.tree.nodes.H1.radius).toBe(30)],
    ["radius of a gate", (p) => setNodeCircleRadius(p, "T", 30), "unchanged"],
    ["radius NaN", (p) => setNodeCircleRadius(p, "X1", Number.NaN), "unchanged"],
    ["house state", (p) => setHouseNodeState(p, "H1", false), (p) => expect(p.tree.nodes.H1.state).toBe(false)],
    ["equal house state", (p) => setHouseNodeState(p, "H1", true), "unchanged"],
    ["state of a leaf", (p) => setHouseNodeState(p, "X1", false), "unchanged"],
    [
      "gate type off fdep drops the trigger",
      (p) => setNodeGate(p, "M1", { type: "and" }),
      (p) => expect(p.tree.nodes.M1).toEqual({ kind: "intermediate", id: "M1", label: "M1", gate: { type: "and" }, children: ["X1", "H1"] }),
    ],
    ["gate type fdep keeps the trigger", (p) => setNodeGate(p, "M1", { type: "fdep" }), (p) => expect(p.tree.nodes.M1.trigger).toBe("X1")],
    ["gate of a leaf", (p) => setNodeGate(p, "X1", { type: "and" }), "unchanged"],
    ["unknown gate type", (p) => setNodeGate(p, "M1", { type: "xor" as never }), "unchanged"],
    ["trigger", (p) => setGateTrigger(p, "M1", "H1"), (p) => expect(p.tree.nodes.M1.trigger).toBe("H1")],
    ["same trigger", (p) => setGateTrigger(p, "M1", "X1"), "unchanged"],
    ["trigger not a child", (p) => setGateTrigger(p, "M1", "X3"), "unchanged"],
    ["task time", (p) => setProjectTaskTime(p, 8760), (p) => expect(p.taskTime).toBe(8760)],
    ["task time NaN", (p) => setProjectTaskTime(p, Number.NaN), "unchanged"],
    ["mc trials rounded down", (p) => setProjectMcTrials(p, 2000.5), (p) => expect(p.mcTrials).toBe(2000)],
    ["mc trials 0", (p) => setProjectMcTrials(p, 0), "unchanged"],
    ["solve method", (p) => setProjectSolveMethod(p, "exact"), (p) => expect(p.solveMethod).toBe("exact")],
    ["unknown solve method", (p) => setProjectSolveMethod(p, "fast" as never), "unchanged"],
  ];
  it.each(cases)("%s", (_, op, check) => {
    const p = base();
    const next = op(p);
    if (check === "unchanged") expect(next).toBe(p);
    else {
      expect(next).not.toBe(p);
      check(next);
    }
  });

  it("returns the very input when an equal project value is set again", () => {
    const t = setProjectTaskTime(base(), 10);
    expect(setProjectTaskTime(t, 10)).toBe(t);
    const m = setProjectMcTrials(t, 500);
    expect(setProjectMcTrials(m, 500.7)).toBe(m);
    const s = setProjectSolveMethod(m, "monte_carlo");
    expect(setProjectSolveMethod(s, "monte_carlo")).toBe(s);
    expect(setProjectTaskTime(base(), undefined)).toEqual(base());
  });

  it("keeps new project members at the end and never touches the input", () => {
    const p = base();
    const frozen = JSON.stringify(p);
    const next = setProjectSolveMethod(setProjectTaskTime(p, 5), "exact");
    expect(Object.keys(next)).toEqual(["schemaVersion", "meta", "tree", "layout", "taskTime", "solveMethod"]);
    expect(JSON.stringify(p)).toBe(frozen);
    expect(next.tree).toBe(p.tree);
  });

  it("switches every differing leaf's mode, or none", () => {
    const p = base();
    const all = setAllLeafProbMode(p, "rate");
    expect(all.tree.nodes.X1.probMode).toBe("rate");
    expect(all.tree.nodes.X3.probMode).toBe("rate");
    expect("probMode" in all.tree.nodes.H1).toBe(false);
    expect(setAllLeafProbMode(all, "rate")).toBe(all);
    expect(setAllLeafProbMode(p, "fixed")).toBe(p);
  });
});
