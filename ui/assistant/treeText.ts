// How the model reads the tree: its plain-text form, one node's facts, the
// analysis, and the question handed to the user. None of these changes the
// project.
import { analysisErrorMessages, analyzeTree, buildAnalysisRequest, type TreeAnalysis } from "../document/analysisClient";
import { childrenOf, conditionChildOf, isGateNode, nodeOf, nodesInOrder, type Project, type TreeNode } from "../document/treeModel";
import type { ToolResult } from "./toolTypes";
import { gateTypeName } from "../document/nodeFacts";
import {
  confidenceInterval,
  cutSequencesGaveUpText,
  isZeroHitEstimate,
  mcTrialsOf,
  qualitativeRoad,
  SETS_NOT_COMPUTED,
  zeroHitBound,
} from "../results/resultHelpers";

const LEAF_NAMES: Readonly<Record<string, string>> = {
  basic: "基本事件",
  undeveloped: "未展开事件",
  conditional: "条件事件",
  house: "屋形事件",
};

/** The shortest decimal form that reads back as the same number (1e-7 below 10^-6). */
export const shortNumber = (x: number): string => String(x);

const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function gateLine(project: Project, node: TreeNode): string {
  const kids = childrenOf(node);
  const type = node.gate?.type ?? "or";
  const name = type === "vote" && isNumber(node.gate?.k) ? node.gate!.k + "/" + kids.length + " 表决门" : gateTypeName(type);
  let inputs: string;
  if (kids.length === 0) inputs = "（无输入）";
  else if (type === "spare") inputs = kids.map((c, i) => c + (i === 0 ? "(主件)" : "(备件)")).join(", ");
  else if (type === "pand" || type === "seq") inputs = kids.join(" → ") + "（失效顺序）";
  else inputs = kids.join(", ");
  const line = (node.kind === "top" ? "顶事件 " : "中间事件 ") + node.id + "「" + node.label + "」" + name + " → " + inputs;
  const condition = conditionChildOf(node);
  if (condition === undefined) return line;
  const label = nodeOf(project, condition)?.label;
  return line + "（条件：" + condition + (label ? "「" + label + "」" : "") + "）";
}

function leafLine(node: TreeNode): string {
  let line = node.id + "「" + node.label + "」" + (LEAF_NAMES[node.kind] ?? node.kind);
  if (node.kind === "house") return line + " state=" + (node.state === false ? 0 : 1);
  if (node.probMode === "rate") {
    if (isNumber(node.rate)) line += " λ=" + shortNumber(node.rate);
  } else if (isNumber(node.prob)) line += " q=" + shortNumber(node.prob);
  if (isNumber(node.dormancy)) line += " α=" + shortNumber(node.dormancy);
  return line;
}

const EMPTY_TREE_TEXT = "（当前是空树，尚无顶事件）";

/** The tree as text: the gates breadth-first from the top, then the leaves, then T. */
export function describeTree(project: Project): string {
  const top = nodeOf(project, project.tree.topEventId);
  if (!top) return EMPTY_TREE_TEXT;
  const gates: string[] = [];
  const leaves: string[] = [];
  const visited = new Set<string>([top.id]);
  const queue: TreeNode[] = [top];
  for (let head = 0; head < queue.length; head++) {
    const node = queue[head];
    if (isGateNode(node)) {
      gates.push(gateLine(project, node));
      for (const child of childrenOf(node)) {
        const next = nodeOf(project, child);
        if (next && !visited.has(child)) {
          visited.add(child);
          queue.push(next);
        }
      }
    } else leaves.push(leafLine(node));
  }
  const lines = ["【结构】", ...gates];
  if (leaves.length > 0) lines.push("", "【底事件】", ...leaves);
  if (isNumber(project.taskTime)) lines.push("", "【任务时间】T=" + shortNumber(project.taskTime));
  return lines.join("\n");
}

const str = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);

/** `get_node`: one node's facts with its parents and direct children. */
export function queryNode(project: Project, args: Record<string, unknown>): ToolResult {
  const id = str(args.id) ?? "";
  const node = nodeOf(project, id);
  if (!node) {
    const message = "找不到节点 " + id;
    return { ok: false, summary: message, error: message };
  }
  const parents = nodesInOrder(project.tree)
    .filter((n) => isGateNode(n) && childrenOf(n).includes(id))
    .map((n) => ({ id: n.id, label: n.label }));
  const condition = conditionChildOf(node);
  const children = childrenOf(node)
    .filter((c) => c !== condition)
    .map((c) => {
      const child = nodeOf(project, c);
      return { id: c, label: child ? child.label : "?", kind: child ? child.kind : "unknown" };
    });
  const data: Record<string, unknown> = { id: node.id, label: node.label, kind: node.kind };
  if (isGateNode(node) && node.gate) data.gate = node.gate;
  if ("prob" in node) data.prob = node.prob;
  if (node.kind === "house") data.state = node.state !== false;
  if (condition !== undefined) data.condition = condition;
  data.parents = parents;
  data.children = children;
  const list = (items: { id: string; label: string }[]) => items.map((p) => p.id + "「" + p.label + "」").join("、");
  const summary =
    id +
    "「" +
    node.label +
    "」父：" +
    (parents.length > 0 ? list(parents) : "（无父节点 / 游离节点）") +
    "；子：" +
    (children.length > 0 ? list(children) : "（无子节点）");
  return { ok: true, summary, data };
}

/** `get_tree`. */
export function treeResult(project: Project): ToolResult {
  return { ok: true, summary: "查看当前完整事故树", data: { tree: describeTree(project) } };
}

/** `compute`: the analysis of the project as a result for the model. */
export async function computeTool(project: Project): Promise<ToolResult> {
  let analysis: TreeAnalysis;
  const request = buildAnalysisRequest(project);
  try {
    analysis = await analyzeTree(request);
  } catch (e) {
    const errors = analysisErrorMessages(e, request);
    const error = errors.join("；");
    return { ok: false, summary: "计算未通过：" + error, error, errors };
  }
  const parts: string[] = [];
  if (analysis.quantitative) {
    // a Monte Carlo estimate without a hit is the bound 3/N, not 0
    parts.push(
      isZeroHitEstimate(analysis)
        ? "顶事件概率 < " + zeroHitBound(project).toExponential(2) + "（蒙特卡洛采样 0 命中，95% 上界）"
        : "顶事件概率 ≈ " + analysis.quantitative.top_probability.toExponential(2) + estimateNote(analysis, project),
    );
  }
  const road = qualitativeRoad(project, analysis);
  if (road === "sampled") parts.push(SETS_NOT_COMPUTED);
  else if (road === "dynamic")
    parts.push(
      (analysis.cut_sequences_approximate && analysis.min_cut_sequences.length === 0
        ? cutSequencesGaveUpText(analysis)
        : "最小割序 " + analysis.min_cut_sequences.length + " 个") +
        "、最小径集 " +
        analysis.min_path_sets.length +
        " 组",
    );
  else parts.push("最小割集 " + analysis.min_cut_sets.length + " 组、最小径集 " + analysis.min_path_sets.length + " 组");
  if (analysis.missing_prob_events.length > 0) parts.push("以下底事件缺概率：" + analysis.missing_prob_events.join("、"));
  return { ok: true, summary: parts.join("；"), data: analysis };
}

/** A Monte Carlo estimate's 95 % interval (an exact answer has none). */
function estimateNote(analysis: TreeAnalysis, project: Project): string {
  const q = analysis.quantitative;
  if (!q || typeof q.top_probability_std_error !== "number") return "";
  const [lo, hi] = confidenceInterval(q.top_probability, q.top_probability_std_error, mcTrialsOf(project));
  return "（蒙特卡洛估计，95% 置信区间 [" + lo.toExponential(2) + ", " + hi.toExponential(2) + "]）";
}

export interface ChoiceRequest {
  question: string;
  options: string[];
  multi: boolean;
}

/** The question of an `ask_user` call, or the refusal when it has no options. */
function choiceRequestOf(args: Record<string, unknown>): ChoiceRequest | ToolResult {
  const options = Array.isArray(args.options) ? args.options.filter((o): o is string => typeof o === "string") : [];
  if (options.length === 0) return { ok: false, summary: "ask_user 缺少选项", error: "缺少选项" };
  return { question: str(args.question) ?? "请选择", options, multi: args.multi_select === true };
}

/** `ask_user`: puts the question to the user through `ask` and answers with the choice. */
export async function askUserTool(args: Record<string, unknown>, ask: (request: ChoiceRequest) => Promise<string>): Promise<ToolResult> {
  const request = choiceRequestOf(args);
  if ("ok" in request) return request;
  const answer = await ask(request);
  return { ok: true, summary: "用户选择：" + answer, data: answer };
}

/** The answer of a multiple choice: the chosen options in their listed order. */
export function joinChoices(options: readonly string[], chosen: readonly string[]): string {
  return options.filter((o) => chosen.includes(o)).join("、");
}
