import { describe, expect, it } from "vitest";
import { changeNodeId, ghostId, isGhostId, nextFreeId, renumberIdMap, stripGhostId, validateNodeId } from "./treeModel";
import { basic, gate, leaf, project, top } from "./testing/projectBuilder";

const keys = (...ids: string[]) => Object.fromEntries(ids.map((id) => [id, basic(id)]));

describe("nextFreeId", () => {
  it.each([
    [["X1", "X2", "X5", "XA", "X0"], "X", "X3"],
    [[], "X", "X1"],
    [["M1", "MX1"], "M", "M2"],
    [["MX1"], "M", "M1"],
    [["X01"], "X", "X2"],
    [["X1", "X3"], "X", "X2"],
    [["X2a", "X1"], "X", "X3"],
    [["T", "M1"], "X", "X1"],
  ])("%j with %s gives %s", (ids, prefix, expected) => {
    expect(nextFreeId(keys(...ids), prefix)).toBe(expected);
  });
});

describe("validateNodeId", () => {
  const p = project([top("T", "or", ["X1", "X2"]), basic("X1"), basic("X2")]);
  it.each([
    ["X1", "X1", null],
    ["T", "T", null],
    ["X1", "", "编号不能为空"],
    ["X1", "X0", "编号数字须 ≥ 1"],
    ["X1", "X00", "编号数字须 ≥ 1"],
    ["X1", "x7", null],
    ["X1", "Pump12", null],
    ["X1", "X-1", "编号须为字母前缀 + 数字（如 X1）"],
    ["X1", "1X", "编号须为字母前缀 + 数字（如 X1）"],
    ["X1", "X", "编号须为字母前缀 + 数字（如 X1）"],
    ["X1", "X１", "编号须为字母前缀 + 数字（如 X1）"],
    ["X1", "X2", "编号 X2 已被占用"],
    ["X1", "M9", null],
  ])("%s → %j gives %j", (current, next, expected) => {
    expect(validateNodeId(p, current, next)).toBe(expected);
  });
});

describe("ids that differ only in leading zeros are one id", () => {
  const p = project([top("T", "or", ["X7", "M01", "X2"]), basic("X7"), gate("M01", "or", []), basic("X2")]);
  it.each([
    ["X2", "X007", "编号 X7 已被占用"],
    ["X2", "X07", "编号 X7 已被占用"],
    ["X7", "M1", "编号 M01 已被占用"],
    ["X2", "M001", "编号 M01 已被占用"],
    ["X2", "X70", null],
    ["X2", "Y7", null],
    ["X7", "X007", null],
  ])("%s → %s", (current, next, expected) => {
    expect(validateNodeId(p, current, next)).toBe(expected);
    expect(changeNodeId(p, current, next) === p).toBe(expected !== null);
  });

  it("is never handed out twice", () => {
    expect(nextFreeId({ ...p.tree.nodes, X001: basic("X001") }, "X")).toBe("X3");
    // the floating M01 keeps its id; the renumbered gate does not take M1 next to it
    const floating = project([top("T", "or", ["M5"]), gate("M5", "or", []), gate("M01", "or", [])], { floatingRoots: { M01: { x: 0, y: 0 } } });
    expect(renumberIdMap(floating)).toEqual({ M5: "M2" });
  });
});

describe("renumberIdMap", () => {
  it("numbers breadth first and leaves ids that already fit out of the map", () => {
    const p = project([top("T", "or", ["M7", "X9"]), gate("M7", "and", ["X9", "X2"]), basic("X9"), basic("X2")]);
    expect(renumberIdMap(p)).toEqual({ M7: "M1", X9: "X1" });
  });

  it("numbers every kind by its own prefix", () => {
    const p = project([
      top("T", "or", ["M5", "D4", "H9", "M6"]),
      gate("M5", "or", ["X3", "C7"], { condition: "C7" }),
      leaf("undeveloped", "D4"),
      leaf("house", "H9"),
      gate("M6", "and", ["X3"]),
      basic("X3"),
      leaf("conditional", "C7"),
    ]);
    expect(renumberIdMap(p)).toEqual({ M5: "M1", D4: "D1", H9: "H1", M6: "M2", X3: "X1", C7: "C1" });
  });

  it("never hands out an id that an unvisited node or the top keeps", () => {
    const p = project([top("M1", "or", ["M4", "X7"]), gate("M4", "or", ["X8"]), basic("X7"), basic("X8"), gate("F1", "fdep", ["X1", "X7"]), basic("X1")], {
      floatingRoots: { F1: { x: 0, y: 0 } },
    });
    const map = renumberIdMap(p);
    expect(map).toEqual({ M4: "M2", X7: "X2", X8: "X3" });
    const targets = Object.values(map);
    expect(new Set(targets).size).toBe(targets.length);
    for (const t of targets) expect(["M1", "F1", "X1"]).not.toContain(t);
  });

  it("gives an empty map when the top does not exist", () => {
    expect(renumberIdMap(project([basic("X5")], { tree: { topEventId: "", nodes: { X5: basic("X5") } } }))).toEqual({});
  });
});

describe("ghost ids", () => {
  it("wraps and unwraps candidate ids", () => {
    expect(ghostId("D3")).toBe("__ghost:D3");
    expect(isGhostId("__ghost:D3")).toBe(true);
    expect(isGhostId("D3")).toBe(false);
    expect(stripGhostId(ghostId("D3"))).toBe("D3");
  });
});
