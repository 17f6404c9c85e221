import { describe, expect, it } from "vitest";
import { memberOrderAt } from "./jsonMemberOrder";
import { buildAnalysisRequest } from "./analysisRequest";
import { loadNotesOf, parseProjectText } from "./projectLoader";
import { serializeProject } from "./projectFile";
import { spareRoleOf } from "./treeClassify";
import { addChildNode, applyIdRenames, deleteSubtree, nodeIdsInOrder, pruneUnreachable, removeKeepChildren, type Project } from "./treeModel";

// A file whose ids a plain object would reorder: "9" stands before "1" and
// both before the top in the text; the gates "9" and "1" are both SPARE
// gates sharing the unit "7", and "5" is a gate under both.
const FILE_ORDER = ["9", "1", "T", "5", "7", "3", "2"];
const nodesOfFile: Record<string, object> = {
  "9": { id: "9", kind: "intermediate", label: "九", gate: { type: "spare" }, children: ["3", "7", "5"] },
  "1": { id: "1", kind: "intermediate", label: "一", gate: { type: "spare" }, children: ["7", "5"] },
  T: { id: "T", kind: "top", label: "顶", gate: { type: "and" }, children: ["9", "1"] },
  "5": { id: "5", kind: "intermediate", label: "五", gate: { type: "or" }, children: ["2"] },
  "7": { id: "7", kind: "basic", label: "七", prob: 0.1 },
  "3": { id: "3", kind: "basic", label: "三", prob: 0.2 },
  "2": { id: "2", kind: "basic", label: "二", prob: 0.3 },
};

function fileText(order: readonly string[] = FILE_ORDER): string {
  const nodes = order.map((id) => JSON.stringify(id) + ": " + JSON.stringify(nodesOfFile[id])).join(", ");
  return `{"schemaVersion": 1, "meta": {"name": "序"}, "tree": {"topEventId": "T", "nodes": {${nodes}}}, "layout": {}}`;
}

const loaded = (): Project => parseProjectText(fileText());
const requestOrder = (p: Project) => {
  const r = buildAnalysisRequest(p);
  return [...r.gates.map((g) => g.id), ...r.events.map((e) => e.id)];
};

describe("node order of integer-like ids", () => {
  it("keeps the file's order through loading, the request, saving and reloading", () => {
    const p = loaded();
    expect(nodeIdsInOrder(p.tree)).toEqual(FILE_ORDER);
    expect(requestOrder(p)).toEqual(["9", "1", "T", "5", "7", "3", "2"]);
    const saved = serializeProject(p, null);
    expect(memberOrderAt(saved, ["tree", "nodes"])).toEqual(FILE_ORDER);
    expect(JSON.parse(saved).tree).not.toHaveProperty("order");
    const again = parseProjectText(saved);
    expect(nodeIdsInOrder(again.tree)).toEqual(FILE_ORDER);
    expect(again.tree.nodes).toEqual(p.tree.nodes);
  });

  it("answers order questions by the file's order", () => {
    const p = loaded();
    // "7" is the primary of "1" but a standby of "9", which comes first.
    expect(spareRoleOf(p, "7")).toEqual({ role: "standby", index: 1 });
    // "5" sits under "9" and "1"; its children move to the first parent, "9".
    const kept = removeKeepChildren(p, "5");
    expect(kept.tree.nodes["9"].children).toEqual(["3", "7", "2"]);
    expect(kept.tree.nodes["1"].children).toEqual(["7"]);
    expect(nodeIdsInOrder(kept.tree)).toEqual(["9", "1", "T", "7", "3", "2"]);
  });

  it("keeps places through renames, puts new nodes last and drops deleted ones", () => {
    const cases: { name: string; edit: (p: Project) => Project; order: string[] }[] = [
      { name: "rename keeps the place", edit: (p) => applyIdRenames(p, { "9": "M9", "2": "X2" }), order: ["M9", "1", "T", "5", "7", "3", "X2"] },
      { name: "swap", edit: (p) => applyIdRenames(p, { "9": "1", "1": "9" }), order: ["1", "9", "T", "5", "7", "3", "2"] },
      { name: "new node last", edit: (p) => addChildNode(p, "5", "basic"), order: [...FILE_ORDER, "X1"] },
      { name: "delete", edit: (p) => deleteSubtree(p, "9"), order: ["1", "T", "5", "7", "2"] },
      { name: "prune keeps the rest in order", edit: (p) => pruneUnreachable(p), order: FILE_ORDER },
    ];
    for (const c of cases) {
      const p = c.edit(loaded());
      expect(nodeIdsInOrder(p.tree), c.name).toEqual(c.order);
      const reloaded = parseProjectText(serializeProject(p, null));
      expect(nodeIdsInOrder(reloaded.tree), c.name).toEqual(c.order);
    }
  });

  it("adds no order to a project whose keys already stand in the file's order", () => {
    const p = parseProjectText(fileText(["1", "2", "3", "5", "7", "9", "T"]));
    expect(p.tree).not.toHaveProperty("order");
  });
});

describe("memberOrderAt", () => {
  it.each([
    { name: "plain", text: `{"a": {"b": {"9": 1, "1": 2}}}`, path: ["a", "b"], order: ["9", "1"] },
    { name: "root", text: `{"9": 1, "x": [1, {"2": 0}], "1": 2}`, path: [], order: ["9", "x", "1"] },
    { name: "escaped names and strings", text: `{"a\\"b": "}{", "b": {"\\u0039": "x\\\\", "1": "\\""}}`, path: ["b"], order: ["9", "1"] },
    { name: "a same-named member deeper down is not the path", text: `{"x": {"b": {"3": 0}}, "b": {"2": 0, "1": 0}}`, path: ["b"], order: ["2", "1"] },
    { name: "repeated names: first place, last object", text: `{"b": {"5": 0}, "b": {"2": 0, "1": 0, "2": 3}}`, path: ["b"], order: ["2", "1"] },
    { name: "numbers, literals, arrays", text: `{"b": {"8": -1.5e3, "4": true, "6": null, "0": [[], {}]}}`, path: ["b"], order: ["8", "4", "6", "0"] },
    { name: "missing path", text: `{"b": [{"1": 0}]}`, path: ["b"], order: null },
    { name: "deep nesting", text: `{"b": {"1": ${"[".repeat(20000)}${"]".repeat(20000)}, "0": 0}}`, path: ["b"], order: ["1", "0"] },
  ])("$name", ({ text, path, order }) => {
    JSON.parse(text);
    expect(memberOrderAt(text, path)).toEqual(order);
  });
});

describe("a gate that lists a child twice", () => {
  it("is merged at load, first places kept, with a note", () => {
    const text = JSON.stringify({
      schemaVersion: 1,
      meta: { name: "重" },
      tree: {
        topEventId: "T",
        nodes: {
          T: { id: "T", kind: "top", label: "顶", gate: { type: "vote", k: 2 }, children: ["X1", "X2", "X1", "X2", "X3"] },
          X1: { id: "X1", kind: "basic", label: "一" },
          X2: { id: "X2", kind: "basic", label: "二" },
          X3: { id: "X3", kind: "basic", label: "三" },
        },
      },
      layout: {},
    });
    const p = parseProjectText(text);
    expect(p.tree.nodes.T.children).toEqual(["X1", "X2", "X3"]);
    expect(buildAnalysisRequest(p).gates[0].inputs).toEqual(["X1", "X2", "X3"]);
    expect(loadNotesOf(p)).toEqual(["已合并门中重复列出的子节点：T（X1、X2）"]);
    expect(loadNotesOf(loaded())).toEqual([]);
  });
});
