// Generated fault trees for the benchmarks: a fixed-seed mix of gates and
// leaves in which about one child link in ten goes to a node that already has
// a parent (a shared subtree), the way real trees reuse common causes.
import type { GateTypeName, NodeMap, Project, TreeNode } from "../document/treeModel";

/** A small seeded generator of numbers in [0, 1). */
export function prng(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

interface GeneratedTree {
  project: Project;
  /** Node links that reuse a node which already had a parent. */
  sharedLinks: number;
}

const GATE_TYPES: GateTypeName[] = ["and", "or", "or", "vote", "inhibit", "pand"];
const LABELS = ["泵失效", "阀门内漏", "电源中断", "传感器失灵", "操作失误", "管线破裂", "控制器故障", "报警失效"];

/** A tree of `size` nodes (the top included), 60 % leaves, built bottom-up so it stays acyclic. */
export function generatedTree(size: number, seed = 7): GeneratedTree {
  const rand = prng(seed);
  const nodes: NodeMap = {};
  const unparented: string[] = [];
  const parented: string[] = [];
  const leafCount = Math.round(size * 0.6);
  for (let i = 1; i <= leafCount; i++) {
    const id = `X${i}`;
    nodes[id] = { id, kind: "basic", label: LABELS[i % LABELS.length] + i, prob: 0.001 * (1 + (i % 9)) };
    unparented.push(id);
  }
  let sharedLinks = 0;
  let gateNo = 0;
  let count = leafCount;
  const take = (from: string[]): string => from.splice(Math.floor(rand() * from.length), 1)[0];
  while (count < size - 1 && unparented.length > 1) {
    const want = 2 + Math.floor(rand() * 3);
    const children: string[] = [];
    while (children.length < want && unparented.length > 0) {
      const reuse = parented.length > 0 && rand() < 0.1;
      const id = reuse ? parented[Math.floor(rand() * parented.length)] : take(unparented);
      if (children.includes(id)) continue;
      if (reuse) sharedLinks++;
      else parented.push(id);
      children.push(id);
    }
    gateNo++;
    const id = `M${gateNo}`;
    const type = GATE_TYPES[gateNo % GATE_TYPES.length];
    const node: TreeNode = { id, kind: "intermediate", label: `中间事件${gateNo}`, gate: { type }, children };
    if (type === "vote") node.gate = { type, k: 2 };
    nodes[id] = node;
    count++;
    unparented.push(id);
  }
  nodes.T = { id: "T", kind: "top", label: "顶事件", gate: { type: "or" }, children: [...unparented] };
  return {
    project: {
      schemaVersion: 1,
      meta: { name: `generated-${size}`, createdAt: "", updatedAt: "" },
      tree: { topEventId: "T", nodes },
      layout: {},
    },
    sharedLinks,
  };
}
