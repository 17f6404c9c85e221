// How one turn of the assistant runs: its system text, its tools, whether it
// must call one, whether the conversation so far is sent, its round budget,
// web search, and when it ends early.
import type { Project } from "../document/treeModel";
import type { AgentToolCall, ToolResult } from "./toolTypes";
import { chatSystemPrompt, proposalTargetRefusal, proposeSystemPrompt, type SelectedNode } from "./prompts";
import { chatTools, proposeRetryTools, proposeTools, toolNameOf, type ToolSchema } from "./toolSchemas";

export interface AgentProfile {
  name: string;
  system(project: Project, selected?: SelectedNode | null): string;
  tools: readonly ToolSchema[];
  toolChoice: string | null;
  isolated: boolean;
  maxRounds: number;
  search: boolean;
  stopAfter?(call: AgentToolCall, result: ToolResult): boolean;
  guard?(call: AgentToolCall): string | null;
}

export const chatProfile: AgentProfile = {
  name: "chat",
  system: chatSystemPrompt,
  tools: chatTools,
  toolChoice: null,
  isolated: false,
  maxRounds: 20,
  search: true,
};

const proposalDone = (call: AgentToolCall, result: ToolResult) => call.name === "propose_children" && result.ok;

function proposalGuard(targetId: string) {
  return (call: AgentToolCall): string | null =>
    call.name === "propose_children" && call.args.target_id !== targetId ? proposalTargetRefusal(targetId) : null;
}

export function proposeProfile(targetId: string): AgentProfile {
  return {
    name: "propose:" + targetId,
    system: proposeSystemPrompt,
    tools: proposeTools,
    toolChoice: "required",
    isolated: true,
    maxRounds: 12,
    search: false,
    stopAfter: proposalDone,
    guard: proposalGuard(targetId),
  };
}

export function proposeRetryProfile(targetId: string): AgentProfile {
  return { ...proposeProfile(targetId), name: "propose-retry:" + targetId, tools: proposeRetryTools, maxRounds: 3 };
}

/** The names of the profile's tools, in list order. */
export function profileToolNames(profile: AgentProfile): string[] {
  return profile.tools.map(toolNameOf);
}
