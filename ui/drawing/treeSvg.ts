// Tree drawing: the static drawing of a whole project as a standalone SVG
// document (for the image exports, the report's figures and the project
// thumbnail), made of the symbols in symbolElements and written out as markup
// text (no React: the export workers draw it too).
import type { Project, TreeNode } from "../document/treeModel";
import type { LayoutCache } from "./layoutCache";
import { childrenOf, conditionChildOf, hasOwn, isGateNode, triggerChildOf } from "../document/treeModel";
import { GATE_SYMBOL_DROP, MONO_FONT, SANS_FONT, STATIC_STROKE, TRANSFER_HALF_HEIGHT, TRANSFER_WIDTH } from "./theme";
import {
  type LayoutInstance,
  type LayoutMode,
  type NodeSizePreset,
  charsPerLine,
  conditionalWidth,
  doubleRowOffset,
  eventRadius,
  gateBoxWidth,
  layoutTree,
  leafLabelWidth,
  nodeAt,
  nodeSizeOf,
  pathKey,
  tierRadius,
} from "./treeLayout";
import { type SvgAttributeValue, type SvgElement, svgElement, svgMarkup } from "./svgElement";
import { connectorPath, gateSymbolElement, nodeShapeElement, subscriptIdNodes, transferTriangleElement, wrapLabel, xmlSafeText } from "./symbolElements";

export { theme } from "./theme";

// ---------------------------------------------------------------------------
// The static document

export type TreeSvgScope = "merged" | "main" | { blockId: string };
export type LabelMode = "full" | "id";

export interface TreeSvgOptions {
  scope?: TreeSvgScope;
  labelMode?: LabelMode;
  caption?: string;
  margin?: number;
  nameInCircle?: boolean;
  /** Kept between drawings of one project (several scopes of it): the layout is then made once. */
  layoutCache?: LayoutCache;
  /** For print: no text is drawn smaller than this (px), so that it stays readable where the drawing is shrunk. */
  minTextPx?: number;
  /**
   * For print: a floating FDEP gate drawn with a part is placed just below it
   * rather than where it stands on the canvas (which may be far off).
   */
  fdepBeside?: boolean;
}

interface ExtentPoint {
  x: number;
  y: number;
  hx: number;
  bot: number;
}

interface DrawSizes {
  idOnly: boolean;
  preset: NodeSizePreset;
  nameInCircle: boolean;
  boxWidth: (node: TreeNode | undefined) => number;
  radius: (node: TreeNode | undefined) => number;
  pillHalf: (node: TreeNode | undefined) => number;
  /** The smallest text drawn (px), 0 for the drawing's own sizes. */
  minText: number;
}

function isStub(inst: LayoutInstance): boolean {
  return inst.transfer === true || inst.xfer === "out";
}

// Connectors take their stroke, and texts their font and colour, from the
// group of their pass; only the monospace texts name their own font.
const MONO = { "font-family": MONO_FONT };

type Attrs = Record<string, SvgAttributeValue>;

function line(x1: number, y1: number, x2: number, y2: number): SvgElement {
  return svgElement("line", { x1, y1, x2, y2 });
}

function text(attrs: Attrs, content: string): SvgElement {
  return svgElement("text", attrs, [content]);
}

interface LayerParts {
  connectors: SvgElement[];
  symbols: SvgElement[];
  shapes: SvgElement[];
}

/** One layout's elements in three passes, so that shapes lie above connectors. */
function layerGroup(parts: LayerParts): SvgElement {
  return svgElement("g", {}, [
    svgElement("g", { stroke: STATIC_STROKE, "stroke-width": 1.3, fill: "none" }, parts.connectors),
    svgElement("g", {}, parts.symbols),
    svgElement("g", { "font-family": SANS_FONT, fill: STATIC_STROKE }, parts.shapes),
  ]);
}

function topOf(inst: LayoutInstance, node: TreeNode | undefined, sizes: DrawSizes): number {
  if (isStub(inst)) return inst.y - TRANSFER_HALF_HEIGHT;
  if (isGateNode(node)) return inst.y - 24;
  if (node?.kind === "conditional") return inst.y - 16;
  if (!node) return inst.y - 22;
  return inst.y - sizes.radius(node);
}

function drawLayoutElements(project: Project, instances: LayoutInstance[], dx: number, dy: number, sizes: DrawSizes, points: ExtentPoint[]): LayerParts {
  const nodes = project.tree.nodes;
  const breaks = project.breaks ?? {};
  const ts = (px: number) => Math.max(px, sizes.minText);
  // Each instance's path key, and its children by that key.
  const base = new Map<LayoutInstance, string>();
  const byParent = new Map<string, LayoutInstance[]>();
  for (const inst of instances) {
    const k = pathKey(inst.path);
    base.set(inst, k);
    if (inst.path.length < 2) continue;
    const pk = k.slice(0, k.length - inst.path[inst.path.length - 1].length - 1);
    const list = byParent.get(pk);
    if (list) list.push(inst);
    else byParent.set(pk, [inst]);
  }

  const connectors: SvgElement[] = [];
  const symbols: SvgElement[] = [];
  const shapes: SvgElement[] = [];

  for (const inst of instances) {
    const node = nodeAt(nodes, inst.nodeId);
    const x = inst.x + dx;
    const y = inst.y + dy;

    // Extent of the drawing.
    let hx = 0;
    let bot = 0;
    if (!sizes.idOnly && node && !isStub(inst)) {
      if (isGateNode(node)) {
        hx = sizes.boxWidth(node) / 2 + 10;
        bot = 24;
      } else if (node.kind === "conditional") {
        hx = sizes.pillHalf(node) + 12;
        bot = 16;
      } else {
        hx = leafLabelWidth(node, sizes.preset) / 2;
        bot = sizes.radius(node) + 30;
      }
    }
    points.push({ x, y, hx, bot });

    // Connectors and gate symbols.
    if (isGateNode(node) && !isStub(inst)) {
      const type = node!.gate?.type ?? "or";
      const fdep = type === "fdep";
      const s = y + GATE_SYMBOL_DROP;
      const kids = byParent.get(base.get(inst)!) ?? [];
      const condition = conditionChildOf(node!);
      const trigger = triggerChildOf(node!);
      if (!fdep) {
        connectors.push(line(x, y + 24, x, s - 16));
        symbols.push(gateSymbolElement({ type, k: node!.gate?.k, denom: childrenOf(node).length, cx: x, cy: s, color: STATIC_STROKE, minText: sizes.minText }));
      }
      const busY = fdep ? y + 24 + 14 : s + 30;
      const knownShape = ["and", "inhibit", "pand", "seq", "spare", "fdep"].includes(type);
      const startY = fdep ? y + 24 : knownShape ? s + 16 : s + 10;
      for (const kid of kids) {
        const kidId = kid.nodeId;
        const kidNode = nodeAt(nodes, kidId);
        const kx = kid.x + dx;
        const ky = kid.y + dy;
        if (kidId === condition) {
          const h = sizes.idOnly ? 20 : sizes.pillHalf(kidNode);
          connectors.push(line(x + 16, s, kx - h, ky));
        } else if (kidId === trigger) {
          const reach = isStub(kid) ? TRANSFER_WIDTH / 2 : isGateNode(kidNode) ? sizes.boxWidth(kidNode) / 2 : sizes.radius(kidNode);
          const from = fdep ? { x: x - sizes.boxWidth(node) / 2, y } : { x: x - 16, y: s };
          connectors.push(line(from.x, from.y, kx + reach, ky));
        } else {
          const d = connectorPath(x, startY, busY, kx, topOf({ ...kid, y: ky }, kidNode, sizes));
          connectors.push(svgElement("path", { d }));
        }
      }
    }

    // Shapes and texts.
    const label = xmlSafeText(node?.label ?? "");
    const idText = xmlSafeText(inst.nodeId);
    if (inst.xfer === "out") {
      const n = hasOwn(breaks, inst.nodeId) ? breaks[inst.nodeId]?.n : undefined;
      shapes.push(transferTriangleElement({ cx: x, cy: y, dir: "down", color: STATIC_STROKE }));
      if (typeof n === "number") {
        shapes.push(
          text(
            {
              x,
              y: y - TRANSFER_HALF_HEIGHT * 0.32,
              "text-anchor": "middle",
              "dominant-baseline": "central",
              "font-size": ts(12),
              "font-weight": 700,
              ...MONO,
            },
            String(n),
          ),
        );
      }
      continue;
    }
    if (inst.transfer) {
      shapes.push(transferTriangleElement({ cx: x, cy: y, dir: "up", color: STATIC_STROKE }));
      shapes.push(text({ x, y: y + 13, "text-anchor": "middle", "font-size": ts(10), "font-weight": 600, ...MONO }, idText));
      if (!sizes.idOnly) {
        shapes.push(text({ x, y: y + 33, "text-anchor": "middle", "font-size": ts(11) }, "▷ " + label));
      }
      continue;
    }

    const kind = node?.kind;
    const gate = isGateNode(node);
    shapes.push(
      nodeShapeElement({
        kind,
        cx: x,
        cy: y,
        color: STATIC_STROKE,
        boxWidth: gate ? sizes.boxWidth(node) : undefined,
        radius: kind === "basic" || kind === "undeveloped" || kind === "house" ? sizes.radius(node) : undefined,
        condHW: kind === "conditional" ? sizes.pillHalf(node) : undefined,
      }),
    );

    if (gate) {
      const w = sizes.boxWidth(node);
      if (sizes.idOnly) {
        shapes.push(
          svgElement(
            "text",
            { x, y: y + 4, "text-anchor": "middle", "font-size": ts(11), "font-weight": 600, ...MONO },
            subscriptIdNodes(inst.nodeId, sizes.minText),
          ),
        );
      } else {
        shapes.push(text({ x: x + w / 2 + 4, y: y + 24, "font-size": ts(9.5), "font-weight": 600, ...MONO }, idText));
        const lines = wrapLabel(label, charsPerLine(w), 2);
        lines.forEach((part, i) =>
          shapes.push(text({ x, y: y - (lines.length - 1) * 7.5 + 4.2 + i * 15, "text-anchor": "middle", "font-size": ts(12) }, part)),
        );
      }
      continue;
    }

    if (kind === "conditional") {
      const h = sizes.pillHalf(node);
      if (sizes.idOnly) {
        shapes.push(text({ x, y: y + 4, "text-anchor": "middle", "font-size": ts(11), "font-weight": 600, ...MONO }, idText));
      } else {
        shapes.push(text({ x: x + h + 4, y: y + 16, "font-size": ts(9.5), "font-weight": 600, ...MONO }, idText));
        const [first] = wrapLabel(label, charsPerLine(2 * h), 1);
        if (first) shapes.push(text({ x, y: y + 4, "text-anchor": "middle", "font-size": ts(11) }, first));
      }
      continue;
    }

    const r = sizes.radius(node);
    const circleKind = kind === "basic" || kind === "undeveloped" || kind === "house";
    if (!sizes.idOnly && sizes.nameInCircle && circleKind) {
      const house = kind === "house";
      const w = ((house ? 34 : 40) * r) / 28;
      const lines = wrapLabel(label, Math.max(2, Math.round(w / 9.5)), house ? 2 : 3);
      const c = house ? y + 0.16 * r : y;
      lines.forEach((part, i) => shapes.push(text({ x, y: c - (lines.length - 1) * 5.5 + 3.5 + i * 11, "text-anchor": "middle", "font-size": ts(9.5) }, part)));
      shapes.push(text({ x, y: y + r + 13, "text-anchor": "middle", "font-size": ts(9.5), "font-weight": 600, ...MONO }, idText));
      continue;
    }

    shapes.push(text({ x, y: y + 4, "text-anchor": "middle", "font-size": ts(11), ...MONO }, idText));
    if (!sizes.idOnly) {
      const lines = wrapLabel(label, charsPerLine(leafLabelWidth(node, sizes.preset)), 2);
      lines.forEach((part, i) => shapes.push(text({ x, y: y + r + 15 + i * 13, "text-anchor": "middle", "font-size": ts(11) }, part)));
    }
  }
  return { connectors, symbols, shapes };
}

function drawBlockHeader(
  instances: LayoutInstance[],
  width: number,
  nodeId: string,
  n: number,
  dx: number,
  dy: number,
  parts: LayerParts,
  points: ExtentPoint[],
): void {
  const root = instances.find((inst) => inst.nodeId === nodeId && inst.xfer !== "out");
  const rx = (root ? root.x : width / 2) + dx;
  const ry = (root ? root.y : 0) + dy;
  const top = ry - 24;
  const cy = top - 33;
  points.push({ x: rx, y: cy, hx: 0, bot: 0 });
  parts.connectors.push(line(rx, cy + TRANSFER_HALF_HEIGHT, rx, top));
  parts.shapes.push(
    transferTriangleElement({ cx: rx, cy, dir: "up", color: STATIC_STROKE }),
    text({ x: rx, y: cy + TRANSFER_HALF_HEIGHT * 0.32, "text-anchor": "middle", "font-size": 12, "font-weight": 700, ...MONO }, String(n)),
  );
}

/**
 * The floating FDEP roots that bear on a part of the drawing: those with a
 * child (trigger or dependent) among the part's own, non-transfer instances.
 * A root that bears on no part at all goes with the main tree.
 */
function floatingFdepsOf(project: Project, layout: ReturnType<typeof layoutTree>, instances: readonly { nodeId: string; transfer?: true }[], isMain: boolean) {
  const own = (list: readonly { nodeId: string; transfer?: true }[]) => new Set(list.filter((i) => !i.transfer).map((i) => i.nodeId));
  const here = own(instances);
  const parts = [layout.main.instances, ...layout.blocks.map((b) => b.layout.instances)].map(own);
  const childrenOfRoot = (id: string) => project.tree.nodes[id]?.children ?? [];
  return layout.floatingFDEPs.filter((root) => {
    const children = childrenOfRoot(root.nodeId);
    if (children.some((c) => here.has(c))) return true;
    return isMain && !parts.some((part) => children.some((c) => part.has(c)));
  });
}

/** The space between a drawing and a floating FDEP gate placed below it for print. */
const FDEP_BESIDE_GAP = 60;

/** The whole drawing of a project as one self-contained SVG element. */
function treeSvgElement(
  project: Project,
  { scope = "merged", labelMode = "full", caption, margin = 48, nameInCircle = false, layoutCache, minTextPx = 0, fdepBeside = false }: TreeSvgOptions = {},
): SvgElement {
  const idOnly = labelMode === "id";
  const preset: NodeSizePreset = idOnly ? "standard" : nodeSizeOf(project);
  const mode: LayoutMode = idOnly ? "standard" : (project.layoutMode ?? "standard");
  const sizes: DrawSizes = {
    idOnly,
    preset,
    nameInCircle,
    boxWidth: (n) => (idOnly ? 52 : gateBoxWidth(n, preset)),
    radius: (n) => (idOnly ? 28 : eventRadius(n, preset)),
    pillHalf: (n) => (idOnly ? 20 : conditionalWidth(n, preset) / 2),
    minText: minTextPx,
  };
  const layout = layoutTree(project, "full", mode, idOnly, doubleRowOffset(nameInCircle, false, tierRadius(preset)), nameInCircle, layoutCache ?? null);

  const points: ExtentPoint[] = [];
  const layers: SvgElement[] = [];
  if (scope === "merged" || scope === "main") {
    layers.push(layerGroup(drawLayoutElements(project, layout.main.instances, 0, 0, sizes, points)));
  }
  for (const block of layout.blocks) {
    const single = typeof scope === "object";
    if (single ? scope.blockId !== block.nodeId : scope !== "merged") continue;
    const dx = single ? 0 : block.x;
    const dy = single ? 0 : block.y;
    const parts = drawLayoutElements(project, block.layout.instances, dx, dy, sizes, points);
    drawBlockHeader(block.layout.instances, block.layout.width, block.nodeId, block.n, dx, dy, parts, points);
    layers.push(layerGroup(parts));
  }
  // A floating FDEP gate (with its trigger) is drawn with the part whose events
  // it acts on: every image of the merged drawing, the main tree or a block
  // shows every gate that bears on it, placed as in the merged drawing.
  // For print they stand in a row below the drawing instead, from its left edge:
  // below rather than to the right, as the page's width is what shrinks a figure.
  let row: { x: number; y: number } | null = null;
  const besidePlace = (root: (typeof layout.floatingFDEPs)[number]) => {
    row ??= {
      x: Math.min(0, ...points.map((p) => p.x - Math.max(66, p.hx))),
      y: Math.max(0, ...points.map((p) => p.y + Math.max(66, p.bot))) + FDEP_BESIDE_GAP,
    };
    const left = Math.min(...root.layout.instances.map((i) => i.x));
    const top = Math.min(...root.layout.instances.map((i) => i.y));
    const at = { x: row.x - left + 66, y: row.y - top + 44 };
    row.x += root.layout.width + 2 * 66 + FDEP_BESIDE_GAP;
    return at;
  };
  if (scope === "merged") {
    for (const root of layout.floatingFDEPs) {
      const at = fdepBeside ? besidePlace(root) : root;
      const parts = drawLayoutElements(project, root.layout.instances, at.x, at.y, sizes, points);
      layers.push(layerGroup(parts));
    }
  } else {
    const shown = scope === "main" ? { x: 0, y: 0, layout: layout.main } : layout.blocks.find((b) => b.nodeId === scope.blockId);
    if (shown) {
      for (const root of floatingFdepsOf(project, layout, shown.layout.instances, scope === "main")) {
        const at = fdepBeside ? besidePlace(root) : { x: root.x - shown.x, y: root.y - shown.y };
        const parts = drawLayoutElements(project, root.layout.instances, at.x, at.y, sizes, points);
        layers.push(layerGroup(parts));
      }
    }
  }

  const minHalf = idOnly ? 34 : 66;
  const above = idOnly ? 40 : 44;
  const below = idOnly ? 42 : 66;
  let minX = 0;
  let minY = 0;
  let maxX = 100;
  let maxY = 100;
  if (points.length > 0) {
    minX = Infinity;
    minY = Infinity;
    maxX = -Infinity;
    maxY = -Infinity;
    for (const p of points) {
      const half = Math.max(minHalf, p.hx);
      minX = Math.min(minX, p.x - half);
      maxX = Math.max(maxX, p.x + half);
      minY = Math.min(minY, p.y - above);
      maxY = Math.max(maxY, p.y + Math.max(below, p.bot));
    }
  }
  const vbX = minX - margin;
  const vbY = minY - margin;
  const width = maxX - minX + 2 * margin;
  const height = maxY - minY + 2 * margin + (caption ? 28 : 0);
  const captionText = caption ? xmlSafeText(caption) : "";

  const children: SvgElement[] = [svgElement("rect", { x: vbX, y: vbY, width, height, fill: "#fff" }), ...layers];
  if (caption) {
    children.push(
      text({ x: vbX + width / 2, y: vbY + height - 10, "text-anchor": "middle", "font-size": 13, "font-family": SANS_FONT, fill: "#555" }, captionText),
    );
  }
  return svgElement("svg", { xmlns: "http://www.w3.org/2000/svg", viewBox: `${vbX} ${vbY} ${width} ${height}`, width, height }, children);
}

/** The markup text of the project's static drawing. */
export function renderTreeSvg(project: Project, options: TreeSvgOptions = {}): string {
  return svgMarkup(treeSvgElement(project, options));
}
