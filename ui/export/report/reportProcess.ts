// The calculation chapter of the report, from the derivation view.
import type { Mttf, ProcessView } from "../../document/engineTypes";
import { formatTime } from "../../document/probFormat";
import { expForm, fmt, joinCn, sigDigits } from "./reportFormat";

/** Formula pieces of a table cell. */
export type MathRun =
  { t: "run"; text: string } | { t: "sup"; base: MathRun; sup: MathRun } | { t: "sub"; base: MathRun; sub: MathRun } | { t: "seq"; items: MathRun[] };

export type ProcessCell = string | { math: MathRun };

export type ProcessBlock = { kind: "para"; text: string } | { kind: "table"; title: string; headers: string[]; rows: ProcessCell[][] };

const MAX_LISTED_STATES = 16;

const run = (text: string): MathRun => ({ t: "run", text });
const sub = (base: string, s: string): MathRun => ({ t: "sub", base: run(base), sub: run(s) });
const seq = (...items: MathRun[]): MathRun => ({ t: "seq", items });

const RATE_FORMULA: MathRun = seq(run("q = 1 − "), { t: "sup", base: run("e"), sup: run("−λT") });
const RARE_EVENT_FORMULA: MathRun = seq(sub("∑", "i"), run(" P("), sub("K", "i"), run(")"));
const UPPER_BOUND_FORMULA: MathRun = seq(run("1 − "), sub("∏", "i"), run("(1 − P("), sub("K", "i"), run("))"));

/** Relative deviation from the exact value in per cent, one decimal, "+" when above. */
export function deviationText(x: number, exact: number): string {
  if (exact === 0) return "—";
  const d = Math.round(((x - exact) / exact) * 1000) / 10;
  if (d === 0) return "0.0%";
  return (d > 0 ? "+" : "") + d.toFixed(1) + "%";
}

function mttfText(mttf: Mttf): string {
  if (mttf.kind === "finite") return sigDigits(mttf.value, 4);
  return mttf.kind === "infinite" ? "∞" : "—";
}

function staticBlocks(view: Extract<ProcessView, { kind: "static" }>): ProcessBlock[] {
  return [
    {
      kind: "para",
      text:
        "顶事件发生概率的计算分为三步：先将各基本事件的失效率折算为任务时间内的失效概率，再由最小割集求各割集的发生概率，" +
        "最后综合得到顶事件发生概率。下面给出折算结果与三种算法的对照。",
    },
    {
      kind: "table",
      title: "基本事件失效概率折算",
      headers: ["事件", "输入", "折算公式", "q(T)"],
      rows: view.event_probs.map((e) => [
        e.id,
        e.rate === null ? "P=" + sigDigits(e.prob_input ?? 0, 6) : "λ=" + expForm(e.rate, 1),
        e.rate === null ? "定值给定" : { math: RATE_FORMULA },
        fmt(e.q),
      ]),
    },
    {
      kind: "table",
      title: "顶事件概率三种算法对照",
      headers: ["算法", "公式", "数值", "相对精确"],
      rows: [
        ["精确（BDD）", "不交化求和", fmt(view.top_exact), "基准"],
        ["首项近似", { math: RARE_EVENT_FORMULA }, fmt(view.top_rare_event), deviationText(view.top_rare_event, view.top_exact)],
        ["上界（MCUB）", { math: UPPER_BOUND_FORMULA }, fmt(view.top_upper_bound), deviationText(view.top_upper_bound, view.top_exact)],
      ],
    },
    {
      kind: "para",
      text:
        "其中精确解由二元决策图（BDD）不交化求得；首项近似（各最小割集概率之和）与最小割集上界（MCUB）为常用的工程近似，" +
        "二者均为精确解的上界，割集概率越小、相互越独立则近似越接近精确解。",
    },
  ];
}

function stateMark(s: { is_initial: boolean; is_top_failed: boolean; is_absorbing: boolean }): string {
  if (s.is_initial) return "初态";
  if (s.is_top_failed) return "吸收·顶失效";
  return s.is_absorbing ? "吸收" : "";
}

function dynamicBlocks(view: Extract<ProcessView, { kind: "dynamic" }>): ProcessBlock[] {
  const blocks: ProcessBlock[] = [
    {
      kind: "para",
      text:
        "本事故树含动态门，无法用静态布尔逻辑求解，故采用连续时间马尔可夫链（CTMC）对整树建模：以各基本事件的失效组合为状态，" +
        "以失效率为状态间转移速率，经一致化（uniformization）在任务时间处求解顶事件概率。",
    },
    {
      kind: "para",
      text:
        `该 CTMC 共 ${view.total_states} 个状态，一致化率 Λ＝${expForm(view.lambda, 2)}，任务时间 T＝${typeof view.task_time === "number" ? formatTime(view.task_time) : "—"}，` +
        `求解方法为 ${view.method}。求得顶事件发生概率为 ${fmt(view.top_probability)}，平均失效前时间 MTTF＝${mttfText(view.mttf)}。`,
    },
  ];
  if (view.total_states <= MAX_LISTED_STATES && !view.truncated) {
    blocks.push(
      {
        kind: "table",
        title: "状态空间",
        headers: ["状态", "已失效事件", "标记"],
        rows: view.states.map((s) => ["s" + s.index, s.failed_events.length > 0 ? joinCn(s.failed_events) : "—", stateMark(s)]),
      },
      {
        kind: "table",
        title: "状态转移",
        headers: ["从→到", "触发事件", "速率"],
        rows: view.transitions.map((t) => [`${t.from}→${t.to}`, t.event, expForm(t.rate, 2)]),
      },
    );
  } else {
    blocks.push({
      kind: "para",
      text: `因状态空间较大（共 ${view.total_states} 个状态），此处不逐一列出状态与转移，仅给出上述关键计算量。`,
    });
  }
  return blocks;
}

/** What the analysis computed, as the calculation chapter's notice needs it. */
interface ProcessContext {
  /** Static minimal cut sets were solved (however many). */
  cutSets: number | null;
}

/** Why no calculation is shown, from the engine's code (its own text where it names none). */
function unavailableText(view: Extract<ProcessView, { kind: "not_available" }>, context: ProcessContext): string {
  const solved = context.cutSets !== null ? `最小割集（共 ${context.cutSets} 组）与最小径集已由事故树的布尔结构求得，见定性分析；` : "";
  switch (view.code) {
    case "missing_prob":
      return `${solved}因部分基本事件缺少发生概率（失效率）数据，本次未计算顶事件发生概率，故无概率计算过程。`;
    case "monte_carlo":
      return "本次采用蒙特卡洛法（轨迹采样）求解，顶事件发生概率为统计估计值，没有解析的计算过程；其置信区间见定量分析。";
    case "stiff_chain":
      return "本事故树含动态门；任务时间内马尔可夫链过于刚性（均匀化所需步数过多），无法精确求解，已自动改用蒙特卡洛模拟估计，故没有解析的计算过程。";
    case "too_many_states":
      return "本事故树含动态门；马尔可夫链状态过多，无法精确求解，已自动改用蒙特卡洛模拟估计，故没有解析的计算过程。";
    case "too_many_states_exact":
      return "本事故树含动态门；马尔可夫链状态过多，此处不展示解析计算过程。";
    case "too_many_cut_sets":
      return (
        `最小割集数量过多${context.cutSets !== null ? `（共 ${context.cutSets} 组）` : ""}，此处不逐一展示由割集到顶事件概率的计算过程；` +
        "顶事件发生概率已由二元决策图（BDD）不交化精确求得，见定量分析。"
      );
    default:
      return view.reason;
  }
}

export function processBlocksOf(view: ProcessView | null | undefined, context: ProcessContext = { cutSets: null }): ProcessBlock[] {
  if (!view) return [];
  if (view.kind === "not_available") return [{ kind: "para", text: unavailableText(view, context) }];
  return view.kind === "static" ? staticBlocks(view) : dynamicBlocks(view);
}
