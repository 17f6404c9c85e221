import { chatTools, isMajorTool, proposeTools, toolSchemas, toolStepLabel } from "./toolSchemas";
import { executeTreeTool, isEditingTool } from "./treeTools";
import { fixtureProject } from "./testing";
import { project, top } from "../document/testing/projectBuilder";

const ORDER = [
  "add_child",
  "set_gate",
  "set_prob",
  "set_house_state",
  "rename",
  "set_id",
  "renumber",
  "move",
  "link_existing",
  "add_condition",
  "delete",
  "clear_tree",
  "compute",
  "ask_user",
  "propose_children",
  "get_node",
  "get_tree",
  "set_rate",
  "set_task_time",
  "set_dormancy",
  "reorder_children",
];

test("the schemas in order, every required parameter described; chat offers all but the proposal tool, proposals their four", () => {
  expect(toolSchemas.map((t) => t.function.name)).toEqual(ORDER);
  for (const { type, function: f } of toolSchemas) {
    expect(type).toBe("function");
    expect(f.description.length).toBeGreaterThan(4);
    expect(f.parameters.type).toBe("object");
    for (const name of f.parameters.required) expect(f.parameters.properties[name], `${f.name}.${name}`).toBeDefined();
    for (const p of Object.values(f.parameters.properties)) {
      expect(["string", "number", "boolean", "array"]).toContain(p.type);
      expect(p.description).not.toBe("");
      if (p.type === "array") expect(p.items).toBeDefined();
    }
  }
  expect(chatTools.map((t) => t.function.name)).toEqual(ORDER.filter((n) => n !== "propose_children"));
  expect(proposeTools.map((t) => t.function.name)).toEqual(["ask_user", "propose_children", "get_node", "get_tree"]);
  // The runner answers five tools itself; the tree editor runs every other one,
  // and refuses those five (an editing tool without a body would throw here).
  expect(ORDER.filter((n) => !isEditingTool(n))).toEqual(["compute", "ask_user", "propose_children", "get_node", "get_tree"]);
  for (const name of ORDER) {
    const result = executeTreeTool(fixtureProject(), { name, args: {} });
    expect(typeof result.ok, name).toBe("boolean");
    if (!isEditingTool(name)) expect(result.error, name).toBe("变更类工具不认识：" + name);
    else expect(result.error ?? "", name).not.toContain("变更类工具不认识");
  }
  const add = toolSchemas[0].function.parameters;
  expect(add.properties.kind.enum).toEqual(["basic", "undeveloped", "intermediate", "house"]);
  expect(add.properties.gate.enum).toEqual(["and", "or", "vote", "pand", "seq", "spare"]);
  expect(toolSchemas[1].function.parameters.properties.gate.enum).toEqual(["and", "or", "vote", "inhibit", "pand", "seq", "spare"]);
});

test("step labels", () => {
  const cases: [string, Record<string, unknown>, string][] = [
    ["add_child", { label: "漏电" }, "加子事件「漏电」"],
    ["add_condition", { id: "M1" }, "给 M1 加条件事件"],
    ["delete", { id: "X1" }, "删除 X1"],
    ["delete", {}, "删除 "],
    ["clear_tree", { top_label: "火灾" }, "清空并重建为「火灾」"],
    ["clear_tree", {}, "清空并重建为「新树」"],
    ["compute", {}, "计算与体检"],
    ["ask_user", { question: "哪种门？" }, "请你抉择：哪种门？"],
    ["propose_children", { target_id: "M2", children: [{}, {}, {}] }, "为 M2 提出 3 个候选原因"],
    ["propose_children", { id: "D1", target_id: "M2", children: "x" }, "为 D1 提出 0 个候选原因"],
    ["get_tree", {}, "查看当前完整事故树"],
    ["get_node", { id: "M4" }, "查询节点 M4"],
    ["set_id", { id: "X5", new_id: "X1" }, "改编号 X5 → X1"],
    ["renumber", {}, "整理全树编号"],
    ["set_prob", { id: "X1", prob: 0.1 }, "set_prob X1"],
    ["set_task_time", { t: 1 }, "set_task_time "],
  ];
  for (const [name, args, label] of cases) expect(toolStepLabel({ name, args })).toBe(label);
});

test("major tools: delete always, clear_tree unless the tree is empty", () => {
  expect(isMajorTool("delete", fixtureProject())).toBe(true);
  expect(isMajorTool("clear_tree", fixtureProject())).toBe(true);
  expect(isMajorTool("clear_tree", project([top("T", "or", [])]))).toBe(false);
  expect(isMajorTool("clear_tree", project([]))).toBe(false);
  expect(isMajorTool("rename", fixtureProject())).toBe(false);
});
