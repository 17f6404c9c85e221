// Chinese messages for the engine's validation errors and its other refusals.
import type { Tree } from "./engineTypes";
import { formatTime, superscript } from "./probFormat";
import { ERROR_CODE, hasErrorCode, rejectionText } from "../platform/commandError";

/** Shown only when this page runs without the program's command bridge. */
const NOT_AVAILABLE = "计算失败（需在桌面端运行）";
/** What a cancelled analysis says. */
export const CANCELLED = "计算已取消";

type Fields = Record<string, unknown>;

const text = (value: unknown): string => String(value);

// The engine's limit on listed sets, as its refusals name it.
const MAX_LISTED_SETS = 100000;

/**
 * A count as the engine sent it: exact while JavaScript holds it exactly,
 * else "超过 " and a lower bound with two significant digits (the engine
 * saturates its counters, and a larger number arrives rounded).
 */
function countText(count: unknown): string {
  if (typeof count !== "number" || !Number.isFinite(count) || count < 0) return "很多";
  if (Number.isSafeInteger(count)) return String(count);
  const exponent = Math.floor(Math.log10(count));
  let mantissa = Math.floor((count / 10 ** exponent) * 10) / 10;
  if (mantissa >= 10) mantissa = 9.9;
  return "超过 " + mantissa.toFixed(1) + "×10" + superscript(exponent);
}

/** What a Markov refusal counted, in the words of each limit the engine names. */
const STATE_LIMIT_WORDS: Record<string, string> = {
  events: "基本事件",
  pands: "优先与门",
  spares: "备件门",
  standbys: "单个备件门的备件",
};

/** The limit a `too_many_states` refusal names (`state_limit`, `limit`) and what it counted. */
function statesCountText(e: Fields): string {
  const n = countText(e.count);
  const limit = typeof e.limit === "number" ? String(e.limit) : null;
  if (limit !== null && e.state_limit === "states") return "状态数超过 " + limit;
  const words =
    typeof e.state_limit === "string" && Object.prototype.hasOwnProperty.call(STATE_LIMIT_WORDS, e.state_limit) ? STATE_LIMIT_WORDS[e.state_limit] : null;
  if (limit !== null && words !== null) return words + " " + n + " 个，上限 " + limit;
  return "计数 " + n;
}

type Make = (e: Fields, tree: Tree | undefined) => string;

const DYNAMIC_TYPES = new Set(["pand", "seq", "spare", "fdep"]);

/** Why the task time is needed: failure rates, dynamic gates, or Monte Carlo's sampling over 0..T. */
function missingTaskTimeText(tree: Tree | undefined): string {
  // a task time that is set but not positive is named as it is, not as missing
  const t = tree?.task_time;
  if (typeof t === "number" && !(t > 0)) {
    if (!Number.isFinite(t)) return "任务时间 T 不是有限数，请设为正数。";
    return t < 0 ? "任务时间 T=" + formatTime(t) + " 为负数，请设为正数。" : "任务时间 T 为 0，按时间求解需要正的任务时间，请设为正数。";
  }
  const rates = !tree || tree.events.some((e) => "rate" in e && e.rate !== null);
  if (rates) return "存在失效率事件但未设任务时间 T，请先设置任务时间。";
  if (tree.gates.some((g) => DYNAMIC_TYPES.has(g.gate.type))) return "动态门（PAND/SPARE/SEQ/FDEP）按时间求解，需要任务时间 T，请先设置任务时间。";
  if (tree.solve_method === "monte_carlo")
    return "蒙特卡洛采样在 0~T 内抽样，需要任务时间 T（全为定值概率时取任意正值结果相同），请先设置任务时间或改用自动/精确求解。";
  return "存在失效率事件但未设任务时间 T，请先设置任务时间。";
}

const MESSAGES: Record<string, Make> = {
  empty_gate: (e) => "门 " + text(e.id) + " 无输入",
  cycle: (e) => "存在环：" + text(e.at),
  vote_k_out_of_range: (e) => "表决门 " + text(e.id) + " 的 k 越界",
  inhibit_arity: (e) => "禁门 " + text(e.id) + " 必须恰好 2 个输入",
  unknown_ref: (e) => text(e.from) + " 引用了不存在的 " + text(e.to),
  duplicate_id: (e) => "重复编号：" + text(e.id),
  top_not_gate: () => "顶事件必须是门",
  prob_out_of_range: (e) => "事件 " + text(e.id) + " 概率非法（须为 0~1）",
  missing_task_time: (_, tree) => missingTaskTimeText(tree),
  too_deep: (e) => "树嵌套过深（超过 " + text(e.limit) + " 层）",
  too_many_cut_sets: (e) => "最小割集过多（" + countText(e.count) + " 个，上限 " + MAX_LISTED_SETS + "），无法枚举，请拆分或简化模型",
  too_many_states: (e) => "动态状态数过多（" + statesCountText(e) + "），Markov 求解超上限，请简化动态门（PAND/SPARE）结构或减少活跃事件",
  spare_arity: (e) => "备件门 " + text(e.id) + " 至少需要 1 个主件 + 1 个备件",
  dormancy_out_of_range: (e) => "事件 " + text(e.id) + " 休眠因子 α 非法（须为 0~1）",
  seq_arity: (e) => "顺序门 " + text(e.id) + " 至少需要 2 个输入",
  fdep_arity: (e) => "功能依赖门 " + text(e.id) + " 需要 1 个触发 + 至少 1 个从属",
  unknown_gate_type: (e) =>
    "门 " + text(e.id) + " 的类型「" + text(e.type) + "」无法识别（可用：与门、或门、表决门、禁门、PAND、SEQ、SPARE、FDEP），请在属性面板中改选门类型",
  spare_input_not_basic: (e) => "备件门 " + text(e.gate) + " 的输入 " + text(e.input) + " 不是基本事件（是门或屋形事件）；SPARE 的主/备件只能是基本事件",
};

function messageOf(error: unknown, tree: Tree | undefined): string {
  if (error === null || typeof error !== "object") return "未知校验错误";
  const kind = (error as Fields).kind;
  const make = typeof kind === "string" && Object.prototype.hasOwnProperty.call(MESSAGES, kind) ? MESSAGES[kind] : null;
  return make ? make(error as Fields, tree) : "未知校验错误";
}

/** A rejection that says the program's bridge (or this command in it) is not there. */
export function isMissingBridge(error: unknown): boolean {
  return error instanceof Error || hasErrorCode(error, ERROR_CODE.unknownCommand);
}

/** The rejection of a cancelled analysis, known by its code (its text is only shown). */
export function isCancelled(error: unknown): boolean {
  return hasErrorCode(error, ERROR_CODE.cancelled);
}

/**
 * One text per validation error; a text the engine or the host rejected with
 * (bare, or the message of a coded error) is shown as it is, a tree the
 * engine could not read (arguments that do not fit, by their code) with the
 * node's id in place of its position; only a missing bridge, or a command the
 * bridge does not have, gives the desktop hint. The tree, when given, names
 * the nodes of a read failure and of a missing task time.
 */
export function analysisErrorMessages(error: unknown, tree?: Tree): string[] {
  if (Array.isArray(error)) return error.map((e) => messageOf(e, tree));
  if (isMissingBridge(error)) return [NOT_AVAILABLE];
  const shown = rejectionText(error)?.trim() ?? "";
  if (shown === "") return [NOT_AVAILABLE];
  return [(hasErrorCode(error, ERROR_CODE.invalidArguments) ? readFailureText(shown, tree) : null) ?? shown];
}

const LIST_NAMES: Record<string, string> = { gates: "门", events: "事件", houses: "屋形事件" };

/**
 * A request the engine could not read names the place by its position in
 * the request ("tree.gates[1].gate.type: …"); said instead with the node's id
 * ("门 M1"), in Chinese, with the engine's detail kept in brackets. Null for
 * any other text.
 */
function readFailureText(text: string, tree: Tree | undefined): string | null {
  const at = /tree\.(gates|events|houses)\[(\d+)\]((?:\.[A-Za-z_]+)*)(?:: (.*))?/.exec(text);
  if (!at || !tree) return null;
  const list = (tree as unknown as Record<string, { id?: unknown }[] | undefined>)[at[1]];
  const id = list?.[Number(at[2])]?.id;
  if (typeof id !== "string") return null;
  const field = at[3] ? " 的字段 " + at[3].slice(1) : "";
  return `${LIST_NAMES[at[1]]} ${id}${field} 数据有误，无法计算${at[4] ? "（" + at[4] + "）" : ""}`;
}
