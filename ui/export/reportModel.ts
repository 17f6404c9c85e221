// Everything the Word report says, decided from the project, its analysis,
// the user's report info and the derivation view; no network access.
import { compareIds, sortIds, type ProcessView, type TreeAnalysis } from "../document/analysisClient";
import { childrenOf, hasOwn, isGateNode, nodeOf, type Project, type ReportInfo, type TreeNode } from "../document/treeModel";
import { hasDynamicGates, hasRateEvents, spareRoleOf } from "../document/treeClassify";
import { effectiveProb } from "../editor/nodeWidgets";
import { cutSetOrderCounts, importanceRows, isMonteCarloResult, mcTrialsOf } from "../results/resultHelpers";
import { expForm, fmt, importanceText, joinCn } from "./reportFormat";
import { chineseNumeral, spareModeLabel } from "./reportWords";
import { processBlocksOf, type ProcessBlock } from "./reportProcess";
import { referencesOf } from "./reportReferences";

export { chineseNumeral, dynamicImportanceNotice, spareModeLabel } from "./reportWords";
export { sanitizeFileName } from "./fileNames";
export type { MathRun, ProcessBlock } from "./reportProcess";

export const LIST_LIMIT = 20;

export interface ReportEventRow {
  id: string;
  label: string;
  typeLabel: string;
  probText: string;
  probSource: string;
  rateText?: string;
  dormancyText?: string;
  roleText?: string;
}

export interface ReportModel {
  title: string;
  quantitative: boolean;
  dynamic: boolean;
  /** Some leaf is given by a failure rate: the events table shows λ beside the effective q. */
  rateEvents: boolean;
  /** The result is a Monte Carlo estimate (it has a standard error). */
  estimate: boolean;
  gates: { id: string; label: string; gateTypeLabel: string }[];
  overviewParagraphs: string[];
  authorDate?: string;
  basicEvents: ReportEventRow[];
  cutSets: { index: number; eventsText: string; order: number; probText?: string }[];
  cutSetSentence: string;
  pathSets: { index: number; eventsText: string; order: number }[];
  pathSetSentence: string;
  qualitativeOnlyStatement?: string;
  topProbabilitySentence?: string;
  importance: {
    event: string;
    structuralText: string;
    birnbaumText: string;
    fussellVeselyText: string;
    rawText: string;
    rrwText: string;
  }[];
  importanceSentence?: string;
  conclusion: string[];
  processBlocks: ProcessBlock[];
  references: string[];
  cutSeqs: { index: number; seqText: string; order: number; orderedText: string; probText?: string }[];
  cutSeqSentence?: string;
  cutContrib: { index: number; eventsText: string; probText: string; contribText: string }[];
  mcConfidenceSentence?: string;
  importanceApplicable: boolean;
  curveAvailable: boolean;
  cutSetsTotal: number;
  pathSetsTotal: number;
  cutSeqsTotal: number;
}

const TYPE_LABELS: Record<string, string> = {
  basic: "基本事件",
  undeveloped: "未展开事件",
  conditional: "条件事件",
  house: "屋形事件",
};

const EVENT_KINDS = new Set(Object.keys(TYPE_LABELS));

const trimmed = (text: string | undefined | null) => (typeof text === "string" ? text.trim() : "");

/** A Monte Carlo estimate of a tree without dynamic gates comes without cut or path sets. */
function setsNotComputed(result: TreeAnalysis): boolean {
  return isMonteCarloResult(result) && result.min_cut_sets.length === 0;
}

/** The 95 % interval of a Monte Carlo estimate; for p = 0 the rule-of-three bound [0, 3/N]. */
export function confidenceInterval(p: number, sigma: number, trials: number): [number, number] {
  if (p === 0) return [0, Math.min(1, 3 / trials)];
  return [Math.max(0, p - 1.96 * sigma), Math.min(1, p + 1.96 * sigma)];
}

export function orderSummary(sets: readonly (readonly string[])[]): string {
  return joinCn(cutSetOrderCounts(sets).map(({ order, count }) => `${chineseNumeral(order)}阶 ${count} 组`));
}

export function cutSetSentence(result: TreeAnalysis): string {
  if (setsNotComputed(result)) return "本次采用蒙特卡洛法求解顶事件发生概率，未求解最小割集。";
  const sets = result.min_cut_sets;
  if (sets.length === 0) return "本事故树未求得最小割集。";
  const n = sets.length;
  return (
    `共求得最小割集 ${n} 组，其中${orderSummary(sets)}。最小割集是导致顶事件发生的基本事件的最小组合，` +
    `代表顶事件发生的 ${n} 条独立途径；割集阶数越低，所含基本事件越少，越容易发生，危险性越大。`
  );
}

function pathSetSentence(result: TreeAnalysis): string {
  if (setsNotComputed(result)) return "本次采用蒙特卡洛法求解顶事件发生概率，未求解最小径集。";
  const sets = result.min_path_sets;
  if (sets.length === 0) return "本事故树未求得最小径集。";
  return (
    `共求得最小径集 ${sets.length} 组，其中${orderSummary(sets)}。` +
    "最小径集是保证顶事件不发生所需同时确保不发生的基本事件的最小组合，是制定预防与控制措施的重要依据。"
  );
}

/** Events with a value of the measure, highest first, ties in id order; the first three. */
function topThree(entries: readonly { event: string; value: number | undefined }[]): string[] {
  return entries
    .filter((e): e is { event: string; value: number } => typeof e.value === "number")
    .sort((a, b) => b.value - a.value || compareIds(a.event, b.event))
    .slice(0, 3)
    .map((e) => e.event);
}

export function importanceSentence(result: TreeAnalysis): string | undefined {
  if (!result.quantitative) return undefined;
  const top = topThree(importanceRows(result).map((r) => ({ event: r.event, value: r.fussellVesely })));
  if (top.length === 0) return undefined;
  return (
    `按临界重要度（Fussell-Vesely）排序，对顶事件发生贡献最大的基本事件依次为 ${joinCn(top)}，` +
    "表明控制上述事件对降低顶事件发生概率最为有效，应作为安全管理与隐患治理的重点管控对象。"
  );
}

export function singlePointEvents(result: TreeAnalysis): string[] {
  return sortIds(result.min_cut_sets.filter((s) => s.length === 1).map((s) => s[0]));
}

function gateTypeLabel(project: Project, node: TreeNode): string {
  const spec = node.gate;
  const children = childrenOf(node);
  switch (spec?.type) {
    case "and":
      return "与门";
    case "or":
      return "或门";
    case "vote":
      return `表决门（${typeof spec.k === "number" ? spec.k : 1}/${children.length}）`;
    case "inhibit":
      return "禁门";
    case "pand":
      return "优先与门 PAND";
    case "seq":
      return "顺序门 SEQ";
    case "fdep":
      return "功能相关门 FDEP";
    case "spare": {
      const standby = children.slice(1).map((id) => nodeOf(project, id)).find((n) => n !== undefined);
      const alpha = typeof standby?.dormancy === "number" ? standby.dormancy : 0;
      return `备件门 SPARE（${spareModeLabel(alpha)}）`;
    }
    default:
      return "逻辑门";
  }
}

function eventRow(project: Project, node: TreeNode): ReportEventRow {
  const row: ReportEventRow = {
    id: node.id,
    label: node.label,
    typeLabel: TYPE_LABELS[node.kind],
    probText: "—",
    probSource: node.probSource ?? "",
  };
  if (node.kind === "house") {
    row.probText = node.state === true ? "发生 (1)" : "不发生 (0)";
    return row;
  }
  // The q the analysis used: for a rate, its value at the task time.
  const q = effectiveProb(node.probMode, node.prob, node.rate, project.taskTime);
  if (q !== null) row.probText = fmt(q);
  if (node.probMode === "rate" && typeof node.rate === "number") row.rateText = expForm(node.rate, 1);
  const role = spareRoleOf(project, node.id);
  if (role) row.roleText = role.role === "primary" ? "主件" : "备件";
  if (role?.role === "standby" && hasOwn(node, "dormancy")) {
    const alpha = typeof node.dormancy === "number" ? node.dormancy : 0;
    row.dormancyText = `${alpha}（${spareModeLabel(alpha)}）`;
  }
  return row;
}

function overviewParagraphs(info: ReportInfo, estimate: boolean): string[] {
  const out: string[] = [];
  if (trimmed(info.subject)) out.push(`本报告的分析对象为${trimmed(info.subject)}。`);
  if (trimmed(info.boundary)) out.push(`系统边界与基本假设：${trimmed(info.boundary)}。`);
  out.push(
    "事故树分析（Fault Tree Analysis，FTA）是一种自顶向下的演绎分析方法：以系统中不希望发生的事故（顶事件）为分析目标，" +
      "逐层向下分析导致该事件发生的各种直接与间接原因，用逻辑门（与门、或门、表决门等）表示事件间的因果与逻辑关系，" +
      "最终构成一棵以基本事件为底端的树状逻辑模型。",
    "基于事故树可开展定性分析（求解最小割集与最小径集，识别导致事故的各种途径与预防途径）与定量分析" +
      "（在已知各基本事件发生概率时，计算顶事件发生概率并求解各基本事件的重要度）。",
    estimate
      ? "本次分析使用 Kolve 事故树分析软件建模与计算，顶事件发生概率采用蒙特卡洛模拟估计，" +
          "结果为带统计误差的估计值，其精度以 95% 置信区间表示。"
      : "本次分析使用 Kolve 事故树分析软件建模与计算，顶事件发生概率与各类重要度均采用精确算法求解，结果为精确解而非近似估计。",
  );
  return out;
}

function authorDate(info: ReportInfo): string | undefined {
  const parts: string[] = [];
  if (trimmed(info.author)) parts.push("编制人：" + trimmed(info.author));
  if (trimmed(info.date)) parts.push("日期：" + trimmed(info.date));
  return parts.length > 0 ? parts.join("　　") : undefined;
}

function conclusionOf(result: TreeAnalysis): string[] {
  const out: string[] = [];
  const single = singlePointEvents(result);
  if (setsNotComputed(result)) {
    out.push(
      "结构薄弱环节：本次采用蒙特卡洛法求解，未求解最小割集，无法据此识别单点失效等结构薄弱环节；" +
        "如需识别，可改用精确法求解最小割集后再作判断。",
    );
  } else if (single.length > 0) {
    out.push(
      `结构薄弱环节：本事故树存在一阶最小割集 ${single.length} 组（${joinCn(single)}），任一相应基本事件单独发生即可导致顶事件，` +
        "是系统最薄弱的环节，应优先通过消除危险源、增设冗余或联锁加以控制。",
    );
  } else {
    out.push(
      "结构薄弱环节：本事故树无一阶最小割集，顶事件的发生需两个及以上基本事件同时发生，系统具备一定的固有安全性；" +
        "仍应重点关注低阶（如二阶）割集所对应的基本事件组合。",
    );
  }
  const q = result.quantitative;
  const rows = importanceRows(result);
  const ranking = topThree(rows.map((r) => ({ event: r.event, value: q ? r.fussellVesely : r.structural })));
  if (ranking.length > 0) {
    out.push(
      `优先管控对象：按${q ? "临界重要度" : "结构重要度"}排序，${joinCn(ranking)} 对顶事件的影响最大，` +
        "应重点落实监测、维护、检验与管理措施，降低其发生概率或提高其可靠性。",
    );
  }
  if (q) {
    out.push(
      `降概率方向：当前顶事件发生概率${isMonteCarloResult(result) ? "估计值" : ""}为 ${fmt(q.top_probability)}。针对上述重点事件采取防控措施、降低其发生概率，` +
        "可有效降低顶事件发生概率，建议结合概率重要度确定投入优先级。",
    );
  } else {
    out.push(
      "降概率方向：建议补充各基本事件的发生概率数据后开展定量分析，量化各基本事件对顶事件的贡献，为风险分级管控与措施投入优先级提供依据。",
    );
  }
  out.push(
    "综合措施：应结合最小割集（事故途径）与最小径集（预防途径）分析结果，从消除危险源、增设安全屏障、完善管理制度与应急处置等方面制定针对性对策措施，形成纵深防御。",
  );
  return out;
}

const byText = (a: { eventsText: string }, b: { eventsText: string }) => a.eventsText.localeCompare(b.eventsText);

/** The number of the chapter 定量分析: 六 with a calculation chapter before it, else 五. */
export function quantitativeChapter(model: Pick<ReportModel, "processBlocks">): number {
  return model.processBlocks.length > 0 ? 6 : 5;
}

export function buildReportModel(
  project: Project,
  result: TreeAnalysis,
  info: ReportInfo,
  options: { title?: string },
  process: ProcessView | null | undefined,
  curveAvailable = false,
): ReportModel {
  const q = result.quantitative;
  const quantitative = q !== null;
  const estimate = isMonteCarloResult(result);
  const dynamic = hasDynamicGates(project);
  const nodes = Object.values(project.tree.nodes);
  const trials = mcTrialsOf(project);

  const gates = nodes
    .filter((n) => isGateNode(n))
    .sort((a, b) => compareIds(a.id, b.id))
    .map((n) => ({ id: n.id, label: n.label, gateTypeLabel: gateTypeLabel(project, n) }));
  const basicEvents = nodes
    .filter((n) => EVENT_KINDS.has(n.kind))
    .sort((a, b) => compareIds(a.id, b.id))
    .map((n) => eventRow(project, n));

  const cutSetsAll = result.min_cut_sets.map((set, i) => ({
    eventsText: joinCn(sortIds(set)),
    order: set.length,
    prob: q ? q.cut_set_probability[i] : undefined,
  }));
  const cutSets = [...cutSetsAll]
    .sort((a, b) => {
      if (quantitative) {
        const pa = a.prob ?? -Infinity;
        const pb = b.prob ?? -Infinity;
        if (pa !== pb) return pb - pa;
      }
      return a.order - b.order || byText(a, b);
    })
    .slice(0, LIST_LIMIT)
    .map((c, i) => ({
      index: i + 1,
      eventsText: c.eventsText,
      order: c.order,
      ...(c.prob !== undefined ? { probText: fmt(c.prob) } : {}),
    }));
  const pathSets = result.min_path_sets
    .map((set) => ({ eventsText: joinCn(sortIds(set)), order: set.length }))
    .sort((a, b) => a.order - b.order || byText(a, b))
    .slice(0, LIST_LIMIT)
    .map((p, i) => ({ index: i + 1, ...p }));

  const seqsAll = result.min_cut_sequences ?? [];
  const cutSeqs = seqsAll
    .map((s, i) => ({ s, i }))
    .sort((a, b) => {
      const pa = a.s.probability ?? -Infinity;
      const pb = b.s.probability ?? -Infinity;
      return pb - pa || a.s.events.length - b.s.events.length || a.i - b.i;
    })
    .slice(0, LIST_LIMIT)
    .map(({ s }, i) => ({
      index: i + 1,
      seqText: s.events.join(s.ordered ? " → " : "·"),
      order: s.events.length,
      orderedText: s.ordered ? "有序" : "无序",
      ...(s.probability !== null ? { probText: fmt(s.probability) } : {}),
    }));

  let cutContrib: ReportModel["cutContrib"] = [];
  if (q) {
    const sum = q.cut_set_probability.reduce((a, b) => a + b, 0);
    const total = sum === 0 ? 1 : sum;
    cutContrib = cutSetsAll
      .map((c, i) => ({ c, i, p: c.prob ?? 0 }))
      .sort((a, b) => b.p - a.p || a.i - b.i)
      .slice(0, LIST_LIMIT)
      .map(({ c, p }, i) => ({
        index: i + 1,
        eventsText: c.eventsText,
        probText: fmt(p),
        contribText: ((p / total) * 100).toFixed(1) + "%",
      }));
  }

  const importance = importanceRows(result).map((r) => ({
    event: r.event,
    structuralText: importanceText(r.structural),
    birnbaumText: importanceText(r.birnbaum),
    fussellVeselyText: importanceText(r.fussellVesely),
    rawText: importanceText(r.raw),
    rrwText: importanceText(r.rrw),
  }));

  const missing = sortIds(result.missing_prob_events);
  const model: ReportModel = {
    title: trimmed(options.title) || trimmed(project.meta.name) || "事故树",
    quantitative,
    dynamic,
    rateEvents: hasRateEvents(project),
    estimate,
    gates,
    overviewParagraphs: overviewParagraphs(info, estimate),
    basicEvents,
    cutSets,
    cutSetSentence: cutSetSentence(result),
    pathSets,
    pathSetSentence: pathSetSentence(result),
    importance,
    conclusion: conclusionOf(result),
    processBlocks: processBlocksOf(process),
    references: referencesOf({ dynamic, quantitative, estimate }),
    cutSeqs,
    cutContrib,
    importanceApplicable: !dynamic,
    curveAvailable,
    cutSetsTotal: result.min_cut_sets.length,
    pathSetsTotal: result.min_path_sets.length,
    cutSeqsTotal: seqsAll.length,
  };
  const ad = authorDate(info);
  if (ad) model.authorDate = ad;
  if (!q) {
    model.qualitativeOnlyStatement =
      missing.length === 0
        ? ""
        : "本次分析仅开展定性分析。如需开展定量分析（顶事件发生概率、概率重要度、临界重要度等），尚需补充下列基本事件的发生概率数据：" +
          joinCn(missing) +
          "。";
  } else if (estimate) {
    model.topProbabilitySentence =
      `经蒙特卡洛模拟估计，本事故树顶事件的发生概率约为 ${fmt(q.top_probability)}。` +
      "该值为统计估计值，其 95% 置信区间见下文。";
    const [lo, hi] = confidenceInterval(q.top_probability, q.top_probability_std_error!, trials);
    model.mcConfidenceSentence =
      `本次采用蒙特卡洛法求解，采样 ${trials} 次。顶事件发生概率的点估计为 ${fmt(q.top_probability)}，` +
      `95% 置信区间为 [${fmt(lo)}, ${fmt(hi)}]。`;
  } else {
    model.topProbabilitySentence = `经精确概率计算，本事故树顶事件的发生概率为 ${fmt(q.top_probability)}。该值为精确解，而非近似估计。`;
  }
  const imp = importanceSentence(result);
  if (imp) model.importanceSentence = imp;
  if (seqsAll.length > 0) {
    model.cutSeqSentence =
      `本事故树含动态门，除最小割集外进一步给出最小割序 ${seqsAll.length} 组——即导致顶事件发生的基本事件失效顺序。` +
      '存在时序约束者（如冷备：备件不先于主件失效）标注为"有序"，其余标注为"无序"。';
  }
  return model;
}

