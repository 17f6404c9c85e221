// The canvas side of the assistant's proposals, inside the camera: the
// candidates as ghost children of their node (number, keep and drop chips),
// the comet that circles the node while the model thinks, and the ring that
// charges during a long press.
import { type ReactElement, useEffect, useMemo, useRef, useState } from "react";
import { candidateState, useProposeStore, type CandidateState, type ProposeSession } from "../assistant/propose";
import { isGateNode, isGhostId, nodeOf, stripGhostId, type Project } from "../document/treeModel";
import { GATE_SYMBOL_DROP, MONO_FONT, SANS_FONT, theme } from "../drawing/theme";
import { type LayoutInstance, type NodeSizePreset, charsPerLine, eventRadius, gateBoxWidth, leafLabelWidth, pathKey, tierRadius } from "../drawing/treeLayout";
import { NodeShape, connectorPath, wrapLabel } from "../drawing/nodeSymbols";
import { isStubInstance } from "./canvasGeometry";
import { outlinePath } from "./canvasHelpers";
import { cometLayers, cometShape, headAt } from "./cometShape";

export interface PlacedInstance {
  inst: LayoutInstance;
  layer: string;
}

export const GHOST_OPACITY: Readonly<Record<CandidateState, number>> = { dropped: 0.22, passed: 0.34, pending: 0.62, locked: 1 };
const GHOST_INK = "#C2338B";

/** The ghost instances of the scene (absolute positions), in candidate order. */
export function ghostInstances(absolute: readonly PlacedInstance[]): PlacedInstance[] {
  return absolute.filter((a) => isGhostId(a.inst.nodeId));
}

/** The target's instances that are drawn as nodes (not stubs). */
export function targetInstances(absolute: readonly PlacedInstance[], targetId: string): PlacedInstance[] {
  return absolute.filter((a) => a.inst.nodeId === targetId && !isStubInstance(a.inst));
}

interface GhostsProps {
  /** The project as drawn, with the ghost candidates. */
  shown: Project;
  absolute: readonly PlacedInstance[];
  session: ProposeSession;
  preset: NodeSizePreset;
}

export function ProposalGhosts({ shown, absolute, session, preset }: GhostsProps): ReactElement {
  const [hovered, setHovered] = useState<string | null>(null);
  const r = tierRadius(preset);
  const ghosts = ghostInstances(absolute);
  const parents = useMemo(() => {
    const m = new Map<string, LayoutInstance>();
    for (const a of absolute) m.set(a.layer + "|" + pathKey(a.inst.path), a.inst);
    return m;
  }, [absolute]);
  const order = session.candidates.map((c) => c.id);
  return (
    <g data-proposal-ghosts="">
      {ghosts.map((g) => {
        const id = stripGhostId(g.inst.nodeId);
        const candidate = session.candidates.find((c) => c.id === id);
        if (!candidate) return null;
        const parent = parents.get(g.layer + "|" + pathKey(g.inst.path.slice(0, -1)));
        return (
          <Ghost
            key={g.layer + "|" + pathKey(g.inst.path)}
            shown={shown}
            inst={g.inst}
            parent={parent}
            label={candidate.label}
            number={order.indexOf(id) + 1}
            state={candidateState(session, id)}
            candidateId={id}
            r={r}
            preset={preset}
            hovered={hovered === id}
            onHover={(on) => setHovered((h) => (on ? id : h === id ? null : h))}
          />
        );
      })}
    </g>
  );
}

interface GhostProps {
  shown: Project;
  inst: LayoutInstance;
  parent: LayoutInstance | undefined;
  label: string;
  number: number;
  state: CandidateState;
  candidateId: string;
  r: number;
  preset: NodeSizePreset;
  hovered: boolean;
  onHover(on: boolean): void;
}

function edgeFrom(shown: Project, parent: LayoutInstance, kid: LayoutInstance, r: number): string {
  const node = nodeOf(shown, parent.nodeId);
  const type = node?.gate?.type ?? "or";
  const s = parent.y + GATE_SYMBOL_DROP;
  const startY = type === "or" || type === "vote" ? s + 10 : s + 16;
  return connectorPath(parent.x, startY, s + 30, kid.x, kid.y - r);
}

function Ghost({ shown, inst, parent, label, number, state, candidateId, r, preset, hovered, onHover }: GhostProps): ReactElement {
  const { x, y } = inst;
  const store = useProposeStore.getState();
  const lines = wrapLabel(label, charsPerLine(leafLabelWidth(undefined, preset)), 2);
  const locked = state === "locked";
  const chips: { x: number; symbol: string; tip: string; act(): void }[] =
    state === "dropped"
      ? [{ x, symbol: "↺", tip: "恢复这条", act: () => store.restore(candidateId) }]
      : locked
        ? [{ x, symbol: "↺", tip: "退回候选", act: () => store.unlock(candidateId) }]
        : [
            { x: x - 12, symbol: "✓", tip: "就要这条", act: () => store.lock(candidateId) },
            { x: x + 12, symbol: "✕", tip: "不要这条", act: () => store.drop(candidateId) },
          ];
  return (
    <g data-ghost={candidateId} data-ghost-state={state} onPointerEnter={() => onHover(true)} onPointerLeave={() => onHover(false)}>
      <g opacity={GHOST_OPACITY[state]}>
        <g className="kolve-enter-fade">
          {parent ? (
            <path d={edgeFrom(shown, parent, inst, r)} fill="none" stroke={theme.edge} strokeWidth={1.3} strokeDasharray={locked ? undefined : "4 3"} />
          ) : null}
          <NodeShape kind="undeveloped" cx={x} cy={y} radius={r} color={locked ? theme.brand : GHOST_INK} dashed={!locked} />
          {lines.map((line, i) => (
            <text key={i} x={x} y={y + r + 15 + i * 13} textAnchor="middle" fontSize={11} fontFamily={SANS_FONT} fill={theme.ink2}>
              {line}
            </text>
          ))}
        </g>
      </g>
      <text
        x={x - r - 6}
        y={y - r + 2}
        textAnchor="end"
        fontSize={10}
        fontWeight={600}
        fontFamily={MONO_FONT}
        fill={theme.ink3}
        opacity={state === "dropped" ? 0.4 : 0.85}
      >
        {number}
      </text>
      {hovered ? (
        // Inside the circle, which a candidate leaves empty (it shows no id): clear of the label
        // under it, of the connector above and of the siblings beside it.
        <g>
          {chips.map((chip) => (
            <g
              key={chip.tip}
              className="kolve-ghost-chip"
              data-chip={chip.tip}
              style={{ cursor: "pointer" }}
              onPointerDown={(e) => e.stopPropagation()}
              onClick={(e) => {
                e.stopPropagation();
                chip.act();
              }}
            >
              <title>{chip.tip}</title>
              <circle cx={chip.x} cy={y} r={9} fill="#fff" stroke="#C9D0DA" strokeWidth={1.3} />
              <text x={chip.x} y={y + 3.7} textAnchor="middle" fontSize={10.5} fill={theme.ink2}>
                {chip.symbol}
              </text>
            </g>
          ))}
        </g>
      ) : null}
    </g>
  );
}

// ---- the comet ------------------------------------------------------------------

/** The outline the comet runs along: the target's first instance. */
export function cometOutline(project: Project, absolute: readonly PlacedInstance[], targetId: string, preset: NodeSizePreset): string | null {
  const first = targetInstances(absolute, targetId)[0];
  const node = nodeOf(project, targetId);
  if (!first || !node) return null;
  return outlinePath(node.kind, first.inst.x, first.inst.y, {
    boxW: isGateNode(node) ? gateBoxWidth(node, preset) : undefined,
    radius: eventRadius(node, preset),
  });
}

export function Comet({ d, accent = theme.accent }: { d: string; accent?: string }): ReactElement {
  const measure = useRef<SVGPathElement>(null);
  const shapes = useRef<(SVGPathElement | null)[]>([]);
  useEffect(() => {
    const path = measure.current;
    if (!path || typeof path.getTotalLength !== "function") return;
    if (typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches) return;
    const L = path.getTotalLength();
    if (!(L > 0)) return;
    const pointAt = (s: number) => path.getPointAtLength(s);
    let frame = 0;
    const step = (time: number) => {
      const head = headAt(time, L);
      cometLayers.forEach((layer, i) => shapes.current[i]?.setAttribute("d", cometShape(pointAt, L, head, layer)));
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [d]);
  return (
    <g data-comet="" pointerEvents="none">
      <path ref={measure} d={d} fill="none" stroke="none" />
      <path className="kolve-comet-static" d={d} fill="none" stroke={accent} strokeWidth={1.6} strokeDasharray="4 5" opacity={0.7} />
      <g className="kolve-comet">
        {cometLayers.map((layer, i) => (
          <path
            key={i}
            ref={(el) => {
              shapes.current[i] = el;
            }}
            fill={layer.fill}
            opacity={layer.opacity}
            filter={layer.glow ? "url(#cometGlow)" : undefined}
          />
        ))}
      </g>
    </g>
  );
}

// ---- the long-press ring -----------------------------------------------------------

const CHARGE_FILL_MS = 480;

export function ChargeRing({ x, y }: { x: number; y: number }): ReactElement {
  return (
    // transient: a press that moves ends it, so the picture of a gesture never holds it
    <g className="kolve-charge-in" data-charge-ring="" data-transient="" pointerEvents="none">
      <circle cx={x} cy={y} r={7} fill="#fff" stroke={theme.hairline} strokeWidth={2.5} />
      <circle
        className="kolve-charge-ring"
        cx={x}
        cy={y}
        r={7}
        pathLength={100}
        fill="none"
        stroke={theme.energy}
        strokeWidth={2.5}
        strokeLinecap="round"
        transform={`rotate(-90 ${x} ${y})`}
        style={{ animationDuration: CHARGE_FILL_MS + "ms" }}
      />
    </g>
  );
}
