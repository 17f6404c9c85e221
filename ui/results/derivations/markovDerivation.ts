// The top-event probability of a dynamic tree from its Markov chain: the
// states, the generator matrix, uniformization and the transient solution.
import { formatIdList } from "../../document/idFormat";
import type { MarkovStateView, ProcessView } from "../../document/engineTypes";
import { CITATIONS, groupDigits, texNumber, type Derivation, type DerivationStep } from "./derivationModel";

type DynamicView = Extract<ProcessView, { kind: "dynamic" }>;

const SHOWN_STATES = 10;
const MATRIX_LIMIT = 5;

function stateText(state: MarkovStateView): string {
  const set = state.failed_events.length > 0 ? "{" + formatIdList(state.failed_events) + "}" : "∅";
  const mark = state.is_top_failed ? "（顶失效·吸收）" : state.is_absorbing ? "（吸收）" : "";
  return "s" + state.index + " = " + set + mark;
}

function matrixEntry(x: number): string {
  if (x === 0) return "0";
  return x < 0 ? "-" + texNumber(-x) : texNumber(x);
}

/** The generator matrix over the listed states: rates off the diagonal, minus the row's outflow on it. */
export function generatorMatrix(view: Pick<DynamicView, "states" | "transitions">): number[][] {
  const position = new Map(view.states.map((s, i) => [s.index, i] as const));
  const n = view.states.length;
  const q = Array.from({ length: n }, () => new Array<number>(n).fill(0));
  for (const t of view.transitions) {
    const i = position.get(t.from);
    const j = position.get(t.to);
    if (i === undefined || j === undefined || i === j) continue;
    q[i][j] += t.rate;
  }
  for (let i = 0; i < n; i++) q[i][i] = -q[i].reduce((acc, v, j) => (j === i ? acc : acc + v), 0);
  return q;
}

function statesStep(view: DynamicView): DerivationStep {
  const listed = view.states.length;
  const total = view.total_states;
  const texts = view.states.map(stateText);
  const step: DerivationStep = {
    label: "列状态（各基本事件的失效组合，共 " + groupDigits(total) + " 个）",
    note: texts.slice(0, SHOWN_STATES).join("，") + (listed > SHOWN_STATES ? " …" : ""),
  };
  if (listed > SHOWN_STATES) {
    const cut = total > listed;
    step.more = {
      label: cut ? "展开前 " + listed + " 个（共 " + total + "，已截断）" : "查看全部 " + listed + " 个状态",
      lines: cut ? [...texts, "… 共 " + total + " 个状态，引擎仅回传前 " + listed + "（PROCESS_STATE_CAP 截断）"] : texts,
    };
  }
  return step;
}

function matrixStep(view: DynamicView): DerivationStep {
  if (view.states.length <= MATRIX_LIMIT && !view.truncated) {
    const rows = generatorMatrix(view).map((row) => row.map(matrixEntry).join(" & "));
    return {
      label: "生成矩阵 Q（元素=状态间转移速率，对角=负的总出率）",
      tex: "Q=\\begin{pmatrix} " + rows.join(" \\\\ ") + " \\end{pmatrix}",
    };
  }
  return {
    label: "生成矩阵 Q（状态较多，此处略）",
    note: "对角 = 负的总出率；共 " + view.total_states + " 个状态" + (view.truncated ? "（已截断）" : "") + "。",
  };
}

export function markovDerivation(view: ProcessView | null | undefined): Derivation | null {
  if (!view || view.kind !== "dynamic") return null;
  const taskTime = view.task_time;
  return {
    title: "顶事件概率（马尔可夫）",
    steps: [
      statesStep(view),
      matrixStep(view),
      {
        label: "一致化（uniformization）：连续时间 CTMC → 离散步",
        tex: "\\Lambda=\\max_i\\!\\sum_{j\\ne i} q_{ij},\\quad P=I+\\frac{Q}{\\Lambda}",
        note: "$\\Lambda=" + texNumber(view.lambda) + "$",
        ref: CITATIONS.uniformization,
      },
      {
        label: "瞬态解（Fox–Glynn 稳定泊松加权）",
        tex: "\\pi(t)=\\sum_{k\\ge0}\\mathrm{pois}(k;\\Lambda t)\\,\\pi_0\\,P^{k}",
        note: "在 $t=T" + (taskTime !== null ? "=" + taskTime : "") + '$ 处对"顶失效"吸收态求和 → 顶概率。',
        ref: CITATIONS.foxGlynn,
      },
    ],
    result: { tex: "F(T" + (taskTime !== null ? "=" + taskTime : "") + ") = " + texNumber(view.top_probability) },
  };
}
