import { describe, expect, it } from "vitest";
import { applyIdRenames, changeLeafKind, changeNodeId, leafKindIdChange, rePrefixId, renumberIdMap, swapNodeIds, type Project } from "./treeModel";
import { leafKindIdMap, leafSelection, setLeafKindOfMany, setProbModeOfMany, setProbOfMany } from "./bulkLeafEdits";
import { basic, gate, leaf, project, top } from "./testing/projectBuilder";

const sample = (): Project =>
  project(
    [
      top("T", "or", ["M1", "X7"]),
      gate("M1", "fdep", ["X7", "X2", "C1"], { trigger: "X7", condition: "C1" }),
      basic("X7"),
      basic("X2"),
      leaf("conditional", "C1"),
      leaf("undeveloped", "D1"),
      leaf("undeveloped", "D2"),
    ],
    {
      layout: { T: { x: 0, y: 0 }, "T/M1": { x: 1, y: 1 }, "T/M1/X7": { x: 2, y: 2 }, "T/M1::out": { x: 3, y: 3 } },
      breaks: { M1: { x: 5, y: 5, n: 1 } },
      floatingRoots: { D1: { x: 9, y: 9 }, D2: { x: 8, y: 8 } },
    },
  );

describe("applyIdRenames", () => {
  it("is the input for an empty or identity map", () => {
    const p = sample();
    expect(applyIdRenames(p, {})).toBe(p);
    expect(applyIdRenames(p, { X7: "X7" })).toBe(p);
  });

  it("follows the node into every reference and keeps the node order", () => {
    const next = applyIdRenames(sample(), { M1: "M9", X7: "X1", C1: "C4", T: "TOP", D1: "D5" });
    expect(Object.keys(next.tree.nodes)).toEqual(["TOP", "M9", "X1", "X2", "C4", "D5", "D2"]);
    expect(next.tree.topEventId).toBe("TOP");
    expect(next.tree.nodes.TOP.children).toEqual(["M9", "X1"]);
    expect(next.tree.nodes.M9).toMatchObject({ id: "M9", children: ["X1", "X2", "C4"], trigger: "X1", condition: "C4" });
    expect(next.layout).toEqual({ TOP: { x: 0, y: 0 }, "TOP/M9": { x: 1, y: 1 }, "TOP/M9/X1": { x: 2, y: 2 }, "TOP/M9::out": { x: 3, y: 3 } });
    expect(next.breaks).toEqual({ M9: { x: 5, y: 5, n: 1 } });
    expect(next.floatingRoots).toEqual({ D5: { x: 9, y: 9 }, D2: { x: 8, y: 8 } });
  });

  it("shares untouched nodes and keeps untouched maps", () => {
    const p = sample();
    const next = applyIdRenames(p, { X2: "X3" });
    expect(next.tree.nodes.D1).toBe(p.tree.nodes.D1);
    expect(next.breaks).toBe(p.breaks);
    expect(next.layout).toBe(p.layout);
  });

  it("applies a renumbering map without merging nodes", () => {
    const p = project([top("T", "or", ["M4", "X9"]), gate("M4", "or", ["X8"]), basic("X9"), basic("X8"), gate("M1", "fdep", ["X1"]), basic("X1")], {
      floatingRoots: { M1: { x: 0, y: 0 } },
    });
    const next = applyIdRenames(p, renumberIdMap(p));
    expect(Object.keys(next.tree.nodes)).toEqual(["T", "M2", "X2", "X3", "M1", "X1"]);
    expect(next.tree.nodes.T.children).toEqual(["M2", "X2"]);
  });
});

describe("changeNodeId and swapNodeIds", () => {
  it.each([
    ["the same id", "X2", "X2"],
    ["a missing node", "Q1", "X9"],
    ["a taken id", "X2", "X7"],
  ])("refuses %s", (_, from, to) => {
    const p = sample();
    expect(changeNodeId(p, from, to)).toBe(p);
  });

  it("renames and swaps", () => {
    const p = sample();
    expect(changeNodeId(p, "X2", "X3").tree.nodes.M1.children).toEqual(["X7", "X3", "C1"]);
    const swapped = swapNodeIds(p, "X7", "X2");
    expect(swapped.tree.nodes.M1).toMatchObject({ children: ["X2", "X7", "C1"], trigger: "X2" });
    expect(swapped.tree.nodes.T.children).toEqual(["M1", "X2"]);
    expect(swapNodeIds(p, "X7", "X7")).toBe(p);
    expect(swapNodeIds(p, "X7", "Q")).toBe(p);
  });
});

describe("leaf kind switches", () => {
  it("re-prefixes a conventional id to the next free number everywhere", () => {
    const next = changeLeafKind(sample(), "X7", "undeveloped");
    expect(next.tree.nodes.D3).toMatchObject({ kind: "undeveloped", id: "D3" });
    expect(next.tree.nodes.T.children).toEqual(["M1", "D3"]);
    expect(next.tree.nodes.M1.trigger).toBe("D3");
    expect(next.layout["T/M1/D3"]).toEqual({ x: 2, y: 2 });
  });

  it("keeps an id that does not follow the convention", () => {
    const p = project([top("T", "or", ["Pump1"]), basic("Pump1")]);
    const next = changeLeafKind(p, "Pump1", "undeveloped");
    expect(next.tree.nodes.Pump1.kind).toBe("undeveloped");
    expect(leafKindIdChange(p, "Pump1", "undeveloped")).toBeNull();
  });

  it.each([
    ["a missing node", "Q", "undeveloped"],
    ["a conditional node", "C1", "basic"],
    ["the same kind", "X2", "basic"],
  ] as const)("refuses %s", (_, id, kind) => {
    const p = sample();
    expect(changeLeafKind(p, id, kind)).toBe(p);
    expect(leafKindIdChange(p, id, kind)).toBeNull();
  });

  it("re-prefixes only exact prefix-and-digits ids", () => {
    const p = sample();
    expect(rePrefixId(p, "X7", "basic", "undeveloped")).toBe("D3");
    expect(rePrefixId(p, "X7a", "basic", "undeveloped")).toBeNull();
    expect(rePrefixId(p, "D1", "undeveloped", "intermediate")).toBe("M2");
    expect(rePrefixId(p, "D1", "undeveloped", "top")).toBeNull();
  });
});

describe("bulk leaf edits", () => {
  it("selects distinct ids by role", () => {
    expect(leafSelection(sample(), ["X2", "M1", "C1", "X2", "D1", "Q"])).toEqual({ leafKind: ["X2", "D1"], prob: ["X2", "C1", "D1"] });
  });

  it("hands out distinct new ids one after the other", () => {
    const p = project([top("T", "or", ["X1", "X2", "D1"]), basic("X1"), basic("X2"), leaf("undeveloped", "D1")]);
    expect(leafKindIdMap(p, ["X1", "X2", "D1"], "undeveloped")).toEqual({ X1: "D2", X2: "D3" });
    const next = setLeafKindOfMany(p, ["X1", "X2"], "undeveloped");
    expect(Object.keys(next.tree.nodes)).toEqual(["T", "D2", "D3", "D1"]);
    expect(next.tree.nodes.D2.kind).toBe("undeveloped");
    expect(next.tree.nodes.T.children).toEqual(["D2", "D3", "D1"]);
    expect(setLeafKindOfMany(p, ["D1", "T"], "undeveloped")).toBe(p);
  });

  it("sets the value as rate or probability by each node's mode", () => {
    const p = project([top("T", "or", ["X1", "X2"]), basic("X1", { probMode: "rate" }), basic("X2")]);
    const next = setProbOfMany(p, ["X1", "X2", "T"], 0.01);
    expect(next.tree.nodes.X1).toMatchObject({ rate: 0.01 });
    expect(next.tree.nodes.X1.prob).toBeUndefined();
    expect(next.tree.nodes.X2).toMatchObject({ prob: 0.01 });
    expect(setProbOfMany(p, ["T"], 0.1)).toBe(p);
    const big = setProbOfMany(p, ["X1", "X2"], 5);
    expect(big.tree.nodes.X1.rate).toBe(5);
    expect(big.tree.nodes.X2.prob).toBeUndefined();
    expect(setProbOfMany(p, ["X2"], 5)).toBe(p);
  });

  it("switches the mode of the differing leaves only", () => {
    const p = project([top("T", "or", ["X1", "X2"]), basic("X1", { probMode: "rate" }), basic("X2", { prob: 0.2 })]);
    const next = setProbModeOfMany(p, ["X1", "X2"], "rate");
    expect(next.tree.nodes.X1).toBe(p.tree.nodes.X1);
    expect(next.tree.nodes.X2).toEqual({ kind: "basic", id: "X2", label: "X2", prob: 0.2, probMode: "rate" });
    expect(setProbModeOfMany(p, ["X1"], "rate")).toBe(p);
  });
});
