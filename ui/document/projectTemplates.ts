// New projects (empty, default, the built-in templates) and the operations
// behind AI proposals: candidate causes shown as ghosts, then accepted as
// undeveloped events.
import { nodeOf, type GateTypeName, type NodeMap, type Project, type TreeNode } from "./projectModel";
import { ghostId, nextFreeId } from "./nodeIds";
import { changeNodeId, rePrefixId } from "./idRenames";
import { setNodeLabel } from "./nodeEdits";
import { childrenOf, isGateNode, withNodes } from "./treeQueries";
import { isExpandableNode } from "./treeClassify";

export interface TemplateSpec {
  name: string;
  category: string;
  spec: {
    top: string;
    /** [id, label, gate type, child ids] */
    gates: [string, string, GateTypeName, string[]][];
    /** [id, label] */
    leaves: [string, string][];
  };
}

function twoLevel(
  name: string,
  category: string,
  t: [string, GateTypeName],
  m1: [string, GateTypeName],
  m2: [string, GateTypeName],
  leaves: [string, string, string, string],
): TemplateSpec {
  return {
    name,
    category,
    spec: {
      top: "T",
      gates: [
        ["T", t[0], t[1], ["M1", "M2"]],
        ["M1", m1[0], m1[1], ["X1", "X2"]],
        ["M2", m2[0], m2[1], ["X3", "X4"]],
      ],
      leaves: leaves.map((label, i) => ["X" + (i + 1), label] as [string, string]),
    },
  };
}

export const TEMPLATES: Readonly<Record<string, TemplateSpec>> = {
  fire: twoLevel(
    "火灾爆炸",
    "储罐 / 可燃气体",
    ["火灾爆炸事故", "and"],
    ["可燃物泄漏积聚", "or"],
    ["点火源出现", "or"],
    ["容器/管道泄漏", "阀门密封失效", "明火作业", "电气/静电火花"],
  ),
  shock: twoLevel(
    "触电伤害",
    "临时用电 / 检修",
    ["人员触电", "or"],
    ["直接接触带电体", "and"],
    ["间接接触(漏电)", "and"],
    ["带电体裸露", "人体触及", "设备外壳漏电", "保护接地失效"],
  ),
  poison: twoLevel(
    "中毒窒息",
    "有限空间作业",
    ["中毒窒息事故", "and"],
    ["有毒/缺氧环境", "or"],
    ["进入且防护缺失", "and"],
    ["有毒气体积聚", "氧含量不足", "未检测通风", "未佩戴防护"],
  ),
  mechanical: twoLevel(
    "机械伤害",
    "传动 / 冲压设备",
    ["机械伤害", "or"],
    ["接触运动部件", "and"],
    ["设备意外启动", "or"],
    ["防护装置缺失", "人体进入危险区", "误操作启动", "控制系统失灵"],
  ),
};

const TEMPLATE_ORDER = ["fire", "shock", "poison", "mechanical"] as const;

export function emptyProject(name: string, time: string = new Date().toISOString()): Project {
  return {
    schemaVersion: 1,
    meta: { name, createdAt: time, updatedAt: time },
    tree: { topEventId: "", nodes: {} },
    layout: {},
  };
}

/** The project of a new tab: a top OR gate T without children. */
export function defaultProject(name: string, time?: string): Project {
  const project = emptyProject(name, time);
  return {
    ...project,
    tree: {
      topEventId: "T",
      nodes: { T: { kind: "top", id: "T", label: "顶事件", gate: { type: "or" }, children: [] } },
    },
  };
}

export function instantiateTemplate(templateId: string, time?: string): Project {
  const template = Object.prototype.hasOwnProperty.call(TEMPLATES, templateId) ? TEMPLATES[templateId] : undefined;
  if (!template) throw new Error("未知模板：" + templateId);
  const project = emptyProject(template.name, time);
  const nodes: NodeMap = {};
  for (const [id, label, type, children] of template.spec.gates) {
    const kind = id === template.spec.top ? "top" : "intermediate";
    nodes[id] = { kind, id, label, gate: { type }, children: [...children] };
  }
  for (const [id, label] of template.spec.leaves) nodes[id] = { kind: "basic", id, label };
  return { ...project, tree: { topEventId: template.spec.top, nodes } };
}

export function templateList(): { id: string; name: string; category: string }[] {
  return TEMPLATE_ORDER.map((id) => ({ id, name: TEMPLATES[id].name, category: TEMPLATES[id].category }));
}

// ---- proposal candidates ---------------------------------------------------

export interface Candidate {
  id: string;
  label: string;
}

/** A target with children keeps its type; an empty one takes a requested AND or OR. */
export function proposalGateType(current: GateTypeName, childCount: number, requested: string | undefined | null): GateTypeName {
  if (childCount > 0) return current;
  return requested === "and" || requested === "or" ? requested : current;
}

const LEAF_ONLY_MEMBERS = ["prob", "probSource", "probMode", "rate", "dormancy", "radius"] as const;

/** The candidates as undeveloped events under the target (a gate, or an undeveloped event that becomes one). */
export function attachCandidates(project: Project, targetId: string, candidates: readonly Candidate[], requested?: string | null): Project {
  const target = nodeOf(project, targetId);
  if (!target || candidates.length === 0 || !isExpandableNode(target)) return project;
  const ids = candidates.map((c) => c.id);
  let developed: TreeNode;
  if (isGateNode(target)) {
    const type = proposalGateType(target.gate!.type, childrenOf(target).length, requested);
    developed = { ...target, children: [...childrenOf(target), ...ids], gate: { ...target.gate!, type } };
  } else {
    const rest: Record<string, unknown> = { ...target };
    for (const member of LEAF_ONLY_MEMBERS) delete rest[member];
    developed = {
      ...(rest as unknown as TreeNode),
      kind: "intermediate",
      gate: { type: proposalGateType("or", 0, requested) },
      children: ids,
    };
  }
  const nodes: NodeMap = { ...project.tree.nodes, [targetId]: developed };
  for (const c of candidates) nodes[c.id] = { kind: "undeveloped", id: c.id, label: c.label };
  return withNodes(project, nodes);
}

/** The drawing copy of a shown proposal: the candidates under ghost ids. */
export function addGhostCandidates(project: Project, targetId: string, candidates: readonly Candidate[], requested?: string | null): Project {
  return attachCandidates(
    project,
    targetId,
    candidates.map((c) => ({ ...c, id: ghostId(c.id) })),
    requested,
  );
}

/** Real ids (D n) for the labels, handed out one after the other. */
export function allocateCandidateIds(project: Project, labels: readonly string[]): Candidate[] {
  const work: NodeMap = { ...project.tree.nodes };
  return labels.map((label) => {
    const id = nextFreeId(work, "D");
    work[id] = { kind: "undeveloped", id, label };
    return { id, label };
  });
}

/** Accepts the candidates as real nodes under the target, optionally renaming it. */
export function acceptCandidates(
  project: Project,
  targetId: string,
  candidates: readonly Candidate[],
  requested: string | null | undefined,
  newLabel?: string | null,
): Project {
  if (candidates.length === 0) return project;
  const attached = attachCandidates(
    project,
    targetId,
    allocateCandidateIds(
      project,
      candidates.map((c) => c.label),
    ),
    requested,
  );
  if (attached === project) return project;
  let next = attached;
  const label = typeof newLabel === "string" ? newLabel.trim() : "";
  if (label !== "") next = setNodeLabel(next, targetId, label);
  if (nodeOf(project, targetId)?.kind === "undeveloped") {
    const developedId = rePrefixId(next, targetId, "undeveloped", "intermediate");
    if (developedId) next = changeNodeId(next, targetId, developedId);
  }
  return next;
}

/** The candidates whose trimmed label is none of the given labels (trimmed). */
export function withoutLabels(candidates: readonly Candidate[], labels: readonly string[]): Candidate[] {
  const taken = new Set(labels.map((l) => l.trim()));
  return candidates.filter((c) => !taken.has(c.label.trim()));
}
