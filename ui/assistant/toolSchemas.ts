// The tools offered to the model (their schemas, in the order the model sees
// them), the labels of their steps, and which of them need confirmation.
import type { Project } from "../document/treeModel";
import { childrenOf, nodeOf } from "../document/treeModel";
import type { ToolInput } from "./toolTypes";

interface PropertySchema {
  type: "string" | "number" | "boolean" | "array";
  description: string;
  enum?: string[];
  items?: unknown;
}

export interface ToolSchema {
  type: "function";
  function: {
    name: string;
    description: string;
    parameters: { type: "object"; properties: Record<string, PropertySchema>; required: string[] };
  };
}

const str = (description: string, values?: string[]): PropertySchema =>
  values ? { type: "string", description, enum: values } : { type: "string", description };
const num = (description: string): PropertySchema => ({ type: "number", description });
const bool = (description: string): PropertySchema => ({ type: "boolean", description });

function tool(name: string, description: string, properties: Record<string, PropertySchema> = {}, required: string[] = []): ToolSchema {
  return { type: "function", function: { name, description, parameters: { type: "object", properties, required } } };
}

export const toolSchemas: readonly ToolSchema[] = [
  tool(
    "add_child",
    "在某个门下新增一个子事件，返回其新编号。kind=intermediate 时可给 gate 定义它的门类型。",
    {
      parent: str("父门的节点编号，如 T 或 M2"),
      label: str("事件名称（不要带编号前缀）"),
      kind: str("子事件类型：basic 基本事件、undeveloped 未展开事件、intermediate 中间事件（门）、house 屋形事件", [
        "basic",
        "undeveloped",
        "intermediate",
        "house",
      ]),
      gate: str("仅 kind=intermediate 时：门类型", ["and", "or", "vote", "pand", "seq", "spare"]),
      k: num("仅 gate=vote 时的表决数"),
      prob: num("仅叶子事件的发生概率 0~1"),
      state: bool("仅屋形事件：true=发生（默认），false=不发生"),
    },
    ["parent", "label", "kind"],
  ),
  tool(
    "set_gate",
    "设置某个门的类型。设为禁门（inhibit）时会自动挂一个条件事件，禁门只允许 1 个逻辑输入。",
    {
      id: str("门的编号"),
      gate: str("门类型", ["and", "or", "vote", "inhibit", "pand", "seq", "spare"]),
      k: num("vote 的表决数"),
    },
    ["id", "gate"],
  ),
  tool("set_prob", "设置某个叶子事件的发生概率（0~1）。", { id: str("叶子事件编号"), prob: num("概率 0~1") }, ["id", "prob"]),
  tool(
    "set_house_state",
    "设置屋形事件的开关状态：true=发生(1)，false=不发生(0)。只对屋形事件有效。",
    { id: str("屋形事件节点编号（前缀 H）"), state: bool("true=发生(1)，false=不发生(0)") },
    ["id", "state"],
  ),
  tool("rename", "重命名某个节点。", { id: str("节点编号"), label: str("新名称") }, ["id", "label"]),
  tool(
    "set_id",
    "修改节点编号（不是名称）。前缀须与类型一致（中间事件 M、基本事件 X、未展开事件 D、条件事件 C、屋形事件 H），字母加数字，且不能重复；顶事件固定为 T；编号已被占用时报错。",
    { id: str("当前编号，如 X5"), new_id: str("新编号，如 X1") },
    ["id", "new_id"],
  ),
  tool("renumber", "把整棵树按自上而下、从左到右重新编号，各前缀从 1 起，顶事件不变。编号会变，之后请用新编号。"),
  tool("move", "把某个节点从当前父门移挂到另一个门下。", { id: str("要移动的节点编号"), new_parent: str("目标门编号") }, ["id", "new_parent"]),
  tool(
    "link_existing",
    "把一个已存在的节点再挂到另一个门下，作为共享节点（共因事件）。同一事件出现在多个分支时用它，不要用 add_child 重复新建。",
    { id: str("已存在节点编号"), new_parent: str("要挂到的门编号") },
    ["id", "new_parent"],
  ),
  tool("add_condition", "给任意门加一个条件事件（画在门侧的六边形），返回其编号；每个门只能有一个条件事件。", { id: str("要加条件的门编号") }, ["id"]),
  tool("delete", "删除某个节点及其整棵子树（重操作，需用户确认）。", { id: str("要删除的节点编号") }, ["id"]),
  tool(
    "clear_tree",
    "清空整棵事故树，重置为一个空的顶事件（重操作，需用户确认），然后再用 add_child 自上而下搭建。",
    { top_label: str("新顶事件的名称，如「寝室火灾」") },
    ["top_label"],
  ),
  tool("compute", "对当前事故树做定量与结构分析（最小割集、最小径集、顶事件概率等），并返回问题清单。"),
  tool(
    "ask_user",
    "在需要用户拍板的决策点让用户点选，而不是在正文里提问。返回用户选中的文本（多选时用「、」连接）。文本里的引号只用中文引号「」，不要用英文双引号。",
    {
      question: str("要用户抉择的问题"),
      options: { type: "array", description: "2~4 个选项，每个一句话", items: { type: "string" } },
      multi_select: bool("是否多选（默认 false）"),
    },
    ["question", "options"],
  ),
  tool(
    "propose_children",
    "为指定节点提出一层直接原因作为候选，以半透明形式显示在画布上由用户逐条采纳，不改动事故树。",
    {
      target_id: str("要补子节点的节点编号"),
      children: {
        type: "array",
        description: "3~5 条候选；超出的会被丢弃。每条含 label（事件名称）与 rationale（一句理由）",
        items: {
          type: "object",
          properties: { label: { type: "string", description: "事件名称" }, rationale: { type: "string", description: "一句理由" } },
          required: ["label"],
        },
      },
      gate: str("仅当目标还没有子节点时：它的门类型，只能是 and 或 or", ["and", "or"]),
      rename: str("可选：目标节点的新名称"),
    },
    ["target_id", "children"],
  ),
  tool("get_node", "只读：查询某个节点的事实信息，含它的父节点与直接子节点。", { id: str("要查询的节点编号，如 M4 / X3 / T") }, ["id"]),
  tool("get_tree", "只读：返回当前完整事故树文本。系统提示里的快照只是本回合开始时的基线，以此为准。"),
  tool(
    "set_rate",
    "把基本事件或未展开事件切换为失效率模式并设定 λ（单位时间内，与任务时间 T 同一时间基准）。",
    { id: str("叶子事件编号"), rate: num("失效率 λ（>0）") },
    ["id", "rate"],
  ),
  tool("set_task_time", "设置项目的任务时间 T。", { t: num("任务时间 T（>0）") }, ["t"]),
  tool("set_dormancy", "设置备件门中某个备件的休眠因子 α：0 冷备，1 热备，介于其间为温备。", { id: str("备件叶子编号"), alpha: num("休眠因子 α，0~1") }, [
    "id",
    "alpha",
  ]),
  tool(
    "reorder_children",
    "调整某个门的子节点顺序：PAND/SEQ 为失效顺序，SPARE 首位为主件。",
    {
      id: str("门的编号"),
      order: { type: "array", description: "该门全部子节点编号的一个排列", items: { type: "string" } },
    },
    ["id", "order"],
  ),
];

const byName = (names: readonly string[]) => toolSchemas.filter((t) => names.includes(t.function.name));

/** Every tool but `propose_children`. */
export const chatTools: readonly ToolSchema[] = toolSchemas.filter((t) => t.function.name !== "propose_children");
export const proposeTools: readonly ToolSchema[] = byName(["ask_user", "propose_children", "get_node", "get_tree"]);
export const proposeRetryTools: readonly ToolSchema[] = byName(["propose_children"]);

export const toolNameOf = (schema: ToolSchema): string => schema.function.name;

const text = (value: unknown): string => (typeof value === "string" ? value : value === undefined || value === null ? "" : String(value));

/** The label of a step and of a confirmation. */
export function toolStepLabel(call: ToolInput): string {
  const a = call.args;
  switch (call.name) {
    case "add_child":
      return "加子事件「" + text(a.label) + "」";
    case "add_condition":
      return "给 " + text(a.id) + " 加条件事件";
    case "delete":
      return "删除 " + text(a.id);
    case "clear_tree":
      return "清空并重建为「" + (text(a.top_label) || "新树") + "」";
    case "compute":
      return "计算与体检";
    case "ask_user":
      return "请你抉择：" + text(a.question);
    case "propose_children":
      return "为 " + (text(a.id) || text(a.target_id)) + " 提出 " + (Array.isArray(a.children) ? a.children.length : 0) + " 个候选原因";
    case "get_tree":
      return "查看当前完整事故树";
    case "get_node":
      return "查询节点 " + text(a.id);
    case "set_id":
      return "改编号 " + text(a.id) + " → " + text(a.new_id);
    case "renumber":
      return "整理全树编号";
    default:
      return call.name + " " + text(a.id);
  }
}

export const MAJOR_TOOLS: ReadonlySet<string> = new Set(["delete", "clear_tree"]);

/** A tree without a top node, or whose top has no children. */
export function isEmptyTree(project: Project): boolean {
  return childrenOf(nodeOf(project, project.tree.topEventId)).length === 0;
}

/** Whether a call of this tool needs the user's confirmation on this project. */
export function isMajorTool(name: string, project: Project): boolean {
  if (name === "delete") return true;
  if (name === "clear_tree") return !isEmptyTree(project);
  return false;
}
