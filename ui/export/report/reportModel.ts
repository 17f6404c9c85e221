// Everything the Word report says, decided from the project, its analysis,
// the user's report info and the derivation view; no network access.
import { nodesInOrder } from "../../document/projectModel";
import { compareIds, sortIds } from "../../document/idFormat";
import type { ProcessView, TreeAnalysis } from "../../document/engineTypes";
import { childrenOf, hasOwn, isGateNode, nodeOf, type Project, type ReportInfo, type TreeNode } from "../../document/treeModel";
import { hasDynamicGates, hasRateEvents, spareRoleOf } from "../../document/treeClassify";
import { effectiveProb } from "../../document/nodeFacts";
import { isZeroHitEstimate, mcTrialsOf } from "../../results/resultHelpers";
import { estimateTexts } from "./reportEstimate";
import { expForm, fmt, importanceText, joinCn, percentText } from "./reportFormat";
import { resultFacts, type ResultFacts } from "./reportFacts";
import {
  conclusionOf,
  cutSetSentence,
  importanceNotice,
  importanceSentence,
  methodParagraph,
  pathSetSentence,
  topProbabilitySentence,
} from "./reportStatements";
import { spareModeLabel } from "./reportWords";
import { processBlocksOf, type ProcessBlock } from "./reportProcess";
import { referencesOf } from "./reportReferences";
import { firstRanked, setComparer, setTexter, sortedMembers } from "./reportRanking";

export { orderSummary } from "./reportStatements";
export type { MathRun } from "./reportProcess";

import { LIST_LIMIT } from "./reportWords";

interface ReportEventRow {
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
  /** The transfers the project itself sets (its breaks): the figures of chapter 二 say why the tree is in parts. */
  ownTransfers: number;
  /** The result is a Monte Carlo estimate (it has a standard error). */
  estimate: boolean;
  gates: { id: string; label: string; gateTypeLabel: string }[];
  overviewParagraphs: string[];
  authorDate?: string;
  /** The author (编制人) of the report info, for the file's properties. */
  author?: string;
  basicEvents: ReportEventRow[];
  cutSets: { index: number; eventsText: string; order: number; probText?: string }[];
  cutSetSentence: string;
  /** The static minimal cut sets were computed: without them the report gives no cut-set table. */
  cutSetsComputed: boolean;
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
  /** What the contribution column is a share of: the sum of the cut sets' probabilities, and how that sum stands to P(T). */
  cutContribNote?: string;
  mcConfidenceSentence?: string;
  importanceApplicable: boolean;
  /** Why the report draws no F(t) curve where one was computed: it would mean nothing. */
  curveOmission?: string;
  /** Why the importance chapter has no table (dynamic gates, or no cut sets on the Monte Carlo road). */
  importanceNotice?: string;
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
      const standby = children
        .slice(1)
        .map((id) => nodeOf(project, id))
        .find((n) => n !== undefined);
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

function overviewParagraphs(info: ReportInfo, facts: ResultFacts, q: TreeAnalysis["quantitative"]): string[] {
  const out: string[] = [];
  if (trimmed(info.subject)) out.push(`本报告的分析对象为${trimmed(info.subject)}。`);
  if (trimmed(info.boundary)) out.push(`系统边界与基本假设：${trimmed(info.boundary)}。`);
  out.push(
    "事故树分析（Fault Tree Analysis，FTA）是一种自顶向下的演绎分析方法：以系统中不希望发生的事故（顶事件）为分析目标，" +
      "逐层向下分析导致该事件发生的各种直接与间接原因，用逻辑门（与门、或门、表决门等）表示事件间的因果与逻辑关系，" +
      "最终构成一棵以基本事件为底端的树状逻辑模型。",
    "基于事故树可开展定性分析（求解最小割集与最小径集，识别导致事故的各种途径与预防途径）与定量分析" +
      "（在已知各基本事件发生概率时，计算顶事件发生概率并求解各基本事件的重要度）。",
    methodParagraph(facts, q?.monte_carlo_reason),
  );
  return out;
}

function authorDate(info: ReportInfo): string | undefined {
  const parts: string[] = [];
  if (trimmed(info.author)) parts.push("编制人：" + trimmed(info.author));
  if (trimmed(info.date)) parts.push("日期：" + trimmed(info.date));
  return parts.length > 0 ? parts.join("　　") : undefined;
}

/**
 * Why an F(t) curve would mean nothing: every event has a fixed probability
 * (the top's probability does not grow with time), or a Monte Carlo run saw
 * no failure (the sampled curve is 0 everywhere).
 */
function curveOmission(project: Project, result: TreeAnalysis): string | undefined {
  if (!hasRateEvents(project) && !hasDynamicGates(project)) {
    return "本事故树各基本事件均以定值概率给出、不含动态门，顶事件发生概率不随时间变化，不可靠度曲线 F(t) 没有意义，故本报告不绘制该曲线。";
  }
  if (isZeroHitEstimate(result)) {
    return "蒙特卡洛采样中顶事件无一次发生，采样所得的不可靠度曲线 F(t) 处处为 0，不能反映真实的不可靠度（仅知其低于上述上界），故本报告不绘制该曲线。";
  }
  return undefined;
}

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
  const facts = resultFacts(project, result);
  const { quantitative, estimate, dynamic } = facts;
  const nodes = nodesInOrder(project.tree);
  const trials = mcTrialsOf(project);

  const gates = nodes
    .filter((n) => isGateNode(n))
    .sort((a, b) => compareIds(a.id, b.id))
    .map((n) => ({ id: n.id, label: n.label, gateTypeLabel: gateTypeLabel(project, n) }));
  const basicEvents = nodes
    .filter((n) => EVENT_KINDS.has(n.kind))
    .sort((a, b) => compareIds(a.id, b.id))
    .map((n) => eventRow(project, n));

  // Only the listed rows get their sets' texts: a large tree has tens of thousands of sets.
  const cutSetText = setTexter(result.min_cut_sets);
  const cutSorted = sortedMembers(result.min_cut_sets);
  const compareSets = setComparer();
  const cutProb = (i: number) => (q ? q.cut_set_probability[i] : undefined);
  const cutOrder = (i: number) => result.min_cut_sets[i].length;
  const cutSets = firstRanked(
    result.min_cut_sets.length,
    LIST_LIMIT,
    (a, b) => {
      if (quantitative) {
        const pa = cutProb(a) ?? -Infinity;
        const pb = cutProb(b) ?? -Infinity;
        if (pa !== pb) return pb - pa;
      }
      return cutOrder(a) - cutOrder(b);
    },
    (a, b) => compareSets(cutSorted(a), cutSorted(b)),
  ).map((c, i) => {
    const prob = cutProb(c);
    return { index: i + 1, eventsText: cutSetText(c), order: cutOrder(c), ...(prob !== undefined ? { probText: fmt(prob) } : {}) };
  });
  const pathSetText = setTexter(result.min_path_sets);
  const pathSorted = sortedMembers(result.min_path_sets);
  const pathOrder = (i: number) => result.min_path_sets[i].length;
  const pathSets = firstRanked(
    result.min_path_sets.length,
    LIST_LIMIT,
    (a, b) => pathOrder(a) - pathOrder(b),
    (a, b) => compareSets(pathSorted(a), pathSorted(b)),
  ).map((p, i) => ({ index: i + 1, eventsText: pathSetText(p), order: pathOrder(p) }));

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
  let cutContribNote: string | undefined;
  if (q) {
    const sum = q.cut_set_probability.reduce((a, b) => a + b, 0);
    if (sum > 0 && result.min_cut_sets.length > 0) {
      const over = Number(sum.toPrecision(12)) > Number(q.top_probability.toPrecision(12));
      cutContribNote =
        `表中贡献占比为该割集发生概率占全部 ${result.min_cut_sets.length} 组最小割集概率之和（${fmt(sum)}）的比例，而非占顶事件发生概率 P(T)＝${fmt(q.top_probability)} 的比例` +
        (over ? "；因不同割集可能同时发生，割集概率之和大于 P(T)。" : "。");
    }
    const total = sum === 0 ? 1 : sum;
    const p = (i: number) => cutProb(i) ?? 0;
    cutContrib = firstRanked(
      result.min_cut_sets.length,
      LIST_LIMIT,
      (a, b) => p(b) - p(a),
      (a, b) => a - b,
    ).map((c, i) => ({
      index: i + 1,
      eventsText: cutSetText(c),
      probText: fmt(p(c)),
      contribText: percentText(p(c) / total),
    }));
  }

  const importance = facts.importance.map((r) => ({
    event: r.event,
    structuralText: importanceText(r.structural),
    birnbaumText: importanceText(r.birnbaum),
    fussellVeselyText: importanceText(r.fussellVesely),
    rawText: importanceText(r.raw),
    rrwText: importanceText(r.rrw),
  }));

  const missing = sortIds(result.missing_prob_events);
  const omission = curveOmission(project, result);
  const model: ReportModel = {
    title: trimmed(options.title) || trimmed(project.meta.name) || "事故树",
    quantitative,
    dynamic,
    rateEvents: hasRateEvents(project),
    ownTransfers: Object.keys(project.breaks ?? {}).filter((id) => Object.hasOwn(project.tree.nodes, id)).length,
    estimate,
    gates,
    overviewParagraphs: overviewParagraphs(info, facts, q),
    basicEvents,
    cutSets,
    cutSetSentence: cutSetSentence(result, facts),
    cutSetsComputed: facts.cutSetsComputed,
    pathSets,
    pathSetSentence: pathSetSentence(result, facts),
    importance,
    conclusion: conclusionOf(result, facts, trials),
    processBlocks: processBlocksOf(process, { cutSets: facts.cutSetsComputed ? result.min_cut_sets.length : null }),
    references: referencesOf(facts),
    cutSeqs,
    cutContrib,
    importanceApplicable: importanceNotice(facts) === undefined,
    curveAvailable: curveAvailable && omission === undefined,
    cutSetsTotal: result.min_cut_sets.length,
    pathSetsTotal: result.min_path_sets.length,
    cutSeqsTotal: seqsAll.length,
  };
  if (q && omission !== undefined) model.curveOmission = omission;
  if (cutContrib.length > 0 && cutContribNote) model.cutContribNote = cutContribNote;
  if (trimmed(info.author)) model.author = trimmed(info.author);
  const ad = authorDate(info);
  if (ad) model.authorDate = ad;
  if (!q) {
    model.qualitativeOnlyStatement =
      missing.length === 0
        ? ""
        : "本次分析仅开展定性分析。如需开展定量分析（顶事件发生概率、概率重要度、临界重要度等），尚需补充下列基本事件的发生概率数据：" + joinCn(missing) + "。";
  } else if (estimate) {
    const texts = estimateTexts(q, trials);
    model.topProbabilitySentence = texts.topSentence;
    model.mcConfidenceSentence = texts.confidenceSentence;
  } else {
    model.topProbabilitySentence = topProbabilitySentence(q.top_probability, facts);
  }
  const notice = importanceNotice(facts);
  if (notice) model.importanceNotice = notice;
  const imp = importanceSentence(facts);
  if (imp) model.importanceSentence = imp;
  if (seqsAll.length > 0) {
    model.cutSeqSentence =
      (facts.cutSetsComputed || result.min_cut_sets.length > 0
        ? `本事故树含动态门，除最小割集外进一步给出最小割序 ${seqsAll.length} 组——即导致顶事件发生的基本事件失效顺序。`
        : `下表给出最小割序 ${seqsAll.length} 组——即导致顶事件发生的基本事件失效顺序。`) +
      '存在时序约束者（如冷备：备件不先于主件失效）标注为"有序"，其余标注为"无序"。';
  }
  return model;
}
