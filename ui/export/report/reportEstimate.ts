// What the report says of a Monte Carlo estimate: its value, its 95 %
// interval and how it came about. An estimate without a single hit is the
// bound 3/N, never a probability of 0; one with every trial a hit is the
// bound 1 − 3/N, never a certainty.
import type { Quantitative } from "../../document/analysisClient";
import { confidenceInterval } from "../../results/resultHelpers";
import { fmt } from "./reportFormat";

type EstimateKind = "no_hit" | "all_hit" | "interval";

interface EstimateTexts {
  kind: EstimateKind;
  /** The value as a sentence states it: "低于 …", "高于 …" or "约为 …". */
  valueText: string;
  topSentence: string;
  confidenceSentence: string;
  /** The interval and its meaning, for the AI conclusion's prompt. */
  promptText: string;
}

/** Why the analysis sampled, as the method paragraph says it. */
export function estimateCause(reason: Quantitative["monte_carlo_reason"], asked: boolean): string {
  if (reason === "stiff_chain") return "因任务时间内马尔可夫链过于刚性（均匀化所需步数过多），精确求解不可行，自动改用蒙特卡洛模拟估计";
  if (reason === "too_many_states") return "因马尔可夫链状态过多，精确求解不可行，自动改用蒙特卡洛模拟估计";
  if (reason === "requested" || asked) return "采用蒙特卡洛模拟估计";
  return "因精确求解不可行，自动改用蒙特卡洛模拟估计";
}

export function estimateTexts(q: Quantitative, trials: number): EstimateTexts {
  const p = q.top_probability;
  const [lo, hi] = confidenceInterval(p, q.top_probability_std_error ?? 0, trials);
  const interval = `[${fmt(lo)}, ${fmt(hi)}]`;
  if (p === 0) {
    return {
      kind: "no_hit",
      valueText: `低于 ${fmt(hi)}（采样 ${trials} 次 0 命中的 95% 置信上界 3/N）`,
      topSentence:
        `经蒙特卡洛模拟估计，采样 ${trials} 次中顶事件无一次发生（0 命中），其发生概率低于采样分辨率：95% 置信上界为 3/N＝${fmt(hi)}。` +
        "这并不表示顶事件不可能发生，只表明其概率小于该上界；如需确定数值，应增加采样次数或改用精确法求解。",
      confidenceSentence:
        `本次采用蒙特卡洛法求解，采样 ${trials} 次，顶事件无一次发生。采样 0 命中时无法给出点估计，` +
        `顶事件发生概率的 95% 置信区间按 3/N 规则为 ${interval}。`,
      promptText: `低于 ${fmt(hi)}（蒙特卡洛采样 ${trials} 次 0 命中，95% 置信上界 3/N，不表示概率为 0）`,
    };
  }
  if (p === 1) {
    return {
      kind: "all_hit",
      valueText: `高于 ${fmt(lo)}（采样 ${trials} 次全部命中的 95% 置信下界 1−3/N）`,
      topSentence:
        `经蒙特卡洛模拟估计，采样 ${trials} 次中顶事件每次均发生，其发生概率高于 95% 置信下界 1−3/N＝${fmt(lo)}。` +
        "这并不表示顶事件必然发生，只表明其概率大于该下界。",
      confidenceSentence:
        `本次采用蒙特卡洛法求解，采样 ${trials} 次，顶事件每次均发生。全部命中时标准误差为 0，不构成区间，` +
        `顶事件发生概率的 95% 置信区间按 3/N 规则为 ${interval}。`,
      promptText: `高于 ${fmt(lo)}（蒙特卡洛采样 ${trials} 次全部命中，95% 置信下界 1−3/N）`,
    };
  }
  return {
    kind: "interval",
    valueText: `约为 ${fmt(p)}（95% 置信区间 ${interval}）`,
    topSentence: `经蒙特卡洛模拟估计，本事故树顶事件的发生概率约为 ${fmt(p)}。该值为统计估计值，其 95% 置信区间见下文。`,
    confidenceSentence: `本次采用蒙特卡洛法求解，采样 ${trials} 次。顶事件发生概率的点估计为 ${fmt(p)}，95% 置信区间为 ${interval}。`,
    promptText: `约 ${fmt(p)}（蒙特卡洛估计，95% 置信区间 ${interval}）`,
  };
}
