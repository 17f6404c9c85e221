// What the canvas draws over the scene while editing: the add-child button
// and the connect port of the hovered or selected gate, the resize handles of
// the selection, and the guides of a free or block drag.
import { memo, type ReactElement } from "react";
import type { Project } from "../document/treeModel";
import { isGateNode } from "../document/treeModel";
import { type FreeDragStep, isStubInstance } from "./canvasGeometry";
import { isInhibitFull, resizeAnchor, type SizeGroup } from "./canvasHelpers";
import { theme } from "../drawing/theme";
import { type LayoutInstance, type NodeSizePreset, eventRadius, gateBoxWidth, instanceKey } from "../drawing/treeLayout";

export interface ResizeLive {
  id: string;
  dim: "width" | "radius";
  size: number;
  group: SizeGroup | null;
}

export interface FreeLive {
  positions: Record<string, { x: number; y: number }>;
  step: FreeDragStep;
  pressed: LayoutInstance;
}

export interface BlockLive {
  id: string;
  x: number;
  y: number;
  guideV: number | null;
  guideH: number | null;
}

type Placed = { inst: LayoutInstance; layer: string };

interface NodeHandlesProps {
  project: Project;
  preset: NodeSizePreset;
  hovered: Placed | undefined;
  selected: Placed | undefined;
  absolute: readonly Placed[];
  selectedKeys: ReadonlySet<string>;
  /** A wire is being drawn: no handles then. */
  wiring: boolean;
  resizeLive: ResizeLive | null;
}

/** How far the add-child button's centre sits left of the box's right edge: its radius and a gap clear of the id. */
const ADD_BUTTON_INSET = 13;

/** Memoised: a camera step re-renders the canvas but moves no handle in the scene. */
export const NodeHandles = memo(function NodeHandles({
  project,
  preset,
  hovered,
  selected,
  absolute,
  selectedKeys,
  wiring,
  resizeLive,
}: NodeHandlesProps): ReactElement {
  const handles: ReactElement[] = [];
  {
    const selectedAbs = selected;
    const wire = wiring;
    const addFor = [hovered, selectedAbs].find(
      (a) => a && !isStubInstance(a.inst) && isGateNode(project.tree.nodes[a.inst.nodeId]) && !isInhibitFull(project.tree.nodes[a.inst.nodeId]),
    );
    if (addFor && !wire) {
      const node = project.tree.nodes[addFor.inst.nodeId];
      const w = gateBoxWidth(node, preset);
      const ak = addFor.layer + "|" + instanceKey(addFor.inst);
      // shown for the hover alone (no selected gate holds it): a mark of the rest, never pictured
      const hoverOnly =
        addFor !== selectedAbs && !(selectedAbs && selectedAbs.layer === addFor.layer && instanceKey(selectedAbs.inst) === instanceKey(addFor.inst));
      // On the box's bottom edge at its right end, left of the corner where the gate's id begins.
      const cx = addFor.inst.x + w / 2 - ADD_BUTTON_INSET;
      const cy = addFor.inst.y + 24;
      handles.push(
        <g
          key={hoverOnly ? "add-hover" : "add"}
          data-handle="add"
          data-id={node.id}
          data-inst={ak}
          data-keep-hover={ak}
          data-transient={hoverOnly ? "" : undefined}
          style={{ cursor: "pointer" }}
          aria-label="添加子节点"
        >
          <circle cx={cx} cy={cy} r={9} fill={theme.accent} />
          <path d={`M${cx - 4} ${cy} h8 M${cx} ${cy - 4} v8`} stroke="#fff" strokeWidth={1.8} strokeLinecap="round" />
        </g>,
      );
    }
    if (hovered && !wire && !isStubInstance(hovered.inst) && isGateNode(project.tree.nodes[hovered.inst.nodeId])) {
      const { x, y } = hovered.inst;
      const hk = hovered.layer + "|" + instanceKey(hovered.inst);
      handles.push(
        <g key="port" data-handle="port" data-id={hovered.inst.nodeId} data-inst={hk} data-keep-hover={hk} data-transient="" style={{ cursor: "crosshair" }}>
          <rect x={x - 14} y={y + 24} width={28} height={58} fill="transparent" />
          <circle cx={x} cy={y + 74} r={5} fill="#fff" stroke={theme.accent} strokeWidth={1.6} />
        </g>,
      );
    }
    if (!wire && selectedKeys.size > 0) {
      for (const a of absolute) {
        if (isStubInstance(a.inst) || !selectedKeys.has(a.inst.path.join("/"))) continue;
        const node = project.tree.nodes[a.inst.nodeId];
        if (!node || (isGateNode(node) && node.gate?.type === "fdep")) continue;
        const key = "rz:" + a.layer + "|" + instanceKey(a.inst);
        if (isGateNode(node) || node.kind === "conditional") {
          const w = gateBoxWidth(node, preset);
          handles.push(
            <rect
              key={key}
              data-handle="resize"
              data-id={node.id}
              x={a.inst.x + w / 2 - 3}
              y={a.inst.y - 6}
              width={6}
              height={12}
              fill={theme.accent}
              style={{ cursor: "ew-resize" }}
            />,
          );
        } else {
          const r = eventRadius(node, preset);
          const at = resizeAnchor(node.kind, a.inst.x, a.inst.y, r);
          handles.push(
            <rect
              key={key}
              data-handle="resize"
              data-id={node.id}
              x={at.x - 4}
              y={at.y - 4}
              width={8}
              height={8}
              fill={theme.accent}
              style={{ cursor: "nwse-resize" }}
            />,
          );
        }
        if (resizeLive && resizeLive.id === node.id) {
          handles.push(
            <text
              key={key + ":label"}
              x={a.inst.x + (isGateNode(node) ? gateBoxWidth(node, preset) / 2 + 8 : eventRadius(node, preset) + 10)}
              y={a.inst.y - 10}
              fontSize={11}
              fontWeight={600}
              fill={theme.ink}
            >
              {(resizeLive.dim === "width" ? "w=" : "r=") + resizeLive.size}
            </text>,
          );
        }
      }
    }
  }
  return <>{handles}</>;
});

export function DragGuides({ freeLive, blockLive }: { freeLive: FreeLive | null; blockLive: BlockLive | null }): ReactElement {
  // Guides of a free drag and of a block drag.
  const guides: ReactElement[] = [];
  const far = 20000;
  if (freeLive) {
    const { step, pressed } = freeLive;
    if (step.guideX !== null)
      guides.push(<line key="gx" x1={step.guideX} y1={-far} x2={step.guideX} y2={far} stroke={theme.accent} strokeDasharray="5 4" strokeWidth={1} />);
    if (step.guideY !== null)
      guides.push(<line key="gy" x1={-far} y1={step.guideY} x2={far} y2={step.guideY} stroke={theme.accent} strokeDasharray="5 4" strokeWidth={1} />);
    if (step.spacing) {
      const s = step.spacing;
      const arrow = (x1: number, x2: number, y: number, k: string) => (
        <g key={k} stroke={theme.accent} strokeWidth={1.2}>
          <line x1={x1} y1={y} x2={x2} y2={y} />
          <path d={`M${x1 + 5} ${y - 3} L${x1} ${y} L${x1 + 5} ${y + 3} M${x2 - 5} ${y - 3} L${x2} ${y} L${x2 - 5} ${y + 3}`} fill="none" />
        </g>
      );
      const y = pressed.y + step.dy;
      guides.push(arrow(s.refL, s.refR, s.refY, "ref"), arrow(s.newL, s.newR, s.newY, "new"));
      if (Math.abs(s.newY - y) > 0.5) guides.push(<line key="ext" x1={s.x} y1={s.newY} x2={s.x} y2={y} stroke={theme.accent} strokeDasharray="5 4" />);
    }
  }
  if (blockLive) {
    if (blockLive.guideV !== null)
      guides.push(<line key="bv" x1={blockLive.guideV} y1={-far} x2={blockLive.guideV} y2={far} stroke={theme.accent} strokeDasharray="6 4" strokeWidth={1} />);
    if (blockLive.guideH !== null)
      guides.push(<line key="bh" x1={-far} y1={blockLive.guideH} x2={far} y2={blockLive.guideH} stroke={theme.accent} strokeDasharray="6 4" strokeWidth={1} />);
  }
  return <>{guides}</>;
}
