// Chinese messages for the engine's validation errors.

const NOT_AVAILABLE = "计算失败（需在桌面端运行）";

type Fields = Record<string, unknown>;

const text = (value: unknown): string => String(value);

const MESSAGES: Record<string, (e: Fields) => string> = {
  empty_gate: (e) => "门 " + text(e.id) + " 无输入",
  cycle: (e) => "存在环：" + text(e.at),
  vote_k_out_of_range: (e) => "表决门 " + text(e.id) + " 的 k 越界",
  inhibit_arity: (e) => "禁门 " + text(e.id) + " 必须恰好 2 个输入",
  unknown_ref: (e) => text(e.from) + " 引用了不存在的 " + text(e.to),
  duplicate_id: (e) => "重复编号：" + text(e.id),
  top_not_gate: () => "顶事件必须是门",
  prob_out_of_range: (e) => "事件 " + text(e.id) + " 概率非法（须为 0~1）",
  missing_task_time: () => "存在失效率事件但未设任务时间 T，请先设置任务时间。",
  too_deep: (e) => "树嵌套过深（超过 " + text(e.limit) + " 层）",
  too_many_cut_sets: (e) => "最小割集过多（" + text(e.count) + " 个），无法枚举，请拆分或简化模型",
  too_many_states: (e) =>
    "动态状态数过多（" + text(e.count) + " 个），Markov 求解超上限，请简化动态门（PAND/SPARE）结构或减少活跃事件",
  spare_arity: (e) => "备件门 " + text(e.id) + " 至少需要 1 个主件 + 1 个备件",
  dormancy_out_of_range: (e) => "事件 " + text(e.id) + " 休眠因子 α 非法（须为 0~1）",
  seq_arity: (e) => "顺序门 " + text(e.id) + " 至少需要 2 个输入",
  fdep_arity: (e) => "功能依赖门 " + text(e.id) + " 需要 1 个触发 + 至少 1 个从属",
  spare_input_not_basic: (e) =>
    "备件门 " + text(e.gate) + " 的输入 " + text(e.input) + " 不是基本事件（是门或屋形事件）；SPARE 的主/备件只能是基本事件",
};

function messageOf(error: unknown): string {
  if (error === null || typeof error !== "object") return "未知校验错误";
  const kind = (error as Fields).kind;
  const make = typeof kind === "string" && Object.prototype.hasOwnProperty.call(MESSAGES, kind) ? MESSAGES[kind] : null;
  return make ? make(error as Fields) : "未知校验错误";
}

/** One text per validation error; any other failure gives one general text. */
export function analysisErrorMessages(error: unknown): string[] {
  if (!Array.isArray(error)) return [NOT_AVAILABLE];
  return error.map(messageOf);
}
