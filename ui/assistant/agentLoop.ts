// One user turn of the assistant: rounds of model reply and tool calls until
// the model calls no tool, a stop rule fires, the round budget is spent or
// the turn is stopped. The loop knows nothing of the chat service or the
// tree: it sees messages and the callbacks of its options.
import type { ChatMessage, WireStreamToolCall } from "./aiConfig";
import { aiDebugLog } from "./aiDebugLog";
import { argumentParseError, idChangedRefusal, systemReminder } from "./prompts";
import { toolStepLabel } from "./toolSchemas";
import type { AgentToolCall, ToolResult } from "./toolTypes";

type AgentStepStatus = "running" | "done" | "error" | "skipped" | "awaiting-confirm";

export interface AgentStep {
  id: string;
  tool: string;
  summary: string;
  status: AgentStepStatus;
  detail?: string;
}

export interface ModelRound {
  reply: string;
  toolCalls: AgentToolCall[];
}

export interface AgentLoopOptions {
  callModel(messages: ChatMessage[], round: number): Promise<ModelRound>;
  onReply?(reply: string, round: number): void;
  onStep(step: AgentStep): void;
  allowTool?(name: string): { ok: true } | { ok: false; error: string };
  guardCall?(call: AgentToolCall): string | null;
  isMajor(name: string): boolean;
  confirm(call: AgentToolCall): Promise<boolean>;
  runTool(call: AgentToolCall): Promise<ToolResult>;
  stopAfter?(call: AgentToolCall, result: ToolResult): boolean;
  maxRounds?: number;
  paceMs?: number;
  /** True once the turn was stopped: no round starts and no reply is acted on after that. */
  isStopped?(): boolean;
}

interface WireToolCall {
  id: string;
  type: "function";
  function: { name: string; arguments: string };
}

/** A completed tool call of the stream as the loop's record. */
export function parseToolCall(call: WireStreamToolCall): AgentToolCall {
  const text = typeof call.arguments === "string" ? call.arguments.trim() : "";
  const base = { id: call.id, name: call.name };
  if (text === "") return { ...base, args: {} };
  try {
    const parsed: unknown = JSON.parse(text);
    const args = parsed !== null && typeof parsed === "object" ? (parsed as Record<string, unknown>) : {};
    return { ...base, args };
  } catch {
    return { ...base, args: {}, argError: argumentParseError };
  }
}

export function toWireToolCall(call: AgentToolCall): WireToolCall {
  return { id: call.id, type: "function", function: { name: call.name, arguments: JSON.stringify(call.args) } };
}

const REMINDER_EVERY = 5;
const DEFAULT_ROUNDS = 20;

/** The result as the model sees it: without the project and without empty fields. */
function resultText(result: ToolResult): string {
  const { project: _project, ...rest } = result;
  return JSON.stringify(rest);
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export async function runAgentLoop(initial: readonly ChatMessage[], options: AgentLoopOptions): Promise<void> {
  const maxRounds = options.maxRounds ?? DEFAULT_ROUNDS;
  const paceMs = options.paceMs ?? 0;
  const stopped = () => options.isStopped?.() === true;
  const messages: ChatMessage[] = [...initial];
  let budget = maxRounds;

  for (let r = 0; r < budget; r++) {
    if (stopped()) return;
    aiDebugLog.round(r);
    if (r > 0 && r % REMINDER_EVERY === 0) {
      messages.push({ role: "user", content: systemReminder });
      aiDebugLog.info("第 " + r + " 轮：注入 system-reminder 回锚操作纪律");
    }
    const { reply, toolCalls } = await options.callModel([...messages], r);
    // A stop while the model was answering settles the turn: its reply is not acted on.
    if (stopped()) return;
    options.onReply?.(reply, r);
    const assistant: ChatMessage = { role: "assistant", content: reply };
    if (toolCalls.length > 0) assistant.tool_calls = toolCalls.map(toWireToolCall);
    messages.push(assistant);
    if (toolCalls.length === 0) {
      aiDebugLog.info("模型未调用工具 → 回合结束，等待用户");
      return;
    }

    let answered = false;
    const idChanges = new Map<string, string>();
    // The label of a heavy call the user refused: the calls after it in the
    // round were planned on top of it (a clear, then the new branches), so
    // none of them runs.
    let refusedLabel: string | null = null;

    for (let i = 0; i < toolCalls.length; i++) {
      const call = toolCalls[i];
      const isLast = i === toolCalls.length - 1;
      if (refusedLabel !== null) {
        const text = refusedRestText(refusedLabel);
        messages.push({ role: "tool", tool_call_id: call.id, content: JSON.stringify({ ok: false, error: text }) });
        options.onStep({
          id: call.id,
          tool: call.name,
          summary: toolStepLabel(call),
          status: "skipped",
          detail: "未执行：前面的「" + refusedLabel + "」已被跳过",
        });
        aiDebugLog.toolResult(call.name, false, text);
        continue;
      }
      const refusal = refusalOf(call, options, idChanges);
      if (refusal) {
        messages.push({ role: "tool", tool_call_id: call.id, content: JSON.stringify({ ok: false, error: refusal.text }) });
        options.onStep({ id: call.id, tool: call.name, summary: refusal.summary, status: "error", detail: refusal.text });
        aiDebugLog.toolResult(call.name, false, refusal.text);
        continue;
      }
      const label = toolStepLabel(call);
      let skipped = false;
      if (options.isMajor(call.name)) {
        options.onStep({ id: call.id, tool: call.name, summary: label, status: "awaiting-confirm" });
        if (!(await options.confirm(call))) {
          options.onStep({ id: call.id, tool: call.name, summary: label, status: "skipped" });
          messages.push({ role: "tool", tool_call_id: call.id, content: JSON.stringify({ ok: false, error: "用户已跳过该操作" }) });
          skipped = true;
          // A stop answers the confirmation with no as well; its calls end as stopped.
          if (!stopped()) refusedLabel = label;
        }
      }
      if (!skipped) {
        options.onStep({ id: call.id, tool: call.name, summary: label, status: "running" });
        const result = await options.runTool(call);
        if (call.name === "ask_user" && result.ok) answered = true;
        if (result.renamed) idChanges.set(result.renamed.from, result.renamed.to);
        aiDebugLog.toolResult(call.name, result.ok, result.summary || result.error || "");
        options.onStep({
          id: call.id,
          tool: call.name,
          summary: result.summary || label,
          status: result.ok ? "done" : "error",
          ...(result.ok || result.error === undefined ? {} : { detail: result.error }),
        });
        messages.push({ role: "tool", tool_call_id: call.id, content: resultText(result) });
        if (options.stopAfter?.(call, result)) {
          aiDebugLog.info(call.name + " 已完成本回合的任务 → 回合结束，交回用户");
          return;
        }
      }
      if (!isLast && paceMs > 0) await sleep(paceMs);
    }

    if (answered) {
      budget = r + 1 + maxRounds;
      aiDebugLog.info("用户已回答 ask_user，重置轮次预算至 " + budget);
    }
  }
  if (!stopped()) aiDebugLog.info("达到轮次上限 " + budget + "，本次自主循环结束");
}

/** The result of a call left out because the user refused an earlier call of its round. */
export function refusedRestText(refusedLabel: string): string {
  return "未执行：用户拒绝了本轮前面的「" + refusedLabel + "」，本轮其后的调用都依赖它，已全部跳过；请按用户的意思重新规划";
}

const GUARDED_ARGUMENTS = ["parent", "id", "new_parent"] as const;

function refusalOf(call: AgentToolCall, options: AgentLoopOptions, idChanges: ReadonlyMap<string, string>): { summary: string; text: string } | null {
  if (call.argError !== undefined) return { summary: call.name + " 参数解析失败", text: call.argError };
  const allowed = options.allowTool?.(call.name);
  if (allowed && !allowed.ok) return { summary: "本轮没有 " + call.name, text: allowed.error };
  const guard = options.guardCall?.(call) ?? null;
  if (guard !== null) return { summary: call.name + " 未执行", text: guard };
  for (const key of GUARDED_ARGUMENTS) {
    const value = call.args[key];
    if (typeof value === "string" && idChanges.has(value)) {
      const text = idChangedRefusal(value, idChanges.get(value)!);
      return { summary: text, text };
    }
  }
  return null;
}

/**
 * The calls of a finished round as the loop's records: a call whose id is
 * empty or repeats an earlier id of the round gets ⟨prefix⟩⟨position⟩.
 */
export function roundToolCalls(calls: readonly WireStreamToolCall[], idPrefix: string): AgentToolCall[] {
  const seen = new Set<string>();
  return calls.map((wire, i) => {
    const call = parseToolCall(wire);
    if (call.id === "" || seen.has(call.id)) call.id = idPrefix + i;
    seen.add(call.id);
    return call;
  });
}
