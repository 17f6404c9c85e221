// What the canvas draws inside its camera: per layout the connectors, the
// gate symbols and the nodes; frames of break blocks and floating FDEP gates.
// Pure drawing: the canvas finds the instance under the pointer by the
// data attributes set here.
import { memo, type ReactElement } from "react";
import type { Project } from "../document/treeModel";
import { childrenOf, conditionChildOf, isGateNode, triggerChildOf } from "../document/treeModel";
import { isStubInstance } from "./canvasGeometry";
import { CanvasNode, type NodeDrawContext } from "./CanvasNode";
import { GATE_SYMBOL_DROP, TRANSFER_HALF_HEIGHT, TRANSFER_WIDTH, theme } from "../drawing/theme";
import { type LayoutBlock, type LayoutInstance, conditionalWidth, eventRadius, gateBoxWidth, instanceKey, pathKey } from "../drawing/treeLayout";
import { GateSymbol, TransferTriangle, connectorPath } from "../drawing/treeSvg";

export interface SceneLayer {
  key: string;
  instances: LayoutInstance[];
  dx: number;
  dy: number;
  block?: LayoutBlock & { kind: "break" | "floating" };
}

export interface CanvasSceneProps {
  project: Project;
  layers: SceneLayer[];
  ctx: NodeDrawContext;
  /** Ids that appeared since the previous render, with their appear delays. */
  enterDelays: ReadonlyMap<string, number>;
}

function topOf(inst: LayoutInstance, project: Project, ctx: NodeDrawContext): number {
  if (isStubInstance(inst)) return inst.y - TRANSFER_HALF_HEIGHT;
  const node = project.tree.nodes[inst.nodeId];
  if (isGateNode(node)) return inst.y - 24;
  if (node?.kind === "conditional") return inst.y - 16;
  return inst.y - eventRadius(node, ctx.preset);
}

function LayerDrawing({ project, layer, ctx, enterDelays }: { project: Project; layer: SceneLayer; ctx: NodeDrawContext; enterDelays: ReadonlyMap<string, number> }): ReactElement {
  const nodes = project.tree.nodes;
  const byParent = new Map<string, LayoutInstance[]>();
  for (const inst of layer.instances) {
    if (inst.path.length < 2) continue;
    const pk = pathKey(inst.path.slice(0, -1));
    const list = byParent.get(pk);
    if (list) list.push(inst);
    else byParent.set(pk, [inst]);
  }
  const connectors: ReactElement[] = [];
  const symbols: ReactElement[] = [];
  const badges: ReactElement[] = [];
  const glows: ReactElement[] = [];
  const flashIds = ctx.flash ? new Set(Object.values(ctx.flash.map)) : null;
  for (const inst of layer.instances) {
    const node = nodes[inst.nodeId];
    const ik = instanceKey(inst);
    const delay = enterDelays.get(inst.nodeId);
    const fade = delay !== undefined ? { className: "kolve-enter-fade", style: { animationDelay: `${delay}ms` } } : {};
    if (flashIds?.has(inst.nodeId) && !isStubInstance(inst)) {
      const [w, h] = glowSize(node, ctx);
      glows.push(<ellipse key={"glow:" + ik} className="kolve-node-glow" cx={inst.x} cy={inst.y} rx={w / 2 + 16} ry={h / 2 + 16} fill="url(#renumGlowGrad)" />);
    }
    if (!isGateNode(node) || isStubInstance(inst)) continue;
    const type = node.gate?.type ?? "or";
    const fdep = type === "fdep";
    const { x, y } = inst;
    const s = y + GATE_SYMBOL_DROP;
    if (!fdep) {
      connectors.push(<line key={"stem:" + ik} x1={x} y1={y + 24} x2={x} y2={s - 16} {...fade} />);
      symbols.push(
        <g key={"sym:" + ik} filter="url(#nodeShadow)" {...fade}>
          <GateSymbol type={type} k={node.gate?.k} denom={childrenOf(node).length} cx={x} cy={s} />
        </g>,
      );
    }
    const kids = byParent.get(pathKey(inst.path)) ?? [];
    const condition = conditionChildOf(node);
    const trigger = triggerChildOf(node);
    const busY = fdep ? y + 38 : s + 30;
    const startY = fdep ? y + 24 : type === "or" || type === "vote" ? s + 10 : s + 16;
    const ordered = type === "pand" || type === "seq" || type === "spare";
    const orderOf = ordered ? childrenOf(node).filter((c) => c !== condition) : [];
    for (const kid of kids) {
      const kidNode = nodes[kid.nodeId];
      const ck = instanceKey(kid);
      const kidFade = enterDelays.has(kid.nodeId) ? { className: "kolve-enter-fade", style: { animationDelay: `${enterDelays.get(kid.nodeId)}ms` } } : fade;
      if (kid.nodeId === condition) {
        const h = conditionalWidth(kidNode, ctx.preset) / 2;
        connectors.push(<line key={"cond:" + ck} x1={x + 16} y1={s} x2={kid.x - h} y2={kid.y} {...kidFade} />);
      } else if (kid.nodeId === trigger) {
        const reach = isStubInstance(kid) ? TRANSFER_WIDTH / 2 : isGateNode(kidNode) ? gateBoxWidth(kidNode, ctx.preset) / 2 : eventRadius(kidNode, ctx.preset);
        const from = fdep ? { x: x - gateBoxWidth(node, ctx.preset) / 2, y } : { x: x - 16, y: s };
        connectors.push(<line key={"trig:" + ck} x1={from.x} y1={from.y} x2={kid.x + reach} y2={kid.y} {...kidFade} />);
      } else {
        connectors.push(<path key={"edge:" + ck} d={connectorPath(x, startY, busY, kid.x, topOf(kid, project, ctx))} {...kidFade} />);
        const index = orderOf.indexOf(kid.nodeId);
        if (ordered && index >= 0) {
          const cy = topOf(kid, project, ctx) - 12;
          badges.push(
            <g key={"ord:" + ck}>
              <circle cx={kid.x} cy={cy} r={7} fill={theme.seq} />
              <text x={kid.x} y={cy + 3} textAnchor="middle" fontSize={8} fontWeight={700} fill="#fff">
                {index + 1}
              </text>
            </g>,
          );
        }
      }
    }
  }
  return (
    <g data-layer={layer.key}>
      {layer.block ? <BlockFrame project={project} layer={layer} /> : null}
      <g stroke={theme.edge} strokeWidth={1.3} fill="none">
        {connectors}
      </g>
      <g>{glows}</g>
      <g data-shadows="">{symbols}</g>
      <g data-shadows="">
        {layer.instances.map((inst) => (
          <CanvasNode key={instanceKey(inst)} project={project} inst={inst} ctx={ctx} enterDelay={enterDelays.get(inst.nodeId)} layerKey={layer.key} />
        ))}
      </g>
      <g>{badges}</g>
    </g>
  );
}

function glowSize(node: Project["tree"]["nodes"][string] | undefined, ctx: NodeDrawContext): [number, number] {
  if (!node) return [112, 48];
  if (isGateNode(node)) return [gateBoxWidth(node, ctx.preset), 48];
  if (node.kind === "conditional") return [conditionalWidth(node, ctx.preset), 32];
  const r = eventRadius(node, ctx.preset);
  if (node.kind === "house") return [(44 * r) / 28, 2 * r];
  return [2 * r, 2 * r];
}

function BlockFrame({ project, layer }: { project: Project; layer: SceneLayer }): ReactElement | null {
  const block = layer.block!;
  const root = layer.instances.find((i) => i.nodeId === block.nodeId && i.xfer !== "out") ?? layer.instances[0];
  const a = root ? root.x : block.layout.width / 2;
  const top = (root ? root.y : 0) - 24;
  const handle = { "data-block": block.nodeId, "data-block-kind": block.kind, style: { cursor: "grab" } };
  if (block.kind === "break") {
    const n = project.breaks?.[block.nodeId]?.n ?? block.n;
    return (
      <g {...handle}>
        <line x1={a} y1={top - 16} x2={a} y2={top} stroke={theme.edge} strokeWidth={1.3} />
        <g filter="url(#nodeShadow)">
          <TransferTriangle cx={a} cy={top - 33} />
        </g>
        <text x={a} y={top - 33 + 17 * 0.32} textAnchor="middle" dominantBaseline="central" fontSize={12} fontWeight={700} fill={theme.ink}>
          {String(n)}
        </text>
      </g>
    );
  }
  return (
    <g {...handle}>
      <rect x={a - 12} y={top - 18} width={24} height={18} fill="transparent" />
      <line x1={a} y1={top - 14} x2={a} y2={top} stroke={theme.edge} strokeWidth={1.3} strokeDasharray="4 3" />
    </g>
  );
}

/** The layers of the scene; memoised so that panning and zooming redraw nothing inside. */
export const CanvasScene = memo(function CanvasScene({ project, layers, ctx, enterDelays }: CanvasSceneProps): ReactElement {
  return (
    <g data-scene="">
      {layers.map((layer) => (
        <g key={layer.key} transform={layer.dx || layer.dy ? `translate(${layer.dx} ${layer.dy})` : undefined}>
          <LayerDrawing project={project} layer={layer} ctx={ctx} enterDelays={enterDelays} />
        </g>
      ))}
    </g>
  );
});

export function SceneDefs(): ReactElement {
  return (
    <defs>
      <pattern id="dotgrid" width={22} height={22} patternUnits="userSpaceOnUse">
        <circle cx={1} cy={1} r={1} fill="#D7DEE8" />
      </pattern>
      <filter id="nodeShadow" x="-40%" y="-40%" width="180%" height="180%">
        <feDropShadow dx={0} dy={1} stdDeviation={1.4} floodColor="#16202E" floodOpacity={0.14} />
      </filter>
      <filter id="nodeHoverGlow" x="-60%" y="-60%" width="220%" height="220%">
        <feDropShadow dx={0} dy={0} stdDeviation={3.5} floodColor="#C2338B" floodOpacity={0.42} />
      </filter>
      <filter id="ghostBarShadow" x="-30%" y="-60%" width="160%" height="260%">
        <feDropShadow dx={0} dy={4} stdDeviation={7} floodColor="#16202E" floodOpacity={0.18} />
      </filter>
      <filter id="cometGlow" x="-150%" y="-150%" width="400%" height="400%">
        <feGaussianBlur stdDeviation={2} />
      </filter>
      <radialGradient id="renumGlowGrad">
        <stop offset="0%" stopColor="#C2338B" stopOpacity={0.5} />
        <stop offset="55%" stopColor="#C2338B" stopOpacity={0.26} />
        <stop offset="100%" stopColor="#C2338B" stopOpacity={0} />
      </radialGradient>
    </defs>
  );
}
