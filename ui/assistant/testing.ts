// The small project the assistant's tests work on.
import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import type { Project } from "../document/treeModel";
import type { AgentToolCall } from "./toolTypes";

/**
 * T (or) → M1, D1, X3, M2; M1 (and) → X1, X2, H1 with the condition C1;
 * M2 (spare) → X4, X5; X3 in rate mode.
 */
export function fixtureProject(): Project {
  return project([
    top("T", "or", ["M1", "D1", "X3", "M2"], { label: "顶" }),
    gate("M1", "and", ["X1", "X2", "H1", "C1"], { label: "中间", condition: "C1" }),
    basic("X1", { label: "甲", prob: 0.001 }),
    basic("X2", { label: "乙", prob: 0.01 }),
    leaf("house", "H1", { label: "开关" }),
    leaf("conditional", "C1", { label: "条件" }),
    leaf("undeveloped", "D1", { label: "未展开" }),
    basic("X3", { label: "丙", probMode: "rate", rate: 0.0002 }),
    gate("M2", "spare", ["X4", "X5"], { label: "备件组" }),
    basic("X4", { label: "主" }),
    basic("X5", { label: "备" }),
  ]);
}

let seq = 0;
export function call(name: string, args: Record<string, unknown> = {}): AgentToolCall {
  return { id: "c" + ++seq, name, args };
}
