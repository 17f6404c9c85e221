// The editing tools of the assistant: each checks its arguments in order,
// edits the project through the tree operations and says what it did. A
// refusal is a result (never an exception) with the project unchanged.
import {
  addChildNode,
  addConditionEvent,
  applyIdRenames,
  changeNodeId,
  childrenOf,
  conditionChildOf,
  deleteSubtree,
  descendantIds,
  isGateNode,
  linkExistingChild,
  moveChild,
  nextFreeId,
  nodeOf,
  renumberIdMap,
  reorderChildren,
  replaceNode,
  setHouseNodeState,
  setNodeDormancy,
  setNodeGate,
  setNodeLabel,
  setNodeProb,
  setNodeProbMode,
  setNodeRate,
  nodesInOrder,
  setProjectTaskTime,
  type AddableKind,
  type GateSpec,
  type GateTypeName,
  type NodeKind,
  type Project,
  type TreeNode,
} from "../document/treeModel";
import { spareRoleOf } from "../document/treeClassify";
import { inputRefusal } from "../document/connectionRules";
import { idHolder, validateNodeId } from "../document/nodeIds";
import { shortNumber } from "./treeText";
import { gateTypeName } from "../document/nodeFacts";
import type { ToolInput, ToolResult } from "./toolTypes";

type Args = Record<string, unknown>;

/** A string argument; an empty string counts as missing. */
const str = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);
const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

function refuse(project: Project, message: string): ToolResult {
  return { ok: false, project, summary: message, error: message };
}

function done(project: Project, summary: string, extra: Partial<ToolResult> = {}): ToolResult {
  return { ok: true, project, summary, ...extra };
}

/** The first gate, in node-table order, whose children contain the node. */
function firstParentOf(project: Project, id: string): TreeNode | undefined {
  return nodesInOrder(project.tree).find((n) => isGateNode(n) && childrenOf(n).includes(id));
}

const isGate = (project: Project, id: string | undefined): boolean => isGateNode(nodeOf(project, id));

// ---- add_child ---------------------------------------------------------------

const ADDABLE_KINDS: readonly AddableKind[] = ["basic", "undeveloped", "intermediate", "house"];
const CHILD_GATES: readonly GateTypeName[] = ["and", "or", "vote", "pand", "seq", "spare"];

/** The leaf turned into an OR gate with a new M id in its place; every reference follows. */
function expandLeaf(project: Project, leaf: TreeNode): { project: Project; id: string } {
  const id = nextFreeId(project.tree.nodes, "M");
  const gate: TreeNode = { kind: "intermediate", id: leaf.id, label: leaf.label, gate: { type: "or" }, children: [] };
  return { project: applyIdRenames(replaceNode(project, gate), { [leaf.id]: id }), id };
}

function addChild(project: Project, a: Args): ToolResult {
  const parentId = str(a.parent);
  const label = str(a.label);
  const kind = str(a.kind);
  if (!parentId || !label || !kind) return refuse(project, "add_child 缺少 parent/label/kind");
  const parent = nodeOf(project, parentId);
  if (!parent) return refuse(project, "找不到节点 " + parentId);
  if ((kind === "intermediate" || kind === "house") && isGateNode(parent) && parent.gate?.type === "spare") {
    return refuse(project, "SPARE 门下只能加基本事件；主/备件不能是门（中间事件）或屋形事件");
  }
  if (!(ADDABLE_KINDS as readonly string[]).includes(kind)) {
    return refuse(project, "不支持的子事件类型「" + kind + "」（可用：basic / undeveloped / intermediate / house）");
  }
  let next = project;
  let gateId = parentId;
  let renamed: ToolResult["renamed"];
  if (!isGateNode(parent)) {
    if (firstParentOf(project, parentId)?.gate?.type === "spare") {
      return refuse(project, parentId + " 是备件门的主/备件，展开为门会使门挂在 SPARE 下；SPARE 的主/备件只能是基本事件");
    }
    if (parent.kind === "conditional") return refuse(project, parentId + " 是条件事件，不能加子事件");
    if (parent.kind === "house") return refuse(project, parentId + " 是屋形事件（边界开关），不能展开为门");
    const expanded = expandLeaf(project, parent);
    next = expanded.project;
    gateId = expanded.id;
    renamed = { from: parentId, to: gateId };
  }
  const refusal = inputRefusal(nodeOf(next, gateId), kind as AddableKind);
  if (refusal !== null) return refuse(project, gateId + "：" + refusal);
  const added = addChildNode(next, gateId, kind as AddableKind);
  const childId = Object.keys(added.tree.nodes).find((id) => !Object.prototype.hasOwnProperty.call(next.tree.nodes, id));
  if (!childId) return refuse(project, "新增失败");
  next = setNodeLabel(added, childId, label);
  const gate = str(a.gate);
  if (kind === "intermediate" && gate && (CHILD_GATES as readonly string[]).includes(gate)) {
    const spec: GateSpec = { type: gate as GateTypeName };
    const k = num(a.k);
    if (gate === "vote" && k !== undefined && k !== 0) spec.k = k;
    next = setNodeGate(next, childId, spec);
  }
  const prob = num(a.prob);
  if (kind !== "intermediate" && prob !== undefined) next = setNodeProb(next, childId, prob);
  if (kind === "house" && a.state === false) next = setHouseNodeState(next, childId, false);
  const summary = renamed
    ? "展开 " + parentId + "「" + parent.label + "」→ 中间事件 " + gateId + "，加子事件「" + label + "」→ " + childId
    : "加子事件「" + label + "」→ " + childId;
  return done(next, summary, renamed ? { id: childId, renamed } : { id: childId });
}

// ---- gates -------------------------------------------------------------------

const SETTABLE_GATES: readonly GateTypeName[] = ["and", "or", "vote", "inhibit", "pand", "seq", "spare"];

function setGate(project: Project, a: Args): ToolResult {
  const id = str(a.id);
  const type = str(a.gate);
  if (!id || !type) return refuse(project, "set_gate 缺少 id/gate");
  if (!(SETTABLE_GATES as readonly string[]).includes(type)) {
    return refuse(project, "不支持的门类型「" + type + "」（可用：与门/或门/表决门/禁门/优先与门/顺序门/备件门；功能相关门 FDEP 暂不支持用工具设置）");
  }
  const node = nodeOf(project, id);
  if (!isGateNode(node)) return refuse(project, id + " 不是门，不能设门类型");
  const kids = childrenOf(node);
  if (
    type === "spare" &&
    kids.some((c) => {
      const k = nodeOf(project, c)?.kind;
      return k === "top" || k === "intermediate" || k === "house";
    })
  ) {
    return refuse(project, "SPARE 门的主/备件只能是基本事件，请先移除/替换其下的中间事件（门）或屋形事件，再设为备件门");
  }
  const k = num(a.k);
  if (type === "vote" && !(k !== undefined && Number.isInteger(k) && k >= 1 && k <= kids.length)) {
    return refuse(project, "表决门 k 应为 1~" + kids.length + " 的整数");
  }
  if (type === "inhibit") {
    const condition = conditionChildOf(node);
    const inputs = kids.filter((c) => c !== condition).length;
    if (inputs > 1) return refuse(project, "禁门只能有 1 个逻辑输入，" + id + " 当前有 " + inputs + " 个，请先减到单输入再设禁门");
    const next = setNodeGate(project, id, { type: "inhibit" });
    if (condition !== undefined) {
      return done(next, id + " 设为禁门（条件事件 " + condition + "，可用 rename/set_prob 设它）");
    }
    const withCondition = addConditionEvent(next, id);
    const added = conditionChildOf(nodeOf(withCondition, id))!;
    return done(withCondition, id + " 设为禁门，自动加条件事件 → " + added + "（可用 rename/set_prob 给它命名、设概率）", {
      id: added,
    });
  }
  const spec: GateSpec = type === "vote" ? { type: "vote", k } : { type: type as GateTypeName };
  return done(setNodeGate(project, id, spec), id + " 设为" + gateTypeName(type));
}

// ---- values ------------------------------------------------------------------

function setProb(project: Project, a: Args): ToolResult {
  const id = str(a.id);
  const prob = num(a.prob);
  if (!id || prob === undefined) return refuse(project, "set_prob 缺少 id/prob");
  const node = nodeOf(project, id);
  if (!node || isGateNode(node)) return refuse(project, id + " 不是叶子事件，不能设概率");
  if (node.kind === "house") return refuse(project, id + " 是屋形事件（边界开关），没有概率槽；其状态由用户在属性面板切换");
  if (prob < 0 || prob > 1) return refuse(project, "概率应在 0~1 之间");
  // A rate-mode leaf would go on being computed from λ: it changes to the probability mode.
  if (node.probMode === "rate") {
    const next = setNodeProb(setNodeProbMode(project, id, "fixed"), id, prob);
    return done(next, id + " 概率设为 " + shortNumber(prob) + "（原为失效率模式，已切换为概率模式，不再使用 λ）");
  }
  return done(setNodeProb(project, id, prob), id + " 概率设为 " + shortNumber(prob));
}

function setHouseState(project: Project, a: Args): ToolResult {
  const id = str(a.id);
  if (!id || typeof a.state !== "boolean") return refuse(project, "set_house_state 缺少 id/state");
  const node = nodeOf(project, id);
  if (!node) return refuse(project, "找不到节点 " + id);
  if (node.kind !== "house") return refuse(project, id + " 不是屋形事件，只有屋形事件（边界开关）能设开关状态");
  return done(setHouseNodeState(project, id, a.state), id + " 开关设为" + (a.state ? "发生(1)" : "不发生(0)"));
}

function rename(project: Project, a: Args): ToolResult {
  const id = str(a.id);
  const label = str(a.label);
  if (!id || !label) return refuse(project, "rename 缺少 id/label");
  if (!nodeOf(project, id)) return refuse(project, "找不到节点 " + id);
  return done(setNodeLabel(project, id, label), id + " 改名为「" + label + "」");
}

function setRate(project: Project, a: Args): ToolResult {
  const id = str(a.id);
  const rate = num(a.rate);
  if (!id || rate === undefined) return refuse(project, "set_rate 缺少 id/rate");
  const node = nodeOf(project, id);
  if (!node || isGateNode(node) || node.kind === "house") return refuse(project, id + " 不是可设失效率的叶子事件");
  if (rate <= 0) return refuse(project, "失效率 λ 应为正数");
  const next = setNodeRate(setNodeProbMode(project, id, "rate"), id, rate);
  return done(next, id + " 设为失效率模式，λ=" + shortNumber(rate));
}

function setTaskTime(project: Project, a: Args): ToolResult {
  const t = num(a.t);
  if (t === undefined) return refuse(project, "set_task_time 缺少 t");
  if (t <= 0) return refuse(project, "任务时间 T 应为正数");
  return done(setProjectTaskTime(project, t), "任务时间 T=" + shortNumber(t));
}

function setDormancy(project: Project, a: Args): ToolResult {
  const id = str(a.id);
  const alpha = num(a.alpha);
  if (!id || alpha === undefined) return refuse(project, "set_dormancy 缺少 id/alpha");
  if (alpha < 0 || alpha > 1) return refuse(project, "休眠因子 α 应在 0~1 之间");
  if (spareRoleOf(project, id)?.role !== "standby") {
    return refuse(project, id + " 不是某备件门里的备件（休眠因子只对备件有效；备件门首位是主件）");
  }
  return done(setNodeDormancy(project, id, alpha), id + " 休眠因子 α=" + shortNumber(alpha));
}

// ---- ids ---------------------------------------------------------------------

const KIND_PREFIX: Readonly<Partial<Record<NodeKind, [string, string]>>> = {
  intermediate: ["M", "中间事件"],
  basic: ["X", "基本事件"],
  undeveloped: ["D", "未展开事件"],
  conditional: ["C", "条件事件"],
  house: ["H", "屋形事件"],
};

function setId(project: Project, a: Args): ToolResult {
  const id = str(a.id);
  const newId = str(a.new_id);
  if (!id || !newId) return refuse(project, "set_id 缺少 id/new_id");
  const node = nodeOf(project, id);
  if (!node) return refuse(project, "找不到节点 " + id);
  if (id === project.tree.topEventId || node.kind === "top") return refuse(project, "顶事件编号固定为 T，不可修改");
  const [prefix, kindName] = KIND_PREFIX[node.kind] ?? ["", node.kind];
  const match = /^([A-Za-z]+)[0-9]+$/.exec(newId);
  if (!match || match[1] !== prefix) {
    return refuse(project, kindName + "编号须以 " + prefix + " 开头 + 数字（如 " + prefix + "1）");
  }
  if (newId === id) return done(project, id + " 编号未变");
  const invalid = validateNodeId(project, id, newId);
  if (invalid !== null) {
    const holder = idHolder(project.tree.nodes, newId, id);
    const taken = holder !== null ? nodeOf(project, holder) : undefined;
    return refuse(project, taken ? "编号 " + holder + " 已被占用（当前是「" + taken.label + "」），请换一个空号" : invalid);
  }
  return done(changeNodeId(project, id, newId), "编号 " + id + " → " + newId, { renamed: { from: id, to: newId } });
}

function renumber(project: Project): ToolResult {
  const map = renumberIdMap(project);
  const pairs = Object.entries(map);
  if (pairs.length === 0) return done(project, "编号已连续，无需整理");
  return done(
    applyIdRenames(project, map),
    "已整理编号：" + pairs.map(([from, to]) => from + "→" + to).join("、") + "（共 " + pairs.length + " 个）；后续请以新号为准，可 get_tree 复核",
  );
}

// ---- structure -----------------------------------------------------------------

function move(project: Project, a: Args): ToolResult {
  const id = str(a.id);
  const target = str(a.new_parent);
  if (!id || !target) return refuse(project, "move 缺少 id/new_parent");
  if (!nodeOf(project, id)) return refuse(project, "找不到节点 " + id);
  if (!isGate(project, target)) return refuse(project, target + " 不是门");
  if (descendantIds(project, id).has(target)) return refuse(project, "会形成环：" + target + " 在 " + id + " 的子树里");
  const refusal = inputRefusal(nodeOf(project, target), nodeOf(project, id)!.kind);
  if (refusal !== null) return refuse(project, target + "：" + refusal);
  const from = firstParentOf(project, id);
  const next = from ? moveChild(project, from.id, id, target) : linkExistingChild(project, target, id);
  if (next === project) return refuse(project, "移动无效（可能已是该门的子或成环）");
  return done(next, "将 " + id + " 移到 " + target + " 下");
}

function linkExisting(project: Project, a: Args): ToolResult {
  const id = str(a.id);
  const target = str(a.new_parent);
  if (!id || !target) return refuse(project, "link_existing 缺少 id/new_parent");
  if (!nodeOf(project, id)) return refuse(project, "找不到节点 " + id);
  if (!isGate(project, target)) return refuse(project, target + " 不是门");
  if (childrenOf(nodeOf(project, target)).includes(id)) return refuse(project, id + " 已经是 " + target + " 的直接子节点，无需再挂");
  if (descendantIds(project, id).has(target)) {
    return refuse(project, "会形成环：" + target + " 在 " + id + " 的子树里，不能把 " + id + " 挂到它下面");
  }
  const refusal = inputRefusal(nodeOf(project, target), nodeOf(project, id)!.kind);
  if (refusal !== null) return refuse(project, target + "：" + refusal);
  const next = linkExistingChild(project, target, id);
  if (next === project) return refuse(project, "无法把 " + id + " 挂到 " + target + " 下");
  return done(next, id + " 作为共享节点挂到 " + target + " 下");
}

function addCondition(project: Project, a: Args): ToolResult {
  const id = str(a.id);
  if (!id) return refuse(project, "add_condition 缺少 id");
  const gate = nodeOf(project, id);
  if (!isGateNode(gate)) return refuse(project, id + " 不是门，不能加条件事件");
  if (conditionChildOf(gate) !== undefined) return refuse(project, id + " 已有条件事件");
  const next = addConditionEvent(project, id);
  const added = conditionChildOf(nodeOf(next, id));
  if (next === project || added === undefined) return refuse(project, "加条件事件失败");
  return done(next, "给 " + id + " 加条件事件 → " + added, { id: added });
}

function deleteNode(project: Project, a: Args): ToolResult {
  const id = str(a.id);
  if (!id) return refuse(project, "delete 缺少 id");
  if (id === project.tree.topEventId) return refuse(project, "不能删除顶事件");
  const node = nodeOf(project, id);
  if (!node) return refuse(project, "找不到节点 " + id);
  return done(deleteSubtree(project, id), "删除 " + id + "「" + node.label + "」及其子树");
}

function clearTree(project: Project, a: Args): ToolResult {
  const label = (typeof a.top_label === "string" ? a.top_label.trim() : "") || "顶事件";
  // Floating roots and transfer cuts go too: their ids may be handed out again.
  const next: Project = {
    ...project,
    tree: { topEventId: "T", nodes: { T: { kind: "top", id: "T", label, gate: { type: "or" }, children: [] } } },
    layout: {},
  };
  delete next.floatingRoots;
  delete next.breaks;
  return done(next, "清空事故树，重置为空顶事件「" + label + "」", { id: "T" });
}

function reorder(project: Project, a: Args): ToolResult {
  const id = str(a.id);
  const order = a.order;
  if (!id || !Array.isArray(order) || !order.every((o) => typeof o === "string")) {
    return refuse(project, "reorder_children 缺少 id/order（order 为编号字符串数组）");
  }
  const gate = nodeOf(project, id);
  if (!isGateNode(gate)) return refuse(project, id + " 不是门");
  const current = childrenOf(gate);
  const same = order.length === current.length && order.every((c, i) => c === current[i]);
  const next = same ? project : reorderChildren(project, id, order as string[]);
  if (!same && next === project) {
    return refuse(project, "order 必须是 " + id + " 现有全部子（" + current.join("、") + "）的一个排列");
  }
  return done(next, id + " 子顺序整为 " + (order as string[]).join(" → "));
}

// ---- dispatch ------------------------------------------------------------------

const EDITING_TOOLS: Readonly<Record<string, (project: Project, args: Args) => ToolResult>> = {
  add_child: addChild,
  set_gate: setGate,
  set_prob: setProb,
  set_house_state: setHouseState,
  rename,
  set_id: setId,
  renumber,
  move,
  link_existing: linkExisting,
  add_condition: addCondition,
  delete: deleteNode,
  clear_tree: clearTree,
  set_rate: setRate,
  set_task_time: setTaskTime,
  set_dormancy: setDormancy,
  reorder_children: reorder,
};

export function isEditingTool(name: string): boolean {
  return Object.prototype.hasOwnProperty.call(EDITING_TOOLS, name);
}

/** Runs one editing tool on the project without touching any store. */
export function executeTreeTool(project: Project, call: ToolInput): ToolResult {
  if (!isEditingTool(call.name)) return refuse(project, "变更类工具不认识：" + call.name);
  const args = call.args && typeof call.args === "object" ? call.args : {};
  return EDITING_TOOLS[call.name](project, args);
}
