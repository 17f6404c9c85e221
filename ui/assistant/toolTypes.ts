// The records shared by the tools and the agent loop.
import type { Project } from "../document/treeModel";

/** One parsed tool call of the model. */
export interface AgentToolCall {
  id: string;
  name: string;
  /** The parsed arguments; empty when there were none or their text did not parse. */
  args: Record<string, unknown>;
  /** Present only when the arguments text was not valid JSON. */
  argError?: string;
}

/** What a tool answers. `project` never goes to the model. */
export interface ToolResult {
  ok: boolean;
  project?: Project;
  summary?: string;
  id?: string;
  error?: string;
  renamed?: { from: string; to: string };
  data?: unknown;
  errors?: string[];
  /** A remark for the model about how its arguments were taken (e.g. cleaned names). */
  note?: string;
}

/** The part of a call a tool reads. */
export type ToolInput = Pick<AgentToolCall, "name" | "args">;
