// How a turn runs one tool call against a document: the query tools and the
// analysis read the document's current project, the editing tools apply
// their new project as one undoable edit, `ask_user` and `propose_children`
// go to the caller's hooks.
import { useDocumentStore } from "../document/documentStore";
import type { Project } from "../document/treeModel";
import { useUiStore } from "../shell/uiStore";
import { askUserTool, computeTool, queryNode, treeResult, type ChoiceRequest } from "./treeText";
import { executeTreeTool } from "./treeTools";
import { MAJOR_TOOLS, toolStepLabel } from "./toolSchemas";
import type { AgentToolCall, ToolInput, ToolResult } from "./toolTypes";
import { CLEANED_NOTE, cleanToolCall } from "./modelText";

export interface ToolRunContext {
  docId: string;
  /** The project at the start of the turn, used once the document has gone. */
  turnProject: Project;
  /** False once the turn was stopped or superseded. */
  isCurrent(): boolean;
  /** Puts an `ask_user` question to the user; resolves with the answer text. */
  askUser(request: ChoiceRequest): Promise<string>;
  /** Runs `propose_children` on the project. */
  proposeChildren?(project: Project, call: AgentToolCall): Promise<ToolResult>;
  /** Call id → the summary the user confirmed for that call. */
  confirmed?: ReadonlyMap<string, string>;
}

export const STOPPED_RESULT: ToolResult = { ok: false, summary: "已停止", error: "已停止" };

/** The document's project now, or the turn's own once the document has gone. */
export function currentProjectOf(docId: string, turnProject: Project): Project {
  return useDocumentStore.getState().docs[docId]?.project ?? turnProject;
}

/** The text the user confirms: what a trial run on the project would do, else the step label. */
export function confirmationSummary(project: Project, raw: ToolInput): string {
  const { call } = cleanToolCall(raw);
  const trial = executeTreeTool(project, call);
  return trial.ok && trial.summary ? trial.summary : toolStepLabel(call);
}

/** A refusal when the tree changed since the user confirmed the call, so it would now do something else. */
function confirmationDrift(project: Project, call: AgentToolCall, confirmed?: ReadonlyMap<string, string>): ToolResult | null {
  if (!MAJOR_TOOLS.has(call.name) || !confirmed?.has(call.id)) return null;
  const agreed = confirmed.get(call.id)!;
  const now = confirmationSummary(project, call);
  if (now === agreed) return null;
  const message = "确认后事故树已有变化：用户确认的是「" + agreed + "」，现在执行会是「" + now + "」；此操作未执行，如仍需要请重新调用并等用户确认。";
  return { ok: false, summary: message, error: message };
}

export async function runDocumentTool(raw: AgentToolCall, ctx: ToolRunContext): Promise<ToolResult> {
  if (!ctx.isCurrent()) return STOPPED_RESULT;
  const { call, cleaned } = cleanToolCall(raw);
  const result = await runCleanTool(call, ctx);
  return cleaned ? { ...result, note: CLEANED_NOTE } : result;
}

async function runCleanTool(call: AgentToolCall, ctx: ToolRunContext): Promise<ToolResult> {
  const project = () => currentProjectOf(ctx.docId, ctx.turnProject);
  switch (call.name) {
    case "ask_user":
      return askUserTool(call.args, ctx.askUser);
    case "propose_children":
      if (!ctx.proposeChildren) return { ok: false, summary: "本轮不能提案", error: "本轮不能提案" };
      return ctx.proposeChildren(project(), call);
    case "compute": {
      const result = await computeTool(project());
      const store = useDocumentStore.getState();
      if (store.docs[ctx.docId]) {
        if (result.ok) store.setAnalysis(ctx.docId, result.data as never, null);
        else store.setAnalysis(ctx.docId, null, result.errors ?? (result.error ? [result.error] : ["计算未通过"]));
      }
      return result;
    }
    case "get_node":
      return queryNode(project(), call.args);
    case "get_tree":
      return treeResult(project());
  }
  const before = project();
  const drift = confirmationDrift(before, call, ctx.confirmed);
  if (drift) return drift;
  const result = executeTreeTool(before, call);
  if (result.ok && result.project) {
    useDocumentStore.getState().applyAgentProject(ctx.docId, result.project);
    if (result.id !== undefined && !useUiStore.getState().aiCameraFree) {
      useUiStore.getState().requestFocusNode(result.id, { select: false, withTop: true });
    }
  }
  const { ok, summary, id, error, renamed } = result;
  return { ok, summary, id, error, renamed };
}
