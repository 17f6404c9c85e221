// One instance on the canvas: its shape, label, id, badges, probability and
// the marks of selection, hover, sharing and state.
import { memo, type ReactElement } from "react";
import { formatProb, formatProbCanvas } from "../document/probFormat";
import type { Project, TreeNode } from "../document/treeModel";
import { childrenOf, isGateNode } from "../document/treeModel";
import type { SpareRole } from "../document/treeClassify";
import { IdTag } from "./canvasDialogs";
import { isStubInstance } from "./canvasGeometry";
import { HOUSE_OFF_COLOUR, OCCURRENCE_COLOUR, outlinePath, pillRect, roundedRectPath } from "./canvasHelpers";
import { MONO_FONT, SANS_FONT, theme } from "../drawing/theme";
import {
  type LayoutInstance,
  type NodeSizePreset,
  charsPerLine,
  conditionalWidth,
  eventRadius,
  gateBoxWidth,
  instanceKey,
  leafLabelWidth,
} from "../drawing/treeLayout";
import { NodeShape, TransferTriangle, wrapLabel } from "../drawing/nodeSymbols";
import { Shadowed } from "./NodeShadow";

const ID_FONT = `"SF Mono", ui-monospace, Consolas, monospace`;

export interface NodeDrawContext {
  preset: NodeSizePreset;
  nameInCircle: boolean;
  /** Path keys of the multi-selection. */
  selectedKeys: ReadonlySet<string>;
  /** Node ids of the selection, for the outlines of their other occurrences. */
  selectedIds: ReadonlySet<string>;
  hoveredKey: string | null;
  probs: ReadonlyMap<string, number> | null;
  occurrences: ReadonlyMap<string, number>;
  spareRoles: ReadonlyMap<string, SpareRole>;
  /** Largest label line count of the basic and undeveloped events per rounded row y. */
  rowLines: ReadonlyMap<number, number>;
  flash: { map: Record<string, string>; key: number } | null;
  /** Node ids that are valid wire targets, and the hovered target's key. */
  wireTargets: ReadonlySet<string> | null;
  wireHoverKey: string | null;
  /** Node ids of the size group a resize snaps to. */
  snapIds: ReadonlySet<string> | null;
  /** False below the zoom where text can be read: plain shapes without text, badges or effects. */
  detail?: boolean;
}

function outlineAround(kind: string, node: TreeNode, x: number, y: number, pad: number, preset: NodeSizePreset): string {
  if (isGateNode(node)) return roundedRectPath(x, y, gateBoxWidth(node, preset) / 2 + pad, 24 + pad, pad === 3 ? 5 : 6);
  const r = eventRadius(node, preset);
  if (kind === "conditional") {
    const p = pillRect(x, y, conditionalWidth(node, preset) / 2, pad);
    return roundedRectPath(p.x + p.width / 2, p.y + p.height / 2, p.width / 2, p.height / 2, p.rx);
  }
  if (kind === "undeveloped") {
    const v = r + pad;
    const h = r + 6 + pad;
    return `M${x} ${y - v} L${x + h} ${y} L${x} ${y + v} L${x - h} ${y} Z`;
  }
  if (kind === "house") {
    const s = r / 28;
    const pts = [
      [x, y - r - pad],
      [x + 22 * s + pad, y - 8 * s - pad / 2],
      [x + 22 * s + pad, y + r + pad],
      [x - 22 * s - pad, y + r + pad],
      [x - 22 * s - pad, y - 8 * s - pad / 2],
    ];
    return "M" + pts.map(([a, b]) => `${a} ${b}`).join(" L") + " Z";
  }
  return outlinePath("basic", x, y, { radius: r + pad });
}

/** The outline of a node that is not an FDEP gate: grey for a house that is off, dashed for a standby spare input. */
function shapeOf(node: TreeNode, x: number, y: number, selected: boolean, ctx: NodeDrawContext): ReactElement {
  const kind = node.kind;
  const houseOff = kind === "house" && node.state === false;
  return (
    <NodeShape
      kind={kind}
      cx={x}
      cy={y}
      selected={selected}
      color={houseOff ? HOUSE_OFF_COLOUR : theme.brand}
      boxWidth={isGateNode(node) ? gateBoxWidth(node, ctx.preset) : undefined}
      radius={kind === "basic" || kind === "undeveloped" || kind === "house" ? eventRadius(node, ctx.preset) : undefined}
      condHW={kind === "conditional" ? conditionalWidth(node, ctx.preset) / 2 : undefined}
      dashed={ctx.spareRoles.get(node.id)?.role === "standby"}
    />
  );
}

function probPill(text: string, exact: number, x: number, cy: number): ReactElement {
  const w = 6.2 * text.length + 12;
  return (
    <g>
      <title>{"精确概率 " + formatProb(exact)}</title>
      <rect x={x - w / 2} y={cy - 8} width={w} height={16} rx={8} fill="#1A1E27" />
      <text x={x} y={cy + 3.3} textAnchor="middle" fontSize={9.5} fontWeight={600} fontFamily={ID_FONT} fill="#fff">
        {text}
      </text>
    </g>
  );
}

interface CanvasNodeProps {
  project: Project;
  inst: LayoutInstance;
  ctx: NodeDrawContext;
  enterDelay?: number;
  layerKey: string;
}

function NodeDrawing({ project, inst, ctx, enterDelay, layerKey }: CanvasNodeProps): ReactElement | null {
  const node = project.tree.nodes[inst.nodeId];
  const key = instanceKey(inst);
  const pk = inst.path.join("/");
  const selected = ctx.selectedKeys.has(pk);
  const hovered = ctx.hoveredKey === key;
  const { x, y } = inst;
  const enter = enterDelay !== undefined ? { className: "kolve-enter", style: { animationDelay: `${enterDelay}ms` } } : {};
  const common = { "data-key": key, "data-node-id": inst.nodeId, "data-layer": layerKey };
  const glow = hovered && !selected;
  const otherOccurrence = !selected && ctx.selectedIds.has(inst.nodeId);
  if (ctx.detail === false) return <PlainNode project={project} inst={inst} ctx={ctx} enterDelay={enterDelay} layerKey={layerKey} />;

  if (inst.xfer === "out") {
    const n = project.breaks?.[inst.nodeId]?.n;
    return (
      <g {...common} {...enter} style={{ ...enter.style, cursor: "pointer" }}>
        <Shadowed glow={glow}>
          <TransferTriangle cx={x} cy={y} dir="down" selected={selected} />
        </Shadowed>
        {typeof n === "number" ? (
          <text x={x} y={y - 17 * 0.32} textAnchor="middle" dominantBaseline="central" fontSize={12} fontWeight={700} fill={theme.ink}>
            {String(n)}
          </text>
        ) : null}
      </g>
    );
  }
  if (inst.transfer) {
    return (
      <g {...common} {...enter} style={{ ...enter.style, cursor: "pointer" }}>
        {otherOccurrence ? (
          <path d={`M${x} ${y - 19} L${x + 22} ${y + 19} L${x - 22} ${y + 19} Z`} fill="none" stroke={OCCURRENCE_COLOUR} strokeWidth={2} />
        ) : null}
        <Shadowed glow={glow}>
          <TransferTriangle cx={x} cy={y} dir="up" selected={selected} />
        </Shadowed>
        <text x={x} y={y + 13} textAnchor="middle" fontSize={10} fontWeight={600} fontFamily={MONO_FONT} fill={theme.ink}>
          {inst.nodeId}
        </text>
        <text x={x} y={y + 33} textAnchor="middle" fontSize={11} fontFamily={SANS_FONT} fill={theme.ink2}>
          {"▷ " + (node?.label ?? "")}
        </text>
      </g>
    );
  }
  if (!node) return null;

  const kind = node.kind;
  const gate = isGateNode(node);
  const fdep = gate && node.gate?.type === "fdep";
  const w = gateBoxWidth(node, ctx.preset);
  const r = eventRadius(node, ctx.preset);
  const condHW = conditionalWidth(node, ctx.preset) / 2;
  const flashOld = ctx.flash ? Object.entries(ctx.flash.map).find(([, n]) => n === inst.nodeId)?.[0] : undefined;
  const parts: ReactElement[] = [];
  const count = ctx.occurrences.get(inst.nodeId) ?? 1;
  const idAttrs = { fontSize: 9.5, fontWeight: 600, fontFamily: ID_FONT, fill: theme.ink2 };

  // Marks behind the shape.
  if (otherOccurrence) {
    parts.push(<path key="occ" d={outlineAround(kind, node, x, y, 3, ctx.preset)} fill="none" stroke={OCCURRENCE_COLOUR} strokeWidth={2} />);
  }
  if (ctx.wireTargets?.has(inst.nodeId)) {
    const on = ctx.wireHoverKey === key;
    parts.push(
      <path
        key="cue"
        d={outlineAround(kind, node, x, y, 4, ctx.preset)}
        fill="none"
        stroke={on ? theme.accent : OCCURRENCE_COLOUR}
        strokeWidth={on ? 2.6 : 1.8}
      />,
    );
  }
  if (ctx.snapIds?.has(inst.nodeId)) {
    parts.push(
      <path key="snap" d={outlineAround(kind, node, x, y, 4, ctx.preset)} fill="none" stroke={theme.accent} strokeWidth={1.5} strokeDasharray="4 3" />,
    );
  }
  if (gate && !fdep && childrenOf(node).length === 0) {
    parts.push(
      <rect key="empty" x={x - w / 2 - 3} y={y - 27} width={w + 6} height={54} rx={5} fill="none" stroke="#D97E0F" strokeWidth={2} strokeDasharray="4 3" />,
    );
  }

  if (fdep) {
    parts.push(
      <Shadowed key="fdep" glow={glow}>
        <rect
          x={x - w / 2}
          y={y - 24}
          width={w}
          height={48}
          rx={4}
          fill={selected ? "#FBEDF5" : "#fff"}
          stroke={selected ? theme.accent : theme.ink}
          strokeWidth={selected ? 2.4 : 1.6}
        />
        <path
          d={`M${x - w / 2} ${y - 6} L${x - w / 2 + 9} ${y} L${x - w / 2} ${y + 6}`}
          fill="none"
          stroke={selected ? theme.accent : theme.ink}
          strokeWidth={1.4}
        />
        <text x={x} y={y + 4.5} textAnchor="middle" fontSize={13} fontWeight={700} fontFamily={SANS_FONT} fill={theme.ink}>
          FDEP
        </text>
      </Shadowed>,
    );
    if (inst.path.length > 1) parts.push(<line key="stub" x1={x} y1={y - 38} x2={x} y2={y - 24} stroke={theme.edge} strokeWidth={1.3} strokeDasharray="4 3" />);
    parts.push(<IdTag key="id" id={inst.nodeId} oldId={flashOld} flashKey={ctx.flash?.key} x={x + w / 2 + 4} y={y + 24} {...idAttrs} />);
  } else {
    const role = ctx.spareRoles.get(inst.nodeId);
    const houseOff = kind === "house" && node.state === false;
    parts.push(
      <Shadowed key="shape" glow={glow}>
        {shapeOf(node, x, y, selected, ctx)}
      </Shadowed>,
    );
    const prob = ctx.probs && kind !== "conditional" ? ctx.probs.get(inst.nodeId) : undefined;
    const label = node.label ?? "";
    const ink = houseOff ? HOUSE_OFF_COLOUR : theme.ink;
    const ink2 = houseOff ? HOUSE_OFF_COLOUR : theme.ink2;
    let labelLines = 0;
    if (gate) {
      const band = prob !== undefined;
      parts.push(
        <foreignObject key="label" x={x - w / 2} y={y - 24 + (band ? 16 : 0)} width={w} height={48 - (band ? 16 : 0)} style={{ pointerEvents: "none" }}>
          <div
            style={{
              height: "100%",
              display: "flex",
              alignItems: "center",
              justifyContent: "center",
              textAlign: "center",
              padding: "0 4px",
              boxSizing: "border-box",
              font: `12px/1.25 ${SANS_FONT}`,
              color: theme.ink,
              wordBreak: "break-word",
            }}
          >
            <span style={{ display: "-webkit-box", WebkitLineClamp: 2, WebkitBoxOrient: "vertical", overflow: "hidden", overflowWrap: "anywhere" }}>
              {label}
            </span>
          </div>
        </foreignObject>,
      );
      parts.push(<IdTag key="id" id={inst.nodeId} oldId={flashOld} flashKey={ctx.flash?.key} x={x + w / 2 + 4} y={y + 24} {...idAttrs} />);
      if (band) {
        parts.push(
          <g key="prob">
            <title>{"精确概率 " + formatProb(prob)}</title>
            <path
              d={`M${x - w / 2} ${y - 8} V${y - 20} A4 4 0 0 1 ${x - w / 2 + 4} ${y - 24} H${x + w / 2 - 4} A4 4 0 0 1 ${x + w / 2} ${y - 20} V${y - 8} Z`}
              fill="#1A1E27"
            />
            <text x={x} y={y - 12} textAnchor="middle" fontSize={9.5} fontWeight={600} fontFamily={ID_FONT} fill="#fff">
              {formatProbCanvas(prob)}
            </text>
          </g>,
        );
      }
      if (role) {
        parts.push(
          <text key="role" x={x - w / 2} y={y - 29} fontSize={9} fontWeight={600} fill={role.role === "primary" ? theme.accent : "#2A6FB0"}>
            {role.role === "primary" ? "主件" : "备件" + role.index}
          </text>,
        );
      }
    } else if (kind === "conditional") {
      parts.push(
        <foreignObject key="label" x={x - condHW} y={y - 16} width={2 * condHW} height={32} style={{ pointerEvents: "none" }}>
          <div
            style={{
              height: "100%",
              display: "flex",
              alignItems: "center",
              justifyContent: "center",
              padding: "0 10px",
              boxSizing: "border-box",
              font: `12px ${SANS_FONT}`,
              color: theme.ink,
            }}
          >
            <span style={{ whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>{label}</span>
          </div>
        </foreignObject>,
      );
      parts.push(<IdTag key="id" id={inst.nodeId} oldId={flashOld} flashKey={ctx.flash?.key} x={x + condHW + 4} y={y + 16} {...idAttrs} />);
    } else if (ctx.nameInCircle) {
      const s = r / 28;
      const house = kind === "house";
      const [bw, bh] = kind === "basic" ? [40 * s, 40 * s] : kind === "undeveloped" ? [40 * s, 24 * s] : [34 * s, 24 * s];
      const cy = house ? y + 0.16 * r : y;
      const maxLines = house ? Math.min(3, Math.max(1, Math.round(1.6 * s))) : Math.min(4, Math.max(2, Math.round(2 * s)));
      parts.push(
        <foreignObject key="label" x={x - bw / 2} y={cy - bh / 2} width={bw} height={bh} style={{ pointerEvents: "none" }}>
          <div
            style={{
              height: "100%",
              display: "flex",
              alignItems: "center",
              justifyContent: "center",
              textAlign: "center",
              font: `9.5px/1.15 ${SANS_FONT}`,
              color: ink,
            }}
          >
            <span style={{ display: "-webkit-box", WebkitLineClamp: maxLines, WebkitBoxOrient: "vertical", overflow: "hidden", overflowWrap: "anywhere" }}>
              {label}
            </span>
          </div>
        </foreignObject>,
      );
      if (house) {
        parts.push(
          <text
            key="state"
            x={x}
            y={y + r - 5 * s}
            textAnchor="middle"
            fontSize={9 * s}
            fontWeight={700}
            fontFamily={MONO_FONT}
            fill={houseOff ? HOUSE_OFF_COLOUR : theme.ink3}
          >
            {node.state === false ? "0" : "1"}
          </text>,
        );
      }
      parts.push(<IdTag key="id" id={inst.nodeId} oldId={flashOld} flashKey={ctx.flash?.key} x={x} y={y + r + 13} textAnchor="middle" {...idAttrs} />);
      if (role) {
        parts.push(
          <text key="role" x={x} y={y + r + 25} textAnchor="middle" fontSize={9} fontWeight={600} fill={role.role === "primary" ? theme.accent : "#2A6FB0"}>
            {role.role === "primary" ? "主件" : "备件" + role.index}
          </text>,
        );
      }
      if (prob !== undefined) parts.push(<g key="prob">{probPill(formatProbCanvas(prob), prob, x, y + r + (role ? 38 : 26))}</g>);
    } else {
      parts.push(
        <IdTag
          key="id"
          id={inst.nodeId}
          oldId={flashOld}
          flashKey={ctx.flash?.key}
          x={x}
          y={y + 4}
          textAnchor="middle"
          fontSize={11}
          fontFamily={ID_FONT}
          fill={ink}
        />,
      );
      const lines = wrapLabel(label, charsPerLine(leafLabelWidth(node, ctx.preset)), 2);
      labelLines = lines.length;
      lines.forEach((line, i) =>
        parts.push(
          <text key={"l" + i} x={x} y={y + r + 15 + i * 13} textAnchor="middle" fontSize={11} fontFamily={SANS_FONT} fill={ink2}>
            {line}
          </text>,
        ),
      );
      if (houseOff) {
        parts.push(
          <text key="off" x={x} y={y + 19} textAnchor="middle" fontSize={10} fontWeight={700} fontFamily={MONO_FONT} fill={HOUSE_OFF_COLOUR}>
            0
          </text>,
        );
      }
      if (role) {
        parts.push(
          <text
            key="role"
            x={x}
            y={y + r + 15 + 13 * labelLines + 2}
            textAnchor="middle"
            fontSize={9}
            fontWeight={600}
            fill={role.role === "primary" ? theme.accent : "#2A6FB0"}
          >
            {role.role === "primary" ? "主件" : "备件" + role.index}
          </text>,
        );
      }
      if (prob !== undefined) {
        const L = Math.max(1, ctx.rowLines.get(Math.round(y)) ?? labelLines);
        parts.push(<g key="prob">{probPill(formatProbCanvas(prob), prob, x, y + r + 15 + 13 * L + (role ? 24 : 12))}</g>);
      }
    }
  }

  if (count > 1) {
    const corner = isGateNode(node) ? { x: x + w / 2, y: y - 24 } : { x: x + r / Math.SQRT2, y: y - r / Math.SQRT2 };
    const bx = corner.x - 15;
    const by = corner.y - 8;
    parts.push(
      <g key="share">
        <rect x={bx} y={by} width={20} height={13} rx={6.5} fill={theme.accent} />
        <text x={bx + 10} y={by + 9.5} textAnchor="middle" fontSize={9} fontWeight={700} fontFamily={MONO_FONT} fill="#fff">
          {"×" + count}
        </text>
      </g>,
    );
  }

  const cursor = fdep ? "grab" : "pointer";
  const flashing = flashOld !== undefined;
  return (
    <g {...common} className={[enter.className, flashing ? "kolve-node-flash" : ""].filter(Boolean).join(" ") || undefined} style={{ ...enter.style, cursor }}>
      {parts}
    </g>
  );
}

/**
 * A node drawn at a zoom where no text can be read: its shape and the marks
 * of selection, other occurrences and wiring, without text, badges or filters.
 */
function PlainNode({ project, inst, ctx, enterDelay, layerKey }: CanvasNodeProps): ReactElement | null {
  const node = project.tree.nodes[inst.nodeId];
  const key = instanceKey(inst);
  const selected = ctx.selectedKeys.has(inst.path.join("/"));
  const { x, y } = inst;
  const enter = enterDelay !== undefined ? { className: "kolve-enter", style: { animationDelay: `${enterDelay}ms` } } : {};
  const common = { "data-key": key, "data-node-id": inst.nodeId, "data-layer": layerKey, ...enter, style: { ...enter.style, cursor: "pointer" } };
  if (inst.xfer === "out" || inst.transfer) {
    return (
      <g {...common}>
        <TransferTriangle cx={x} cy={y} dir={inst.xfer === "out" ? "down" : "up"} selected={selected} />
      </g>
    );
  }
  if (!node) return null;
  const kind = node.kind;
  const gate = isGateNode(node);
  const w = gateBoxWidth(node, ctx.preset);
  const marks: ReactElement[] = [];
  if (!selected && ctx.selectedIds.has(inst.nodeId)) {
    marks.push(<path key="occ" d={outlineAround(kind, node, x, y, 3, ctx.preset)} fill="none" stroke={OCCURRENCE_COLOUR} strokeWidth={2} />);
  }
  if (ctx.wireTargets?.has(inst.nodeId)) {
    const on = ctx.wireHoverKey === key;
    marks.push(
      <path
        key="cue"
        d={outlineAround(kind, node, x, y, 4, ctx.preset)}
        fill="none"
        stroke={on ? theme.accent : OCCURRENCE_COLOUR}
        strokeWidth={on ? 2.6 : 1.8}
      />,
    );
  }
  if (gate && node.gate?.type === "fdep") {
    marks.push(
      <rect
        key="fdep"
        x={x - w / 2}
        y={y - 24}
        width={w}
        height={48}
        rx={4}
        fill={selected ? "#FBEDF5" : "#fff"}
        stroke={selected ? theme.accent : theme.ink}
        strokeWidth={selected ? 2.4 : 1.6}
      />,
    );
  } else {
    marks.push(<g key="shape">{shapeOf(node, x, y, selected, ctx)}</g>);
  }
  return <g {...common}>{marks}</g>;
}

/** What a node's drawing depends on in the context, for this instance only. */
function marksOf(ctx: NodeDrawContext, inst: LayoutInstance, key: string): unknown[] {
  const id = inst.nodeId;
  const role = ctx.spareRoles.get(id);
  const flashOld = ctx.flash ? Object.entries(ctx.flash.map).find(([, n]) => n === id)?.[0] : undefined;
  return [
    ctx.preset,
    ctx.nameInCircle,
    ctx.detail !== false,
    ctx.selectedKeys.has(inst.path.join("/")),
    ctx.selectedIds.has(id),
    ctx.hoveredKey === key,
    ctx.probs?.get(id),
    ctx.occurrences.get(id),
    role?.role,
    role?.index,
    ctx.rowLines.get(Math.round(inst.y)),
    flashOld,
    flashOld !== undefined ? ctx.flash?.key : undefined,
    ctx.wireTargets?.has(id),
    ctx.wireHoverKey === key,
    ctx.snapIds?.has(id),
  ];
}

function sameNodeDrawing(a: CanvasNodeProps, b: CanvasNodeProps): boolean {
  const i = a.inst;
  const j = b.inst;
  if (a.layerKey !== b.layerKey || a.enterDelay !== b.enterDelay) return false;
  if (
    i !== j &&
    (i.x !== j.x || i.y !== j.y || i.nodeId !== j.nodeId || i.xfer !== j.xfer || i.transfer !== j.transfer || i.path.join("/") !== j.path.join("/"))
  )
    return false;
  if (a.project !== b.project) {
    if (a.project.tree.nodes[i.nodeId] !== b.project.tree.nodes[j.nodeId]) return false;
    if (a.project.breaks?.[i.nodeId]?.n !== b.project.breaks?.[j.nodeId]?.n) return false;
  }
  if (a.ctx === b.ctx) return true;
  const key = instanceKey(i);
  const ma = marksOf(a.ctx, i, key);
  const mb = marksOf(b.ctx, j, key);
  return ma.every((v, n) => v === mb[n]);
}

/** One instance on the canvas, drawn again only when something it shows has changed. */
export const CanvasNode = memo(NodeDrawing, sameNodeDrawing);

// Nodes are replaced, never changed, by an edit: a count holds as long as its node and line width.
const lineCounts = new WeakMap<TreeNode, { perLine: number; n: number }>();

function labelLineCount(node: TreeNode, perLine: number): number {
  const known = lineCounts.get(node);
  if (known?.perLine === perLine) return known.n;
  const n = wrapLabel(node.label ?? "", perLine, 2).length;
  lineCounts.set(node, { perLine, n });
  return n;
}

/** Per rounded row y, the largest label line count of the basic and undeveloped events there. */
export function rowLabelLines(project: Project, instances: readonly LayoutInstance[], preset: NodeSizePreset): Map<number, number> {
  const out = new Map<number, number>();
  for (const inst of instances) {
    if (isStubInstance(inst)) continue;
    const node = project.tree.nodes[inst.nodeId];
    if (node?.kind !== "basic" && node?.kind !== "undeveloped") continue;
    const n = labelLineCount(node, charsPerLine(leafLabelWidth(node, preset)));
    const row = Math.round(inst.y);
    out.set(row, Math.max(out.get(row) ?? 0, n));
  }
  return out;
}
