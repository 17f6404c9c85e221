import { describe, expect, it } from "vitest";
import {
  acceptCandidates,
  addGhostCandidates,
  allocateCandidateIds,
  attachCandidates,
  defaultProject,
  emptyProject,
  instantiateTemplate,
  proposalGateType,
  templateList,
  withoutLabels,
} from "./projectTemplates";
import { basic, gate, leaf, project, top } from "./testing/projectBuilder";

const TIME = "2026-12-16T05:00:00.000Z";

describe("new projects", () => {
  it("makes the empty and the default project", () => {
    expect(emptyProject("甲", TIME)).toEqual({
      schemaVersion: 1,
      meta: { name: "甲", createdAt: TIME, updatedAt: TIME },
      tree: { topEventId: "", nodes: {} },
      layout: {},
    });
    const d = defaultProject("未命名", TIME);
    expect(Object.keys(d)).toEqual(["schemaVersion", "meta", "tree", "layout"]);
    expect(d.tree).toEqual({ topEventId: "T", nodes: { T: { kind: "top", id: "T", label: "顶事件", gate: { type: "or" }, children: [] } } });
    expect(emptyProject("乙").meta.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });

  it("lists the four templates in order", () => {
    expect(templateList()).toEqual([
      { id: "fire", name: "火灾爆炸", category: "储罐 / 可燃气体" },
      { id: "shock", name: "触电伤害", category: "临时用电 / 检修" },
      { id: "poison", name: "中毒窒息", category: "有限空间作业" },
      { id: "mechanical", name: "机械伤害", category: "传动 / 冲压设备" },
    ]);
  });

  it("instantiates the fire template", () => {
    const p = instantiateTemplate("fire", TIME);
    expect(p.meta.name).toBe("火灾爆炸");
    expect(Object.keys(p.tree.nodes)).toEqual(["T", "M1", "M2", "X1", "X2", "X3", "X4"]);
    expect(p.tree.nodes.T).toEqual({ kind: "top", id: "T", label: "火灾爆炸事故", gate: { type: "and" }, children: ["M1", "M2"] });
    expect(p.tree.nodes.M2).toEqual({ kind: "intermediate", id: "M2", label: "点火源出现", gate: { type: "or" }, children: ["X3", "X4"] });
    expect(p.tree.nodes.X4).toEqual({ kind: "basic", id: "X4", label: "电气/静电火花" });
    expect(JSON.stringify(p)).not.toContain("prob");
  });

  it.each([
    ["shock", "人员触电", "or", "and", "and", ["带电体裸露", "人体触及", "设备外壳漏电", "保护接地失效"]],
    ["poison", "中毒窒息事故", "and", "or", "and", ["有毒气体积聚", "氧含量不足", "未检测通风", "未佩戴防护"]],
    ["mechanical", "机械伤害", "or", "and", "or", ["防护装置缺失", "人体进入危险区", "误操作启动", "控制系统失灵"]],
  ])("instantiates %s", (id, topLabel, t, m1, m2, leaves) => {
    const p = instantiateTemplate(id, TIME);
    const n = p.tree.nodes;
    expect([n.T.label, n.T.gate?.type, n.M1.gate?.type, n.M2.gate?.type]).toEqual([topLabel, t, m1, m2]);
    expect(["X1", "X2", "X3", "X4"].map((x) => n[x].label)).toEqual(leaves);
    expect(n.M1.children).toEqual(["X1", "X2"]);
  });

  it("refuses an unknown template", () => {
    expect(() => instantiateTemplate("flood")).toThrow("未知模板：flood");
    expect(() => instantiateTemplate("toString")).toThrow("未知模板：toString");
  });

  it("makes each template fresh, so editing one never touches another", () => {
    const a = instantiateTemplate("fire", TIME);
    a.tree.nodes.T.children!.push("X9");
    expect(instantiateTemplate("fire", TIME).tree.nodes.T.children).toEqual(["M1", "M2"]);
  });
});

describe("proposal candidates", () => {
  it.each([
    ["or", 2, "and", "or"],
    ["or", 0, "and", "and"],
    ["and", 0, "or", "or"],
    ["or", 0, "vote", "or"],
    ["pand", 0, undefined, "pand"],
  ] as const)("proposalGateType(%s, %s, %s) = %s", (current, count, requested, expected) => {
    expect(proposalGateType(current, count, requested)).toBe(expected);
  });

  it("develops an undeveloped event into the next M gate over new D events", () => {
    const p = project([top("T", "or", ["D1"]), leaf("undeveloped", "D1", { prob: 0.1, probMode: "fixed", radius: 20, probSource: "x" })], {
      layout: { "T/D1": { x: 1, y: 1 } },
    });
    const next = acceptCandidates(
      p,
      "D1",
      [
        { id: "tmp1", label: "甲" },
        { id: "tmp2", label: "乙" },
      ],
      "and",
      "  ",
    );
    expect(next.tree.nodes.T.children).toEqual(["M1"]);
    expect(next.tree.nodes.M1).toEqual({ kind: "intermediate", id: "M1", label: "D1", gate: { type: "and" }, children: ["D2", "D3"] });
    expect(next.tree.nodes.D2).toEqual({ kind: "undeveloped", id: "D2", label: "甲" });
    expect(next.tree.nodes.D3).toEqual({ kind: "undeveloped", id: "D3", label: "乙" });
    expect(Object.keys(next.tree.nodes)).toEqual(["T", "M1", "D2", "D3"]);
    expect(next.layout).toEqual({ "T/M1": { x: 1, y: 1 } });
  });

  it("keeps the type of a gate that has children, and OR for a requested vote", () => {
    const p = project([top("T", "and", ["X1"]), basic("X1"), gate("M1", "or", [])]);
    const under = acceptCandidates(p, "T", [{ id: "a", label: "甲" }], "or", "新名");
    expect(under.tree.nodes.T).toMatchObject({ gate: { type: "and" }, children: ["X1", "D1"], label: "新名" });
    const empty = acceptCandidates(p, "M1", [{ id: "a", label: "甲" }], "vote", null);
    expect(empty.tree.nodes.M1).toMatchObject({ gate: { type: "or" }, children: ["D1"] });
  });

  it("keeps a gate's other spec members", () => {
    const p = project([top("T", { type: "vote", k: 2 }, ["X1", "X2"]), basic("X1"), basic("X2")]);
    expect(acceptCandidates(p, "T", [{ id: "a", label: "甲" }], "and").tree.nodes.T.gate).toEqual({ type: "vote", k: 2 });
  });

  it.each([
    ["a basic event", "X1", [{ id: "a", label: "甲" }]],
    ["a missing node", "Q", [{ id: "a", label: "甲" }]],
    ["no candidates", "T", []],
  ])("leaves the project unchanged under %s", (_, target, candidates) => {
    const p = project([top("T", "or", ["X1"]), basic("X1")]);
    expect(acceptCandidates(p, target, candidates, "and", "名")).toBe(p);
    expect(attachCandidates(p, target, candidates, "and")).toBe(p);
  });

  it("keeps a developed event's id when it does not follow the D convention", () => {
    const p = project([top("T", "or", ["Cause"]), leaf("undeveloped", "Cause")]);
    const next = acceptCandidates(p, "Cause", [{ id: "a", label: "甲" }], "or");
    expect(next.tree.nodes.Cause).toMatchObject({ kind: "intermediate", children: ["D1"] });
  });

  it("draws ghosts under ghost ids and allocates ids one after the other", () => {
    const p = project([top("T", "or", ["D2"]), leaf("undeveloped", "D2")]);
    const ghosts = addGhostCandidates(p, "T", [{ id: "D7", label: "甲" }], "or");
    expect(ghosts.tree.nodes.T.children).toEqual(["D2", "__ghost:D7"]);
    expect(ghosts.tree.nodes["__ghost:D7"]).toEqual({ kind: "undeveloped", id: "__ghost:D7", label: "甲" });
    expect(allocateCandidateIds(p, ["a", "b", "c"])).toEqual([
      { id: "D1", label: "a" },
      { id: "D3", label: "b" },
      { id: "D4", label: "c" },
    ]);
  });

  it("drops candidates whose label is already taken, blanks aside", () => {
    const candidates = [
      { id: "1", label: " 泵故障 " },
      { id: "2", label: "阀门" },
    ];
    expect(withoutLabels(candidates, ["泵故障  "])).toEqual([{ id: "2", label: "阀门" }]);
  });
});
