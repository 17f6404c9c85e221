import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import { eventListRows, sortEventRows } from "./eventList";

const sample = project([
  top("T", "or", ["M1", "X1", "H1"]),
  gate("M1", "and", ["X1", "X2", "X10"]),
  basic("X1", { prob: 0.2, label: "泵" }),
  basic("X2", { probMode: "rate", rate: 0.001, label: "阀" }),
  basic("X10", { prob: 0.05, label: "电" }),
  leaf("undeveloped", "D1", { prob: null, label: "安" }),
  leaf("house", "H1", { state: false, label: "开关" }),
]);

describe("event rows", () => {
  const rows = eventListRows(sample);
  const row = (id: string) => rows.find((r) => r.id === id)!;

  test("one row per node in the nodes' order, with kind names", () => {
    expect(rows.map((r) => [r.id, r.kindLabel])).toEqual([
      ["T", "顶事件"],
      ["M1", "中间事件"],
      ["X1", "基本事件"],
      ["X2", "基本事件"],
      ["X10", "基本事件"],
      ["D1", "未展开事件"],
      ["H1", "屋形事件"],
    ]);
  });

  test("references: a leaf under two gates is shared; the top has none", () => {
    expect([row("X1").refs, row("X1").shared, row("T").refs, row("M1").refs, row("D1").refs]).toEqual([2, true, 0, 1, 0]);
  });

  test("house, gate and leaf fields", () => {
    expect(row("H1")).toEqual({
      id: "H1",
      label: "开关",
      kind: "house",
      kindLabel: "屋形事件",
      isLeaf: false,
      probMode: "fixed",
      refs: 1,
      missingProb: false,
      shared: false,
      houseState: false,
    });
    expect(["prob" in row("M1"), row("M1").probMode, row("M1").missingProb]).toEqual([false, "fixed", false]);
    expect([row("X2").probMode, row("X2").missingProb, row("D1").missingProb, row("X1").missingProb]).toEqual([
      "rate",
      false,
      true,
      false,
    ]);
  });

  test("a leaf in rate mode without a rate is missing its value, whatever its probability", () => {
    const p = project([top("T", "or", ["X1"]), basic("X1", { probMode: "rate", prob: 0.3 })]);
    expect(eventListRows(p)[1].missingProb).toBe(true);
  });
});

describe("sorting event rows", () => {
  const rows = eventListRows(sample);
  const ids = (key: string, dir: string) => sortEventRows(rows, key, dir).map((r) => r.id);

  test.each([
    ["id", "asc", ["D1", "H1", "M1", "T", "X1", "X2", "X10"]],
    ["id", "desc", ["X10", "X2", "X1", "T", "M1", "H1", "D1"]],
    ["prob", "asc", ["X10", "X1", "D1", "H1", "M1", "T", "X2"]],
    ["prob", "desc", ["X1", "X10", "D1", "H1", "M1", "T", "X2"]],
    ["kind", "asc", ["T", "M1", "X1", "X2", "X10", "D1", "H1"]],
    ["kind", "desc", ["H1", "D1", "X1", "X2", "X10", "M1", "T"]],
    ["refs", "desc", ["X1", "H1", "M1", "X2", "X10", "D1", "T"]],
  ])("by %s %s", (key, dir, expected) => {
    expect(ids(key, dir)).toEqual(expected);
  });

  test("labels sort by Chinese collation (pinyin), ties by id in both directions", () => {
    const p = project([top("T", "or", ["A2", "A1"], { label: "顶" }), basic("A2", { label: "阀" }), basic("A1", { label: "阀" })]);
    expect(sortEventRows(eventListRows(p), "label", "asc").map((r) => r.id)).toEqual(["T", "A1", "A2"]);
    expect(sortEventRows(eventListRows(p), "label", "desc").map((r) => r.id)).toEqual(["A1", "A2", "T"]);
  });
});
