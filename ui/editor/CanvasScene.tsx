// What the canvas draws inside its camera: per layout the connectors, the
// gate symbols and the nodes; frames of break blocks and floating FDEP gates.
// Pure drawing: the canvas finds the instance under the pointer by the
// data attributes set here.
import { memo, type ReactElement, useMemo } from "react";
import { instanceInBox, spanInBox } from "./canvasCulling";
import type { SceneBox } from "./canvasHelpers";
import type { Project } from "../document/treeModel";
import { childrenOf, conditionChildOf, isGateNode, triggerChildOf } from "../document/treeModel";
import { isStubInstance } from "./canvasGeometry";
import { CanvasNode, type NodeDrawContext } from "./CanvasNode";
import { GATE_SYMBOL_DROP, TRANSFER_HALF_HEIGHT, TRANSFER_WIDTH, theme } from "../drawing/theme";
import {
  type LayoutBlock,
  type LayoutInstance,
  type NodeSizePreset,
  conditionalWidth,
  eventRadius,
  gateBoxWidth,
  instanceKey,
  isInLayoutOrder,
  pathKey,
} from "../drawing/treeLayout";
import { GateSymbol, TransferTriangle, connectorPath } from "../drawing/nodeSymbols";
import { NODE_SHADOW_CSS, Shadowed } from "./NodeShadow";

export interface SceneLayer {
  key: string;
  instances: LayoutInstance[];
  dx: number;
  dy: number;
  block?: LayoutBlock & { kind: "break" | "floating" };
}

interface CanvasSceneProps {
  project: Project;
  /**
   * The project the layers were laid out from, when it is kept from an earlier
   * edit (it differs from `project` only in what no layout reads): the wiring
   * is made from it, so that a new name redraws that node, not every gate.
   */
  laid?: Project;
  layers: SceneLayer[];
  ctx: NodeDrawContext;
  /** Ids that appeared since the previous render, with their appear delays. */
  enterDelays: ReadonlyMap<string, number>;
  /** The part of the scene to draw; everything when absent. */
  view?: SceneBox | null;
  /** The instances to draw, when they are chosen apart from `view` (which then only picks the wiring). */
  mounted?: ReadonlySet<LayoutInstance> | null;
}

function topOf(inst: LayoutInstance, project: Project, ctx: { preset: NodeSizePreset }): number {
  if (isStubInstance(inst)) return inst.y - TRANSFER_HALF_HEIGHT;
  const node = project.tree.nodes[inst.nodeId];
  if (isGateNode(node)) return inst.y - 24;
  if (node?.kind === "conditional") return inst.y - 16;
  return inst.y - eventRadius(node, ctx.preset);
}

type Fade = { className: string; style: { animationDelay: string } } | Record<string, never>;

function fadeOf(delay: number | undefined): Fade {
  return delay !== undefined ? { className: "kolve-enter-fade", style: { animationDelay: `${delay}ms` } } : {};
}

/** One line of a gate's wiring: its stem, an edge to a child, the condition or the trigger line. */
interface Wire {
  key: string;
  d: string;
  delay: number | undefined;
  /** The scene box the line spans, "x0 y0 x1 y1" (what the picture's tiles are cut by). */
  box: string;
}

function lineBox(xa: number, xb: number, ...ys: number[]): string {
  return `${Math.min(xa, xb)} ${Math.min(...ys)} ${Math.max(xa, xb)} ${Math.max(...ys)}`;
}

interface OrderBadge {
  key: string;
  x: number;
  cy: number;
  n: number;
}

/** What one gate instance draws besides its node: the lines to its children, its symbol and the order badges. */
interface GateWiring {
  key: string;
  /** Equal for two wirings that draw the same. */
  sig: string;
  wires: Wire[];
  symbol: { type: string; k: number | undefined; denom: number; x: number; y: number; delay: number | undefined } | null;
  badges: OrderBadge[];
}

function gateWiring(
  project: Project,
  inst: LayoutInstance,
  kids: LayoutInstance[],
  preset: NodeSizePreset,
  plain: boolean,
  enterDelays: ReadonlyMap<string, number>,
): GateWiring {
  const ctx = { preset };
  const nodes = project.tree.nodes;
  const node = nodes[inst.nodeId];
  const ik = instanceKey(inst);
  const delay = enterDelays.get(inst.nodeId);
  const type = node.gate?.type ?? "or";
  const fdep = type === "fdep";
  const { x, y } = inst;
  const s = y + GATE_SYMBOL_DROP;
  const wires: Wire[] = [];
  const badges: OrderBadge[] = [];
  let symbol: GateWiring["symbol"] = null;
  if (!fdep) {
    wires.push({ key: "stem:" + ik, d: `M${x} ${y + 24} V${s - 16}`, delay, box: lineBox(x, x, y + 24, s - 16) });
    symbol = { type, k: node.gate?.k, denom: childrenOf(node).length, x, y: s, delay };
  }
  const condition = conditionChildOf(node);
  const trigger = triggerChildOf(node);
  const busY = fdep ? y + 38 : s + 30;
  const startY = fdep ? y + 24 : type === "or" || type === "vote" ? s + 10 : s + 16;
  const ordered = type === "pand" || type === "seq" || type === "spare";
  const orderOf = ordered ? childrenOf(node).filter((c) => c !== condition) : [];
  for (const kid of kids) {
    const kidNode = nodes[kid.nodeId];
    const ck = instanceKey(kid);
    const kidDelay = enterDelays.has(kid.nodeId) ? enterDelays.get(kid.nodeId) : delay;
    if (kid.nodeId === condition) {
      const h = conditionalWidth(kidNode, ctx.preset) / 2;
      wires.push({ key: "cond:" + ck, d: `M${x + 16} ${s} L${kid.x - h} ${kid.y}`, delay: kidDelay, box: lineBox(x + 16, kid.x - h, s, kid.y) });
    } else if (kid.nodeId === trigger) {
      const reach = isStubInstance(kid) ? TRANSFER_WIDTH / 2 : isGateNode(kidNode) ? gateBoxWidth(kidNode, ctx.preset) / 2 : eventRadius(kidNode, ctx.preset);
      const from = fdep ? { x: x - gateBoxWidth(node, ctx.preset) / 2, y } : { x: x - 16, y: s };
      wires.push({
        key: "trig:" + ck,
        d: `M${from.x} ${from.y} L${kid.x + reach} ${kid.y}`,
        delay: kidDelay,
        box: lineBox(from.x, kid.x + reach, from.y, kid.y),
      });
    } else {
      const top = topOf(kid, project, ctx);
      wires.push({ key: "edge:" + ck, d: connectorPath(x, startY, busY, kid.x, top), delay: kidDelay, box: lineBox(x, kid.x, startY, busY, top) });
      const index = orderOf.indexOf(kid.nodeId);
      if (ordered && index >= 0) badges.push({ key: "ord:" + ck, x: kid.x, cy: top - 12, n: index + 1 });
    }
  }
  const sig = [
    plain ? "plain" : "full",
    symbol ? `${symbol.type},${symbol.k},${symbol.denom},${x},${s},${symbol.delay}` : "",
    ...wires.map((w) => `${w.key}=${w.d}@${w.delay}`),
    ...badges.map((b) => `${b.key}=${b.x},${b.cy},${b.n}`),
  ].join(";");
  return { key: ik, sig, wires, symbol, badges };
}

type WiringProps = { wiring: GateWiring };

/** How far a gate symbol reaches from its centre (its box is 48 × 40). */
const SYMBOL_REACH = 30;
const sameWiring = (a: WiringProps, b: WiringProps) => a.wiring.sig === b.wiring.sig;

/** Lines are paths so that a straight line and an edge share one element kind. */
const GateLines = memo(function GateLines({ wiring }: WiringProps): ReactElement {
  return (
    <>
      {wiring.wires.map((w) => (
        <path key={w.key} d={w.d} data-box={w.box} {...fadeOf(w.delay)} />
      ))}
    </>
  );
}, sameWiring);

const GateSymbolMark = memo(
  function GateSymbolMark({ wiring, plain }: WiringProps & { plain: boolean }): ReactElement | null {
    const s = wiring.symbol;
    if (!s) return null;
    return (
      <g data-box={`${s.x - SYMBOL_REACH} ${s.y - SYMBOL_REACH} ${s.x + SYMBOL_REACH} ${s.y + SYMBOL_REACH}`} {...fadeOf(s.delay)}>
        <Shadowed plain={plain}>
          <GateSymbol type={s.type as never} k={s.k} denom={s.denom} cx={s.x} cy={s.y} />
        </Shadowed>
      </g>
    );
  },
  (a, b) => a.plain === b.plain && sameWiring(a, b),
);

const OrderBadges = memo(function OrderBadges({ wiring }: WiringProps): ReactElement {
  return (
    <>
      {wiring.badges.map((b) => (
        <g key={b.key} data-box={`${b.x - 7} ${b.cy - 7} ${b.x + 7} ${b.cy + 7}`}>
          <circle cx={b.x} cy={b.cy} r={7} fill={theme.seq} />
          <text x={b.x} y={b.cy + 3} textAnchor="middle" fontSize={8} fontWeight={700} fill="#fff">
            {b.n}
          </text>
        </g>
      ))}
    </>
  );
}, sameWiring);

/** A gate instance with the instances of its children and the area its wiring covers. */
interface GateSpan {
  inst: LayoutInstance;
  kids: LayoutInstance[];
  x0: number;
  x1: number;
  y0: number;
  y1: number;
}

/**
 * The gate instances of a layer with their children. The layout lists every
 * subtree as one run that starts with its root, so a child's parent is the
 * last instance one level up; a list in another order is grouped by path.
 */
export function gateSpans(project: Project, instances: readonly LayoutInstance[]): GateSpan[] {
  const out = isInLayoutOrder(instances) ? spansInOrder(project, instances) : spansChecked(project, instances);
  for (const g of out) {
    g.x0 -= 60;
    g.x1 += 60;
  }
  return out;
}

/** For a layout's own list: the span of the gate last seen at each depth takes the instances one level below. */
function spansInOrder(project: Project, instances: readonly LayoutInstance[]): GateSpan[] {
  const nodes = project.tree.nodes;
  const out: GateSpan[] = [];
  const spanAtDepth: (GateSpan | null)[] = [];
  for (let i = 0; i < instances.length; i++) {
    const inst = instances[i];
    const depth = inst.path.length;
    const span = !isStubInstance(inst) && isGateNode(nodes[inst.nodeId]) ? spanOf(inst) : null;
    if (span) out.push(span);
    // The layer's root (a break block starts below the top) has no parent in the layer.
    const parent = i > 0 ? spanAtDepth[depth - 1] : null;
    if (parent) addKid(parent, inst);
    spanAtDepth[depth] = span;
  }
  return out;
}

function spansChecked(project: Project, instances: readonly LayoutInstance[]): GateSpan[] {
  const nodes = project.tree.nodes;
  const spans = new Map<LayoutInstance, GateSpan>();
  const lastAtDepth: LayoutInstance[] = [];
  let ordered = true;
  for (let i = 0; i < instances.length; i++) {
    const inst = instances[i];
    const depth = inst.path.length;
    lastAtDepth[depth] = inst;
    if (!isStubInstance(inst) && isGateNode(nodes[inst.nodeId])) spans.set(inst, spanOf(inst));
    // The layer's root (a break block starts below the top) has no parent in the layer.
    if (i === 0 || depth < 2) continue;
    const parent = lastAtDepth[depth - 1];
    if (!parent || parent.nodeId !== inst.path[depth - 2] || !samePrefix(parent.path, inst.path)) {
      ordered = false;
      break;
    }
    const span = spans.get(parent);
    if (span) addKid(span, inst);
  }
  if (!ordered) {
    spans.clear();
    const byPath = new Map<string, GateSpan>();
    for (const inst of instances) {
      if (isStubInstance(inst) || !isGateNode(nodes[inst.nodeId])) continue;
      const span = spanOf(inst);
      spans.set(inst, span);
      byPath.set(pathKey(inst.path), span);
    }
    for (const inst of instances) {
      const span = inst.path.length >= 2 ? byPath.get(pathKey(inst.path.slice(0, -1))) : undefined;
      if (span) addKid(span, inst);
    }
  }
  return [...spans.values()];
}

function spanOf(inst: LayoutInstance): GateSpan {
  return { inst, kids: [], x0: inst.x, x1: inst.x, y0: inst.y - 24, y1: inst.y + GATE_SYMBOL_DROP + 30 };
}

function samePrefix(parent: readonly string[], child: readonly string[]): boolean {
  // The parent was the last instance seen one level up: comparing from the end finds a mismatch soonest.
  for (let i = parent.length - 1; i >= 0; i--) if (parent[i] !== child[i]) return false;
  return true;
}

function addKid(span: GateSpan, kid: LayoutInstance): void {
  span.kids.push(kid);
  if (kid.x < span.x0) span.x0 = kid.x;
  if (kid.x > span.x1) span.x1 = kid.x;
  if (kid.y > span.y1) span.y1 = kid.y;
}

type LayerProps = {
  project: Project;
  laid: Project;
  layer: SceneLayer;
  ctx: NodeDrawContext;
  enterDelays: ReadonlyMap<string, number>;
  view: SceneBox | null;
  mounted: ReadonlySet<LayoutInstance> | null;
};

function LayerDrawing({ project, laid, layer, ctx, enterDelays, view, mounted }: LayerProps): ReactElement {
  const nodes = project.tree.nodes;
  const plain = ctx.detail === false;
  const { preset } = ctx;
  // What each gate wires to depends on the layout only; the lines themselves are built for the gates in view, once each.
  const gates = useMemo(() => gateSpans(laid, layer.instances), [laid, layer.instances]);
  const built = useMemo(() => new WeakMap<GateSpan, GateWiring>(), [gates, laid, preset, plain, enterDelays]);
  const shown = mounted
    ? layer.instances.filter((i) => mounted.has(i))
    : view
      ? layer.instances.filter((i) => instanceInBox(i, layer.dx, layer.dy, view))
      : layer.instances;
  const wirings = useMemo(() => {
    const out: GateWiring[] = [];
    for (const g of gates) {
      const drawn =
        !view ||
        spanInBox(g.x0, g.x1, g.y0, g.y1, layer.dx, layer.dy, view) ||
        (mounted !== null && (mounted.has(g.inst) || g.kids.some((k) => mounted.has(k))));
      if (!drawn) continue;
      let w = built.get(g);
      if (!w) {
        w = gateWiring(laid, g.inst, g.kids, preset, plain, enterDelays);
        built.set(g, w);
      }
      out.push(w);
    }
    return out;
  }, [gates, built, view, mounted, layer.dx, layer.dy, laid, preset, plain, enterDelays]);
  const glows: ReactElement[] = [];
  const flashIds = ctx.flash ? new Set(Object.values(ctx.flash.map)) : null;
  if (flashIds) {
    for (const inst of shown) {
      if (!flashIds.has(inst.nodeId) || isStubInstance(inst)) continue;
      const [w, h] = glowSize(nodes[inst.nodeId], ctx);
      glows.push(
        <ellipse
          key={"glow:" + instanceKey(inst)}
          className="kolve-node-glow"
          cx={inst.x}
          cy={inst.y}
          rx={w / 2 + 16}
          ry={h / 2 + 16}
          fill="url(#renumGlowGrad)"
        />,
      );
    }
  }
  return (
    <g data-layer={layer.key}>
      {layer.block ? <BlockFrame project={project} layer={layer} plain={plain} /> : null}
      <g stroke={theme.edge} strokeWidth={1.3} fill="none">
        {wirings.map((w) => (
          <GateLines key={w.key} wiring={w} />
        ))}
      </g>
      <g>{glows}</g>
      <g data-shadows="">
        {wirings.map((w) => (
          <GateSymbolMark key={w.key} wiring={w} plain={plain} />
        ))}
      </g>
      <g data-shadows="">
        {shown.map((inst) => (
          <CanvasNode key={instanceKey(inst)} project={project} inst={inst} ctx={ctx} enterDelay={enterDelays.get(inst.nodeId)} layerKey={layer.key} />
        ))}
      </g>
      {plain ? null : <g>{wirings.map((w) => (w.badges.length > 0 ? <OrderBadges key={w.key} wiring={w} /> : null))}</g>}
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

function BlockFrame({ project, layer, plain }: { project: Project; layer: SceneLayer; plain: boolean }): ReactElement | null {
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
        <Shadowed plain={plain}>
          <TransferTriangle cx={a} cy={top - 33} />
        </Shadowed>
        {plain ? null : (
          <text x={a} y={top - 33 + 17 * 0.32} textAnchor="middle" dominantBaseline="central" fontSize={12} fontWeight={700} fill={theme.ink}>
            {String(n)}
          </text>
        )}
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

/**
 * The layers of the scene, the instances and wiring outside `view` left out.
 * Memoised, and every node and gate wiring inside is memoised on what it
 * draws, so that a camera step redraws nothing and a new view or an edit
 * only adds, removes or redraws the instances that changed.
 */
export const CanvasScene = memo(function CanvasScene({
  project,
  laid = project,
  layers,
  ctx,
  enterDelays,
  view = null,
  mounted = null,
}: CanvasSceneProps): ReactElement {
  return (
    <g data-scene="" data-detail={ctx.detail === false ? "plain" : "full"}>
      {layers.map((layer) => (
        <g key={layer.key} transform={layer.dx || layer.dy ? `translate(${layer.dx} ${layer.dy})` : undefined}>
          <LayerDrawing project={project} laid={laid} layer={layer} ctx={ctx} enterDelays={enterDelays} view={view} mounted={mounted} />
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
      <style>{NODE_SHADOW_CSS}</style>
      {/* one shadow for a whole layer while a large drawing moves (see TreeCanvas) */}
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
