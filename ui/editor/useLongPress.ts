// A long press on a node asks the assistant for candidate causes: after
// 220 ms a ring starts to charge beside the node, after 700 ms the proposal
// session starts. Moving more than 4 pixels or releasing cancels.
import { type RefObject, useEffect, useRef, useState } from "react";
import { startProposeSession } from "../assistant/propose";
import { hasOwn, isGateNode, isGhostId, nodeOf, type Project } from "../document/treeModel";
import { isExpandableNode } from "../document/treeClassify";
import { type LayoutInstance, type NodeSizePreset, eventRadius, gateBoxWidth } from "../drawing/treeLayout";
import { isStubInstance } from "./canvasGeometry";
import { chargeAnchor } from "./canvasHelpers";

export const RING_DELAY_MS = 220;
export const LONG_PRESS_MS = 700;
const MOVE_TOLERANCE = 4;

/** Whether a long press on the instance may start a proposal. */
export function canProposeFor(project: Project, inst: LayoutInstance): boolean {
  if (project.layoutMode === "free") return false;
  if (isStubInstance(inst) || isGhostId(inst.nodeId)) return false;
  if (inst.path.length === 1 && hasOwn(project.floatingRoots ?? {}, inst.nodeId)) return false;
  return isExpandableNode(nodeOf(project, inst.nodeId));
}

export interface LongPressOptions {
  host: RefObject<HTMLDivElement | null>;
  found(el: Element | null): { inst: LayoutInstance; layer: string } | null;
  project: Project | null;
  docId: string;
  preset: NodeSizePreset;
}

/** The charge ring's scene position while a press charges, else null. */
export function useLongPress({ host, found, project, docId, preset }: LongPressOptions): { x: number; y: number } | null {
  const [ring, setRing] = useState<{ x: number; y: number } | null>(null);
  const latest = useRef({ found, project, docId, preset });
  latest.current = { found, project, docId, preset };

  useEffect(() => {
    const el = host.current;
    if (!el) return;
    let timers: number[] = [];
    let start: { x: number; y: number } | null = null;
    const cancel = () => {
      for (const t of timers) window.clearTimeout(t);
      timers = [];
      start = null;
      setRing(null);
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", cancel);
      window.removeEventListener("pointercancel", cancel);
    };
    const onMove = (e: PointerEvent) => {
      if (start && Math.hypot(e.clientX - start.x, e.clientY - start.y) > MOVE_TOLERANCE) cancel();
    };
    const onDown = (e: PointerEvent) => {
      cancel();
      if (e.button !== 0) return;
      const { found: find, project: p, docId: id, preset: size } = latest.current;
      const hit = find(e.target as Element);
      if (!p || !hit || !canProposeFor(p, hit.inst)) return;
      const node = nodeOf(p, hit.inst.nodeId)!;
      const anchor = chargeAnchor(node.kind, hit.inst.x, hit.inst.y, {
        boxW: isGateNode(node) ? gateBoxWidth(node, size) : undefined,
        radius: eventRadius(node, size),
      });
      start = { x: e.clientX, y: e.clientY };
      window.addEventListener("pointermove", onMove);
      window.addEventListener("pointerup", cancel);
      window.addEventListener("pointercancel", cancel);
      timers = [
        window.setTimeout(() => setRing(anchor), RING_DELAY_MS),
        window.setTimeout(() => {
          cancel();
          void startProposeSession(id, node.id);
        }, LONG_PRESS_MS),
      ];
    };
    el.addEventListener("pointerdown", onDown);
    return () => {
      cancel();
      el.removeEventListener("pointerdown", onDown);
    };
  }, [host]);

  return ring;
}
