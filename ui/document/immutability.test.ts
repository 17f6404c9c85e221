// Every operation must leave its input untouched: run them on a deeply
// frozen project (a write to it throws in strict-mode modules).
import { describe, expect, it } from "vitest";
import * as model from "./treeModel";
import * as bulk from "./bulkLeafEdits";
import * as templates from "./projectTemplates";
import type { Project } from "./treeModel";
import { basic, gate, leaf, project, top } from "./testing/projectBuilder";

function deepFreeze<T>(value: T): T {
  if (value && typeof value === "object") {
    for (const v of Object.values(value)) deepFreeze(v);
    Object.freeze(value);
  }
  return value;
}

const frozen = (): Project =>
  deepFreeze(
    project(
      [
        top("T", { type: "vote", k: 3 }, ["M1", "M2", "X1"]),
        gate("M1", "or", ["X1", "X2", "C1"], { condition: "C1" }),
        gate("M2", "fdep", ["X2", "X3"], { trigger: "X2" }),
        basic("X1", { prob: 0.1 }),
        basic("X2", { probMode: "rate", rate: 0.01 }),
        basic("X3"),
        leaf("conditional", "C1"),
        leaf("undeveloped", "D1"),
        leaf("house", "H1"),
      ],
      { layout: { "T/M1": { x: 1, y: 1 } }, breaks: { M1: { x: 0, y: 0, n: 1 } }, floatingRoots: { D1: { x: 0, y: 0 } } },
    ),
  );

const ops: [string, (p: Project) => Project][] = [
  ["addChildNode", (p) => model.addChildNode(p, "M1", "basic")],
  ["addGateChildNode", (p) => model.addGateChildNode(p, "M1", { type: "inhibit" })],
  ["addSiblingNode", (p) => model.addSiblingNode(p, "T", "M1", "house")],
  ["addConditionEvent", (p) => model.addConditionEvent(p, "M2")],
  ["applyIdRenames", (p) => model.applyIdRenames(p, { X3: "X7", M1: "M5" })],
  ["changeNodeId", (p) => model.changeNodeId(p, "M1", "M9")],
  ["swapNodeIds", (p) => model.swapNodeIds(p, "X1", "X2")],
  ["changeLeafKind", (p) => model.changeLeafKind(p, "X3", "undeveloped")],
  ["setNodeLabel", (p) => model.setNodeLabel(p, "X1", "a")],
  ["setNodeProb", (p) => model.setNodeProb(p, "X1", 0.2, "s")],
  ["setNodeProbMode", (p) => model.setNodeProbMode(p, "X2", "fixed")],
  ["setAllLeafProbMode", (p) => model.setAllLeafProbMode(p, "rate")],
  ["setNodeRate", (p) => model.setNodeRate(p, "X2", null)],
  ["setNodeDormancy", (p) => model.setNodeDormancy(p, "X2", 0.5)],
  ["setNodeBoxWidth", (p) => model.setNodeBoxWidth(p, "M1", 200)],
  ["setNodeCircleRadius", (p) => model.setNodeCircleRadius(p, "X1", 30)],
  ["setHouseNodeState", (p) => model.setHouseNodeState(p, "H1", false)],
  ["setNodeGate", (p) => model.setNodeGate(p, "M2", { type: "and" })],
  ["setGateTrigger", (p) => model.setGateTrigger(p, "M2", "X3")],
  ["setProjectTaskTime", (p) => model.setProjectTaskTime(p, 3)],
  ["clampVoteK", (p) => model.clampVoteK(model.deleteNodes(p, ["X1"]))],
  ["linkExistingChild", (p) => model.linkExistingChild(p, "M2", "X1")],
  ["reorderChildStep", (p) => model.reorderChildStep(p, "M1", "X2", "up")],
  ["reorderChildren", (p) => model.reorderChildren(p, "M1", ["C1", "X2", "X1"])],
  ["moveChild", (p) => model.moveChild(p, "M1", "C1", "M2")],
  ["unlinkChild", (p) => model.unlinkChild(p, "M2", "X2")],
  ["removeNodeEverywhere", (p) => model.removeNodeEverywhere(p, "X1")],
  ["deleteSubtree", (p) => model.deleteSubtree(p, "M1")],
  ["deleteNodes", (p) => model.deleteNodes(p, ["M2", "D1"])],
  ["removeKeepChildren", (p) => model.removeKeepChildren(p, "M1")],
  ["removeConditionEvent", (p) => model.removeConditionEvent(p, "M1")],
  ["linkAsTrigger", (p) => model.linkAsTrigger(p, "M2", "X1")],
  ["setLeafKindOfMany", (p) => bulk.setLeafKindOfMany(p, ["X1", "X3"], "undeveloped")],
  ["setProbOfMany", (p) => bulk.setProbOfMany(p, ["X1", "X2"], 0.3)],
  ["setProbModeOfMany", (p) => bulk.setProbModeOfMany(p, ["X1", "X2"], "rate")],
  ["acceptCandidates", (p) => templates.acceptCandidates(p, "D1", [{ id: "a", label: "甲" }], "and", "新")],
  ["addGhostCandidates", (p) => templates.addGhostCandidates(p, "M1", [{ id: "a", label: "甲" }], "and")],
];

describe("operations never modify their input", () => {
  it.each(ops)("%s", (_, op) => {
    const p = frozen();
    const before = JSON.stringify(p);
    const next = op(p);
    expect(next).not.toBe(p);
    expect(JSON.stringify(p)).toBe(before);
  });
});
