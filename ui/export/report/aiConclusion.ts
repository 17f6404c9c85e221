// The report's conclusion chapter written by the configured AI service. Any
// failure, a missing configuration or the time limit gives null, and the
// report keeps its built-in conclusion.
import { nodesInOrder } from "../../document/projectModel";
import { sortIds, type TreeAnalysis } from "../../document/analysisClient";
import { isGateNode, isLeafNode, nodeOf, type Project } from "../../document/treeModel";
import { isMonteCarloResult, mcTrialsOf } from "../../results/resultHelpers";
import { estimateTexts } from "./reportEstimate";
import { resultFacts, singlePointEvents } from "./reportFacts";
import { cutSetSentence, importanceSentence } from "./reportStatements";
import { fmt, joinCn } from "./reportFormat";

export const CONCLUSION_CONVERSATION = "__report_conclusion__";
const CONCLUSION_TIME_LIMIT = 45000;

interface ChatMessage {
  role: "system" | "user";
  content: string;
}

/** A stream event of the chat call, as far as the conclusion reads it. */
export type ConclusionStreamEvent = { kind: string; text?: unknown };

/** What the conclusion needs of the assistant: its configuration, the chat call and cancel. */
export interface ConclusionChatService {
  config(): { provider: string; model: string; baseUrl: string; key: string | null } | null;
  chat(conversationId: string, messages: ChatMessage[], onEvent: (event: ConclusionStreamEvent) => void): Promise<unknown>;
  cancel(conversationId: string): void;
}

let service: ConclusionChatService | null = null;

/** Connects the conclusion writer to the assistant's chat client (null disconnects it). */
export function setConclusionChatService(next: ConclusionChatService | null): void {
  service = next;
}

const CONCLUSION_SYSTEM_PROMPT =
  "你是资深安全评价工程师。请依据给定的事故树分析结果，撰写安全评价报告中「结论与对策措施建议」一章的正文。要求：语言严谨、专业、客观；" +
  "分条给出结构薄弱环节、重点管控对象与对策措施建议；只使用给定的数据，不得编造概率或事件；不要复述表格，直接给出结论与建议；" +
  "用简体中文，纯文本分段，不使用 Markdown 标记。";

export function conclusionMessages(project: Project, result: TreeAnalysis): ChatMessage[] {
  const nodes = nodesInOrder(project.tree);
  const topNode = nodeOf(project, project.tree.topEventId);
  const houses = nodes.filter((n) => n.kind === "house");
  const houseText =
    houses.length > 0 ? `、屋形事件（边界开关）${houses.length} 个（${joinCn(houses.map((h) => h.id + "=" + (h.state === true ? "发生" : "不发生")))}）` : "";
  const facts = resultFacts(project, result);
  const lines = [
    "【事故树结构】",
    `顶事件：${topNode ? topNode.label : project.tree.topEventId}；共含逻辑门 ${nodes.filter(isGateNode).length} 个、` +
      `基本（底）事件 ${nodes.filter(isLeafNode).length} 个${houseText}。`,
    "",
    "【定性分析】",
    cutSetSentence(result, facts),
  ];
  const single = singlePointEvents(result, facts);
  if (single.length > 0) lines.push(`一阶最小割${facts.dynamic ? "序" : "集"}（单点失效）对应事件：${joinCn(single)}。`);
  lines.push("");
  const q = result.quantitative;
  if (q) {
    const value = isMonteCarloResult(result)
      ? estimateTexts(q, mcTrialsOf(project)).promptText
      : fmt(q.top_probability) + (facts.dynamic ? "（马尔可夫链精确计算）" : "（精确计算）");
    lines.push("【定量分析】", `顶事件发生概率：${value}。`);
    const imp = importanceSentence(facts);
    if (imp) lines.push(imp);
  } else {
    lines.push("【定量分析】", "本次缺少部分基本事件的发生概率数据，仅开展定性分析，未计算顶事件概率与概率/临界重要度。请勿编造概率数值。");
    if (result.missing_prob_events.length > 0) lines.push(`缺概率的基本事件：${joinCn(sortIds(result.missing_prob_events))}。`);
  }
  lines.push("", "请据此撰写「结论与对策措施建议」正文（分条陈述，每条 1~3 句）。");
  return [
    { role: "system", content: CONCLUSION_SYSTEM_PROMPT },
    { role: "user", content: lines.join("\n") },
  ];
}

/** The reply split into paragraphs without bullets or numbering; null when nothing is left. */
export function conclusionParagraphs(text: string): string[] | null {
  const out = text
    .split(/\n+/)
    .map((p) =>
      p
        .trim()
        .replace(/^[-*•]\s*/, "")
        .replace(/^\d+[.、)]\s*/, ""),
    )
    .filter((p) => p !== "");
  return out.length > 0 ? out : null;
}

export async function requestAiConclusion(project: Project, result: TreeAnalysis, timeLimit = CONCLUSION_TIME_LIMIT): Promise<string[] | null> {
  const chat = service;
  const config = chat?.config();
  if (!chat || !config || !config.provider || !config.model) return null;
  const messages = conclusionMessages(project, result);
  return new Promise<string[] | null>((resolve) => {
    let collected = "";
    let ended = false;
    const end = (value: string[] | null) => {
      if (ended) return;
      ended = true;
      clearTimeout(timer);
      resolve(value);
    };
    const timer = setTimeout(() => {
      if (ended) return;
      chat.cancel(CONCLUSION_CONVERSATION);
      end(null);
    }, timeLimit);
    try {
      chat
        .chat(CONCLUSION_CONVERSATION, messages, (event) => {
          if (event.kind === "delta" && typeof event.text === "string") collected += event.text;
          else if (event.kind === "done") end(conclusionParagraphs(collected));
          else if (event.kind === "error") end(null);
        })
        .catch(() => end(null));
    } catch {
      end(null);
    }
  });
}

/** The assistant is set up with a provider and a model, so the conclusion can be asked for. */
export function aiConclusionAvailable(): boolean {
  const config = service?.config();
  return !!config && !!config.provider && !!config.model;
}
