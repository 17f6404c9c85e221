// How large each node is drawn: the size presets, a node's own width or
// radius within their bounds, and the widths the layout reserves for it.
import type { NodeSize, Project, TreeNode } from "../document/treeModel";
import { hasOwn, isGateNode } from "../document/treeModel";

export type NodeSizePreset = NodeSize;

const PRESETS: Record<NodeSizePreset, { box: number; radius: number }> = {
  narrow: { box: 96, radius: 24 },
  standard: { box: 112, radius: 28 },
  wide: { box: 140, radius: 36 },
  xwide: { box: 172, radius: 46 },
};

export function clampBoxWidth(w: number): number {
  return Math.min(280, Math.max(72, w));
}

export function clampRadius(r: number): number {
  return Math.min(60, Math.max(18, r));
}

function givenNumber(v: unknown): number | undefined {
  return typeof v === "number" && Number.isFinite(v) ? v : undefined;
}

export function nodeSizeOf(project: Project): NodeSizePreset {
  const s: unknown = project.nodeSize;
  return typeof s === "string" && hasOwn(PRESETS, s) ? (s as NodeSizePreset) : "standard";
}

export function gateBoxWidth(node: TreeNode | undefined, preset: NodeSizePreset): number {
  return clampBoxWidth(givenNumber(node?.width) ?? PRESETS[preset].box);
}

export function conditionalWidth(node: TreeNode | undefined, preset: NodeSizePreset): number {
  return gateBoxWidth(node, preset);
}

export function eventRadius(node: TreeNode | undefined, preset: NodeSizePreset): number {
  if (node?.kind === "conditional") return 28;
  return clampRadius(givenNumber(node?.radius) ?? PRESETS[preset].radius);
}

export function tierRadius(preset: NodeSizePreset): number {
  return PRESETS[preset].radius;
}

export function leafLabelWidth(node: TreeNode | undefined, preset: NodeSizePreset): number {
  return (112 * eventRadius(node, preset)) / 28;
}

export function charsPerLine(width: number): number {
  return Math.max(2, Math.floor((width - 4) / 13.25));
}

export function layoutHalfWidth(node: TreeNode | undefined, preset: NodeSizePreset, nameInCircle: boolean): number {
  if (isGateNode(node)) return gateBoxWidth(node, preset) / 2 + 4;
  if (node?.kind === "conditional") return conditionalWidth(node, preset) / 2 + 4;
  if (nameInCircle) return eventRadius(node, preset) + 14;
  return 42 + Math.max(0, (leafLabelWidth(node, preset) - 112) / 2);
}

export function doubleRowOffset(nameInCircle: boolean, probsShown: boolean, tierR = 28): number {
  const base = nameInCircle ? (probsShown ? 62 : 45) : probsShown ? 89 : 60;
  return base + 12 + 2 * tierR - 28;
}
