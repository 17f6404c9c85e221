// The strict loader that turns parsed JSON into a trusted project. It trusts
// nothing: a file it accepts never hands an ill-typed member to the views.
import {
  FORBIDDEN_KEYS,
  LAYOUT_MODES,
  NODE_KINDS,
  NODE_SIZES,
  SOLVE_METHODS,
  hasOwn,
  orderIfNeeded,
  type BreakPosition,
  type LayoutMode,
  type NodeKind,
  type NodeMap,
  type NodeSize,
  type Position,
  type Project,
  type ProjectMeta,
  type ReportInfo,
  type SolveMethod,
  type TreeNode,
} from "./projectModel";
import { memberOrderAt } from "./jsonMemberOrder";
import { MAX_ID_LENGTH, ProjectLimitError, inspectParsed, preview, repairLoneSurrogates, withoutLoneSurrogates } from "./projectTextChecks";

export const MAX_NODES = 20000;

type Json = Record<string, unknown>;

/** Objects, arrays included (an array counts as an object without members). */
function isObjectLike(v: unknown): v is object {
  return v !== null && typeof v === "object";
}

function isPlainObject(v: unknown): v is Json {
  return isObjectLike(v) && !Array.isArray(v);
}

function membersOf(v: object): [string, unknown][] {
  return Array.isArray(v) ? [] : Object.entries(v);
}

function isFiniteNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function fail(message: string): never {
  throw new Error(message);
}

const GATE_KINDS: ReadonlySet<string> = new Set(["top", "intermediate"]);
const LEAF_KINDS: ReadonlySet<string> = new Set(["basic", "undeveloped", "conditional"]);

function loadNode(key: string, value: unknown): TreeNode {
  if (FORBIDDEN_KEYS.has(key)) fail("非法节点 id：" + key);
  if (key.length > MAX_ID_LENGTH && Array.from(key).length > MAX_ID_LENGTH) {
    throw new ProjectLimitError("节点 id 过长（超过 " + MAX_ID_LENGTH + " 个字符）：" + preview(key));
  }
  if (!isPlainObject(value)) fail("节点 " + key + " 形状非法");
  if (value.id !== key) fail("节点 " + key + " 的 id 字段不一致");
  if (typeof value.kind !== "string" || !NODE_KINDS.includes(value.kind as NodeKind)) fail("节点 " + key + " 种类非法");
  if (typeof value.label !== "string") fail("节点 " + key + " 缺少名称");
  const node: Json = { ...value };
  const kind = value.kind as NodeKind;

  if (GATE_KINDS.has(kind)) {
    const gate = value.gate;
    if (!isPlainObject(gate) || typeof gate.type !== "string") fail("门 " + key + " 缺少 gate");
    const children = value.children;
    if (!Array.isArray(children) || !children.every((c) => typeof c === "string")) fail("门 " + key + " 的 children 非法");
    const spec: Json = { ...gate };
    if ("k" in spec && !isFiniteNumber(spec.k)) delete spec.k;
    node.gate = spec;
    node.children = [...children];
    for (const ref of ["condition", "trigger"]) if (ref in node && typeof node[ref] !== "string") delete node[ref];
  }

  if (kind === "house" && typeof value.state !== "boolean") fail("屋形事件 " + key + " 缺少开关状态");

  if (LEAF_KINDS.has(kind)) {
    const prob = value.prob;
    if (prob !== undefined && prob !== null && !(isFiniteNumber(prob) && prob >= 0 && prob <= 1)) {
      fail("事件 " + key + " 概率非法（须为 0~1 的有限数）");
    }
    if ("probMode" in node && node.probMode !== "fixed" && node.probMode !== "rate") delete node.probMode;
    if ("rate" in node && !isFiniteNumber(node.rate)) delete node.rate;
    if ("dormancy" in node && !isFiniteNumber(node.dormancy)) delete node.dormancy;
    if ("probSource" in node && typeof node.probSource !== "string") delete node.probSource;
  }

  for (const size of ["width", "radius"]) {
    const v = value[size];
    if (v !== undefined && v !== null && !(isFiniteNumber(v) && v > 0)) fail("节点 " + key + " " + size + " 非法");
  }
  return node as unknown as TreeNode;
}

function gateChildren(node: TreeNode): string[] {
  return node.kind === "top" || node.kind === "intermediate" ? (node.children ?? []) : [];
}

/**
 * A gate lists each child once: a child listed again is dropped (its first
 * place stays), so the drawing, the canvas and the analysis all see one
 * input. Returns a note per gate that changed.
 */
function mergeRepeatedChildren(nodes: NodeMap, ids: readonly string[]): string[] {
  const notes: string[] = [];
  for (const id of ids) {
    const node = nodes[id];
    const children = gateChildren(node);
    const unique = [...new Set(children)];
    if (unique.length === children.length) continue;
    nodes[id] = { ...node, children: unique };
    const repeated = [...new Set(children.filter((c, i) => children.indexOf(c) !== i))];
    notes.push(id + "（" + repeated.join("、") + "）");
  }
  return notes;
}

/**
 * A gate's `condition` or `trigger` that names none of its children counts
 * for nothing, but left in place it would take hold of any node that later
 * gets that id or is linked to the gate: it is dropped. Returns a note per
 * dropped reference.
 */
function dropStaleRefs(nodes: NodeMap, ids: readonly string[]): string[] {
  const notes: string[] = [];
  for (const id of ids) {
    const node = nodes[id];
    if (node.kind !== "top" && node.kind !== "intermediate") continue;
    const children = gateChildren(node);
    const stale = (["condition", "trigger"] as const).filter((ref) => node[ref] !== undefined && !children.includes(node[ref]!));
    if (stale.length === 0) continue;
    const next = { ...node };
    for (const ref of stale) {
      notes.push(id + " 的" + (ref === "condition" ? "条件 " : "触发 ") + node[ref]);
      delete next[ref];
    }
    nodes[id] = next;
  }
  return notes;
}

const notesOfLoaded = new WeakMap<Project, readonly string[]>();

/** What the loader changed in a project it accepted (for the user to be told), empty when nothing. */
export function loadNotesOf(project: Project): readonly string[] {
  return notesOfLoaded.get(project) ?? [];
}

function addLoadNote(project: Project, note: string): void {
  notesOfLoaded.set(project, [...loadNotesOf(project), note]);
}

function checkAcyclic(nodes: NodeMap): void {
  const ids = Object.keys(nodes);
  const inDegree = new Map<string, number>(ids.map((id) => [id, 0]));
  for (const id of ids) for (const c of gateChildren(nodes[id])) inDegree.set(c, inDegree.get(c)! + 1);
  const stack = ids.filter((id) => inDegree.get(id) === 0);
  let done = 0;
  while (stack.length > 0) {
    const id = stack.pop()!;
    done++;
    for (const c of gateChildren(nodes[id])) {
      const d = inDegree.get(c)! - 1;
      inDegree.set(c, d);
      if (d === 0) stack.push(c);
    }
  }
  if (done < ids.length) fail("树中存在环（子节点引用形成回路）");
}

function positionsOf<T>(value: unknown, read: (v: Json) => T | null): Record<string, T> | null {
  if (!isPlainObject(value)) return null;
  const out: Record<string, T> = {};
  for (const [key, v] of Object.entries(value)) {
    if (FORBIDDEN_KEYS.has(key) || !isPlainObject(v)) continue;
    const read_ = read(v);
    if (read_ !== null) out[key] = read_;
  }
  return out;
}

const readXY = (v: Json): Position | null => (isFiniteNumber(v.x) && isFiniteNumber(v.y) ? { x: v.x, y: v.y } : null);
const readBreak = (v: Json): BreakPosition | null => (isFiniteNumber(v.x) && isFiniteNumber(v.y) && isFiniteNumber(v.n) ? { x: v.x, y: v.y, n: v.n } : null);

function metaOf(value: unknown): ProjectMeta {
  if (!isPlainObject(value)) return { name: "未命名", createdAt: "", updatedAt: "" };
  const meta = { ...value } as ProjectMeta;
  if (typeof meta.name !== "string") meta.name = "未命名";
  if (typeof meta.createdAt !== "string") meta.createdAt = "";
  if (typeof meta.updatedAt !== "string") meta.updatedAt = "";
  return meta;
}

function reportOf(value: unknown): ReportInfo | null {
  if (!isPlainObject(value)) return null;
  const report: ReportInfo = {};
  for (const key of ["subject", "boundary", "author", "date"] as const) {
    if (typeof value[key] === "string") report[key] = value[key] as string;
  }
  return Object.keys(report).length > 0 ? report : null;
}

/**
 * Turns a parsed project file into a project, or throws an Error with a
 * Chinese message. `nodeOrder` is the order of `tree.nodes` in the text
 * (a parsed object loses it for integer-like ids); absent: the parsed order.
 */
export function loadProject(v: unknown, nodeOrder?: readonly string[] | null): Project {
  if (!isObjectLike(v)) fail("不是有效的 .kol 文件");
  const file = (Array.isArray(v) ? {} : v) as Json;
  if (file.schemaVersion !== 1) fail("不支持的文件版本");
  const tree = file.tree;
  if (!isObjectLike(tree)) fail("缺少 tree");
  const treeJson = (Array.isArray(tree) ? {} : tree) as Json;
  const topEventId = treeJson.topEventId;
  if (typeof topEventId !== "string") fail("topEventId 非法");
  const rawNodes = treeJson.nodes;
  if (!isObjectLike(rawNodes)) fail("nodes 非法");
  const entries = membersOf(rawNodes);
  if (entries.length > MAX_NODES) throw new ProjectLimitError("文件过大（节点过多）");

  const nodes: NodeMap = {};
  for (const [key, value] of entries) nodes[key] = loadNode(key, value);

  if (topEventId !== "" && !hasOwn(nodes, topEventId)) fail("topEventId 指向不存在的节点");
  for (const [id, node] of Object.entries(nodes)) {
    for (const child of gateChildren(node)) {
      if (!hasOwn(nodes, child)) fail("节点 " + id + " 的子节点 " + child + " 不存在");
    }
  }
  checkAcyclic(nodes);
  const keyOrder = Object.keys(nodes);
  const fileOrder = nodeOrder?.filter((id) => hasOwn(nodes, id));
  const ids = fileOrder && fileOrder.length === keyOrder.length ? fileOrder : keyOrder;
  const order = orderIfNeeded(nodes, ids);
  const merged = mergeRepeatedChildren(nodes, ids);
  const dropped = dropStaleRefs(nodes, ids);

  const project: Project = {
    schemaVersion: 1,
    meta: metaOf(file.meta),
    tree: order ? { topEventId, nodes, order } : { topEventId, nodes },
    layout: positionsOf(file.layout, readXY) ?? {},
  };
  const breaks = positionsOf(file.breaks, readBreak);
  if (breaks) project.breaks = breaks;
  const floatingRoots = positionsOf(file.floatingRoots, readXY);
  if (floatingRoots) project.floatingRoots = floatingRoots;
  if (isFiniteNumber(file.taskTime)) project.taskTime = file.taskTime;
  const report = reportOf(file.report);
  if (report) project.report = report;
  if (LAYOUT_MODES.includes(file.layoutMode as LayoutMode)) project.layoutMode = file.layoutMode as LayoutMode;
  if (file.nodeSize !== undefined) {
    if (file.nodeSize !== null && !NODE_SIZES.includes(file.nodeSize as NodeSize)) fail("nodeSize 非法");
    project.nodeSize = file.nodeSize as NodeSize | null;
  }
  if (isFiniteNumber(file.mcTrials) && file.mcTrials >= 1) project.mcTrials = Math.floor(file.mcTrials);
  if (SOLVE_METHODS.includes(file.solveMethod as SolveMethod)) project.solveMethod = file.solveMethod as SolveMethod;
  // The project's members, in this order, and nothing else: the thumbnail and
  // unknown members of the file are dropped.
  if (merged.length > 0) addLoadNote(project, "已合并门中重复列出的子节点：" + merged.join("、"));
  if (dropped.length > 0) addLoadNote(project, "已清除不指向子节点的引用：" + dropped.join("、"));
  return project;
}

export const REPAIRED_TEXT_NOTE = "已替换文件中的无效字符（孤立的 UTF-16 代理项）";

/**
 * `loadProject` of the parsed text; a syntax error fails with the JSON
 * reader's message. A leading byte-order mark is skipped; values nested
 * too deep are refused; lone surrogates in texts and names are replaced
 * (with a note).
 */
export function parseProjectText(text: string): Project {
  const body = text.startsWith("\uFEFF") ? text.slice(1) : text;
  const parsed: unknown = JSON.parse(body);
  const { loneSurrogates } = inspectParsed(parsed);
  const order = memberOrderAt(body, ["tree", "nodes"]);
  if (!loneSurrogates) return loadProject(parsed, order);
  const project = loadProject(repairLoneSurrogates(parsed), order?.map(withoutLoneSurrogates));
  addLoadNote(project, REPAIRED_TEXT_NOTE);
  return project;
}
