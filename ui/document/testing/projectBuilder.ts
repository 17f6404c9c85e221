// Small builders of projects for tests.
import type { GateSpec, GateTypeName, NodeMap, Project, TreeNode } from "../projectModel";

export function gate(id: string, type: GateTypeName | GateSpec, children: string[], extra: Partial<TreeNode> = {}): TreeNode {
  const spec: GateSpec = typeof type === "string" ? { type } : type;
  return { kind: "intermediate", id, label: id, gate: spec, children, ...extra };
}

export function top(id: string, type: GateTypeName | GateSpec, children: string[], extra: Partial<TreeNode> = {}): TreeNode {
  return { ...gate(id, type, children, extra), kind: "top" };
}

export function basic(id: string, extra: Partial<TreeNode> = {}): TreeNode {
  return { kind: "basic", id, label: id, ...extra };
}

export function leaf(kind: "basic" | "undeveloped" | "conditional" | "house", id: string, extra: Partial<TreeNode> = {}): TreeNode {
  const node: TreeNode = { kind, id, label: id, ...extra };
  if (kind === "house" && node.state === undefined) node.state = true;
  return node;
}

/** A project whose top is the first node given. */
export function project(nodes: TreeNode[], extra: Partial<Project> = {}): Project {
  const map: NodeMap = {};
  for (const n of nodes) map[n.id] = n;
  return {
    schemaVersion: 1,
    meta: { name: "测试", createdAt: "", updatedAt: "" },
    tree: { topEventId: nodes[0]?.id ?? "", nodes: map },
    layout: {},
    ...extra,
  };
}
