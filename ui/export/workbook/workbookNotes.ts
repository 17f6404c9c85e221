// What an empty sheet of the workbook says in its one row: why it holds no
// rows (no sets on the Monte Carlo road, no static cut sets or importances on
// the dynamic road), and on the Monte Carlo road the estimate with its 95 %
// interval, which no other sheet holds.
import type { TreeAnalysis } from "../../document/analysisClient";
import { confidenceInterval, constantResult, isMonteCarloResult } from "../../results/resultHelpers";
import { formatProbReport } from "../../document/analysisClient";

/** What the notes need of the project, taken with the prelude. */
export interface WorkbookRoad {
  dynamic: boolean;
  /** The project asks for Monte Carlo. */
  monteCarlo: boolean;
  trials: number;
}

export interface WorkbookNotes {
  cuts?: string;
  paths?: string;
  importance?: string;
}

const fmt = formatProbReport;

function estimateText(result: TreeAnalysis, trials: number): string {
  const q = result.quantitative;
  if (!q || !isMonteCarloResult(result)) return "";
  const [lo, hi] = confidenceInterval(q.top_probability, q.top_probability_std_error ?? 0, trials);
  const value =
    q.top_probability === 0
      ? `采样 0 命中，低于 ${fmt(hi)}（95% 上界 3/N，不表示概率为 0）`
      : q.top_probability === 1
        ? `采样全部命中，高于 ${fmt(lo)}（95% 下界 1−3/N）`
        : `≈ ${fmt(q.top_probability)}`;
  return `顶事件发生概率（蒙特卡洛估计，采样 ${trials} 次）：${value}；95% 置信区间 [${fmt(lo)}, ${fmt(hi)}]。`;
}

export function workbookNotes(road: WorkbookRoad, result: TreeAnalysis): WorkbookNotes {
  const notes: WorkbookNotes = {};
  const estimate = estimateText(result, road.trials);
  const noProbabilities = result.quantitative === null && result.missing_prob_events.length > 0;
  if (road.dynamic) {
    if (result.min_cut_sets.length === 0) {
      notes.cuts = "本事故树含动态门，顶事件是否发生与失效顺序有关，不求解静态最小割集；导致顶事件的途径以最小割序表示（见 Word 报告与分析视图）。" + estimate;
    }
    if (result.min_path_sets.length === 0) notes.paths = "本事故树未求得最小径集。";
    if (result.structural_importance.length === 0) {
      notes.importance = "本事故树含动态门，静态的结构重要度、概率重要度（Birnbaum）与临界重要度（Fussell-Vesely）不适用，故不计算重要度。";
    }
    return notes;
  }
  if (road.monteCarlo || isMonteCarloResult(result)) {
    const why = noProbabilities ? "因部分基本事件缺少发生概率数据未能求解，" : "";
    notes.cuts = `本次采用蒙特卡洛法求解，${why}只估计顶事件发生概率，未求解最小割集。` + estimate;
    notes.paths = "本次采用蒙特卡洛法求解，未求解最小径集。";
    notes.importance = "本次采用蒙特卡洛法求解，未计算结构重要度、概率重要度与临界重要度。";
    return notes;
  }
  // a static tree solved exactly has empty sheets only where the house events fix the top
  const constant = constantResult(result);
  if (constant === "const_false" && result.min_cut_sets.length === 0) notes.cuts = "在当前屋形事件（边界开关）状态下顶事件不会发生，无最小割集。";
  if (constant === "const_true" && result.min_path_sets.length === 0) notes.paths = "在当前屋形事件（边界开关）状态下顶事件必然发生，无最小径集。";
  return notes;
}
