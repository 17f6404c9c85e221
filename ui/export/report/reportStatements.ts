// The report's sentences that depend on what the analysis computed: the cut
// and path set sentences, the method paragraph, the importance texts and the
// built-in conclusion. Each says only what the result it describes holds.
import type { MonteCarloReason, TreeAnalysis } from "../../document/engineTypes";
import { estimateCause, estimateTexts } from "./reportEstimate";
import { cutSetOrderCounts } from "../../results/resultHelpers";
import { fmt, joinCn } from "./reportFormat";
import { rankedText, rankedTop, singlePointEvents, type ResultFacts } from "./reportFacts";
import { chineseNumeral, DYNAMIC_IMPORTANCE_NOTICE } from "./reportWords";

export function orderSummary(sets: readonly (readonly string[])[]): string {
  return joinCn(cutSetOrderCounts(sets).map(({ order, count }) => `${chineseNumeral(order)}阶 ${count} 组`));
}

/** The Monte Carlo road: why no sets were computed ("最小割集" or "最小径集"). */
function monteCarloNoSets(sets: string, facts: ResultFacts): string {
  return facts.quantitative
    ? `本次采用蒙特卡洛法求解顶事件发生概率，未求解${sets}。`
    : `本次选用蒙特卡洛法求解，因部分基本事件缺少发生概率数据未能求解，亦未求解${sets}。`;
}
const HOUSES_NEVER = "在当前屋形事件（边界开关）状态下顶事件不会发生";
const HOUSES_ALWAYS = "在当前屋形事件（边界开关）状态下顶事件必然发生";

/** The cut sequences' sentence of the qualitative chapter on the dynamic road. */
function dynamicCutSentence(result: TreeAnalysis, facts: ResultFacts): string {
  const lead = "本事故树含动态门，顶事件是否发生与基本事件的失效顺序有关，故不求解静态的最小割集，而以最小割序表示导致顶事件发生的途径";
  if (!facts.quantitative) return lead + "；因部分基本事件缺少发生概率（失效率）数据，本次未求解最小割序。";
  const seqs = result.min_cut_sequences ?? [];
  if (!facts.sequencesComplete) {
    return seqs.length > 0
      ? `${lead}；最小割序的搜索超出规模上限，下表所列 ${seqs.length} 组并不完整。`
      : lead + "；最小割序的搜索超出规模上限，本次未能求得最小割序。";
  }
  if (seqs.length === 0) return lead + "；本次未求得最小割序。";
  return `${lead}：共求得最小割序 ${seqs.length} 组，其中${orderSummary(seqs.map((s) => s.events))}，详见下文最小割序表。`;
}

export function cutSetSentence(result: TreeAnalysis, facts: ResultFacts): string {
  if (facts.dynamic) return dynamicCutSentence(result, facts);
  if (!facts.cutSetsComputed) return monteCarloNoSets("最小割集", facts);
  const sets = result.min_cut_sets;
  if (sets.length === 0) return `本事故树未求得最小割集：${HOUSES_NEVER}。`;
  const n = sets.length;
  // sets that share an event are routes, not independent ones
  const shared = sharesEvents(sets);
  const text =
    `共求得最小割集 ${n} 组，其中${orderSummary(sets)}。最小割集是导致顶事件发生的基本事件的最小组合，` +
    (n === 1
      ? "代表顶事件发生的 1 条途径；"
      : shared
        ? `代表顶事件发生的 ${n} 条途径（部分割集含有相同的基本事件，各途径并不相互独立）；`
        : `代表顶事件发生的 ${n} 条途径（各割集没有共同的基本事件，途径相互独立）；`) +
    "割集阶数越低，所含基本事件越少，越容易发生，危险性越大。";
  return facts.constant === "const_true" ? `${text}其中零阶割集为空集，表明${HOUSES_ALWAYS}，无需任何基本事件发生。` : text;
}

/** Some event is in two or more of the sets. */
function sharesEvents(sets: readonly (readonly string[])[]): boolean {
  const seen = new Set<string>();
  for (const set of sets) {
    for (const id of new Set(set)) {
      if (seen.has(id)) return true;
      seen.add(id);
    }
  }
  return false;
}

export function pathSetSentence(result: TreeAnalysis, facts: ResultFacts): string {
  if (!facts.dynamic && !facts.cutSetsComputed) return monteCarloNoSets("最小径集", facts);
  const sets = result.min_path_sets;
  if (sets.length === 0) return facts.constant === "const_true" ? `本事故树未求得最小径集：${HOUSES_ALWAYS}。` : "本事故树未求得最小径集。";
  return (
    `共求得最小径集 ${sets.length} 组，其中${orderSummary(sets)}。` +
    (facts.dynamic ? "（按动态门的静态逻辑骨架求得，不计失效顺序。）" : "") +
    "最小径集是保证顶事件不发生所需同时确保不发生的基本事件的最小组合，是制定预防与控制措施的重要依据。"
  );
}

/** The overview's paragraph on how the result was computed. */
export function methodParagraph(facts: ResultFacts, reason?: MonteCarloReason | null): string {
  const lead = "本次分析使用 Kolve 事故树分析软件建模与计算";
  if (facts.estimate) {
    return `${lead}，顶事件发生概率${estimateCause(reason, facts.asked)}，结果为带统计误差的估计值，其精度以 95% 置信区间表示。`;
  }
  if (!facts.quantitative && !facts.dynamic && !facts.cutSetsComputed) {
    return `${lead}。本次选用蒙特卡洛法求解，因部分基本事件缺少发生概率数据，未计算顶事件发生概率，亦未求解最小割集与最小径集。`;
  }
  if (!facts.quantitative) {
    return facts.dynamic
      ? `${lead}。本事故树含动态门，且部分基本事件缺少发生概率（失效率）数据，本次仅开展定性分析，未计算顶事件发生概率与最小割序。`
      : `${lead}。因部分基本事件缺少发生概率数据，本次仅求解最小割集、最小径集与结构重要度（定性分析），未计算顶事件发生概率与概率重要度、临界重要度。`;
  }
  if (facts.dynamic) {
    return `${lead}。本事故树含动态门，顶事件发生概率采用连续时间马尔可夫链（CTMC）精确求解；静态重要度不适用于动态门，本次不进行重要度分析。`;
  }
  return `${lead}，顶事件发生概率与各类重要度均采用精确算法求解，结果为精确解而非近似估计。`;
}

export function topProbabilitySentence(top: number, facts: ResultFacts): string {
  if (facts.dynamic) {
    return `经连续时间马尔可夫链（CTMC）精确求解，本事故树顶事件在任务时间内的发生概率为 ${fmt(top)}。该值为精确解，而非近似估计。`;
  }
  return `经精确概率计算，本事故树顶事件的发生概率为 ${fmt(top)}。该值为精确解，而非近似估计。`;
}

export function importanceSentence(facts: ResultFacts): string | undefined {
  if (!facts.quantitative || !facts.probabilityImportance) return undefined;
  const top = rankedTop(facts.importance.map((r) => ({ event: r.event, value: r.fussellVesely })));
  if (top.events.length === 0) return undefined;
  return (
    `按临界重要度（Fussell-Vesely）排序，对顶事件发生贡献最大的基本事件依次为 ${rankedText(top)}，` +
    "表明控制上述事件对降低顶事件发生概率最为有效，应作为安全管理与隐患治理的重点管控对象。"
  );
}

/** The importance chapter's notice where no importance table is given; none where one is. */
export function importanceNotice(facts: ResultFacts): string | undefined {
  if (facts.dynamic) return DYNAMIC_IMPORTANCE_NOTICE;
  if (!facts.cutSetsComputed) {
    return "本次采用蒙特卡洛法求解，未求解最小割集，亦未计算各基本事件的结构重要度、概率重要度与临界重要度，故本次不进行重要度分析。";
  }
  return undefined;
}

function weakPoints(result: TreeAnalysis, facts: ResultFacts): string {
  const head = "结构薄弱环节：";
  if (!facts.dynamic && !facts.cutSetsComputed) {
    return head + "本次采用蒙特卡洛法求解，未求解最小割集，无法据此识别单点失效等结构薄弱环节；如需识别，可改用精确法求解最小割集后再作判断。";
  }
  if (facts.constant === "const_false") return `${head}${HOUSES_NEVER}，不存在导致顶事件的基本事件组合；屋形事件状态改变时应重新分析。`;
  if (facts.constant === "const_true") {
    return `${head}${HOUSES_ALWAYS}（存在零阶最小割集，即空集），与各基本事件是否发生无关；应首先核查屋形事件所表示的边界条件，消除使顶事件必然发生的条件。`;
  }
  const single = singlePointEvents(result, facts);
  const unit = facts.dynamic ? "最小割序" : "最小割集";
  if (single.length > 0) {
    return (
      `${head}本事故树存在一阶${unit} ${single.length} 组（${joinCn(single)}），任一相应基本事件单独发生即可导致顶事件，` +
      "是系统最薄弱的环节，应优先通过消除危险源、增设冗余或联锁加以控制。"
    );
  }
  if (facts.dynamic && !facts.sequencesComplete) {
    return `${head}本次未能完整求得最小割序，无法据此判断是否存在单点失效；应逐一核查可单独导致顶事件的基本事件（含功能相关门的触发事件）。`;
  }
  if (facts.dynamic && (result.min_cut_sequences ?? []).length === 0) {
    return `${head}本次未求得最小割序，无法据此识别结构薄弱环节。`;
  }
  return (
    `${head}本事故树无一阶${unit}，顶事件的发生需两个及以上基本事件同时发生${facts.dynamic ? "（或按一定顺序相继失效）" : ""}，系统具备一定的固有安全性；` +
    `仍应重点关注低阶（如二阶）${unit}所对应的基本事件组合。`
  );
}

function probabilityDirection(q: TreeAnalysis["quantitative"], ranked: boolean, facts: ResultFacts, trials: number): string {
  const top = q?.top_probability;
  const head = "降概率方向：";
  if (top === undefined) {
    return head + "建议补充各基本事件的发生概率数据后开展定量分析，量化各基本事件对顶事件的贡献，为风险分级管控与措施投入优先级提供依据。";
  }
  // an estimate is stated with its interval; one without a hit as its bound, never as 0
  const value = facts.estimate && q ? `当前顶事件发生概率估计${estimateTexts(q, trials).valueText}。` : `当前顶事件发生概率为 ${fmt(top)}。`;
  if (facts.constant === "const_false") return `${head}${value}${HOUSES_NEVER}，应保持屋形事件所表示的边界条件。`;
  if (facts.constant === "const_true") return `${head}${value}${HOUSES_ALWAYS}，降低基本事件的发生概率无法降低顶事件发生概率，应首先改变使其必然发生的条件。`;
  const target = ranked
    ? "针对上述重点事件采取防控措施、降低其发生概率"
    : facts.dynamic
      ? "针对低阶最小割序所含的基本事件采取防控措施、降低其失效率"
      : facts.cutSetsComputed
        ? "针对低阶最小割集所含的基本事件采取防控措施、降低其发生概率"
        : "针对各基本事件采取防控措施、降低其发生概率";
  const priority = facts.probabilityImportance ? "，建议结合概率重要度确定投入优先级。" : "。";
  return `${head}${value}${target}，可有效降低顶事件发生概率${priority}`;
}

/** The built-in conclusion chapter. */
export function conclusionOf(result: TreeAnalysis, facts: ResultFacts, trials: number): string[] {
  const out = [weakPoints(result, facts)];
  const q = result.quantitative;
  const byProbability = q !== null && facts.probabilityImportance;
  const ranking = rankedTop(facts.importance.map((r) => ({ event: r.event, value: byProbability ? r.fussellVesely : r.structural })));
  // A ranking by structural importance stands in only where probabilities are missing.
  const ranked = ranking.events.length > 0 && (byProbability || q === null);
  if (ranked) {
    out.push(
      `优先管控对象：按${byProbability ? "临界重要度" : "结构重要度"}排序，${rankedText(ranking)} 对顶事件的影响最大，` +
        "应重点落实监测、维护、检验与管理措施，降低其发生概率或提高其可靠性。",
    );
  }
  out.push(probabilityDirection(q, ranked, facts, trials));
  const routes = facts.dynamic
    ? "最小割序（事故途径）与最小径集（预防途径）"
    : facts.cutSetsComputed
      ? "最小割集（事故途径）与最小径集（预防途径）"
      : "事故树所示的事故途径";
  out.push(`综合措施：应结合${routes}分析结果，从消除危险源、增设安全屏障、完善管理制度与应急处置等方面制定针对性对策措施，形成纵深防御。`);
  return out;
}
