// The canvas's behaviour around a ready proposal: the keys that mark and
// accept candidates, and the camera framing each new batch once.
import { type RefObject, useEffect, useRef } from "react";
import { acceptProposals, useProposeStore, type ProposeSession } from "../assistant/propose";
import { useUiStore } from "../shell/uiStore";
import { type Camera, fitBoxWith, instancesBox, type SceneBox } from "./canvasHelpers";
import type { CanvasSize } from "./useCanvasCamera";
import { ghostInstances, targetInstances, type PlacedInstance } from "./ProposalGhosts";

function isEditableTarget(t: EventTarget | null): boolean {
  const el = t as HTMLElement | null;
  if (!el || !el.tagName) return false;
  return el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.tagName === "SELECT" || el.isContentEditable;
}

/** What a key does to the ready session; false when the key is not one of them. */
export function proposalKey(session: ProposeSession, e: Pick<KeyboardEvent, "key" | "code" | "shiftKey">): boolean {
  const store = useProposeStore.getState();
  const digit = /^Digit([1-9])$/.exec(e.code ?? "")?.[1] ?? (/^[1-9]$/.test(e.key) ? e.key : null);
  if (digit !== null) {
    const candidate = session.candidates[Number(digit) - 1];
    if (!candidate) return false;
    if (e.shiftKey) {
      if (session.dropped.includes(candidate.id)) store.restore(candidate.id);
      else store.drop(candidate.id);
    } else if (session.locked.includes(candidate.id)) store.unlock(candidate.id);
    else store.lock(candidate.id);
    return true;
  }
  if (e.key === "Enter") {
    acceptProposals(session.docId, session);
    return true;
  }
  if (e.key === "Escape") {
    store.cancel();
    return true;
  }
  return false;
}

export function useProposalKeys(ready: ProposeSession | null): void {
  const latest = useRef(ready);
  latest.current = ready;
  useEffect(() => {
    if (!ready) return;
    const onKey = (e: KeyboardEvent) => {
      const session = latest.current;
      if (!session || e.ctrlKey || e.metaKey || e.altKey || isEditableTarget(e.target)) return;
      if (!proposalKey(session, e)) return;
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    // Capture on the window: before every other key handler of the page.
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [ready !== null]);
}

/**
 * How far the proposal bar (72 pixels high at any zoom) reaches past the
 * framed box's bottom edge, less the view margin the framing keeps below
 * it (28), with a little air.
 */
const BAR_SCREEN_PX = 48;
const BAR_GAP = 104;

/**
 * Frames the candidates with room for the bar under them. The bar hangs 48
 * scene units below the lowest candidate but is drawn at screen size, so at
 * a zoom below 1 it needs more than `BAR_GAP` scene units: the room follows
 * the zoom the framing arrives at, a few rounds until it settles.
 */
export function frameWithBar(points: { x: number; y: number }[], radius: number, frame: (box: SceneBox) => Camera, halfWidth = radius + 20): Camera | null {
  let gap = BAR_GAP;
  let camera: Camera | null = null;
  for (let round = 0; round < 4; round++) {
    const box = instancesBox(points, { radius, boxH: 48, barGap: gap, halfWidth });
    if (!box) return null;
    camera = frame(box);
    const needed = 48 + BAR_SCREEN_PX / camera.k;
    if (needed <= gap + 0.5) break;
    gap = needed;
  }
  return camera;
}

/** A child's label is as wide as four radii (see `leafLabelWidth`); the framing keeps it whole, with a little air. */
function framedHalfWidth(radius: number): number {
  return Math.max(radius + 20, 2 * radius + 8);
}

function isChildPath(parent: readonly string[], path: readonly string[]): boolean {
  return path.length === parent.length + 1 && parent.every((id, i) => path[i] === id);
}

/**
 * What the framing shows: the candidates, their node, and the node's other children beside
 * them (a batch that adds to a node's children shows the ones it has too).
 */
export function proposalFramePoints(absolute: readonly PlacedInstance[], targetId: string): PlacedInstance["inst"][] {
  const targets = targetInstances(absolute, targetId);
  const children = absolute.filter((a) => targets.some((t) => isChildPath(t.inst.path, a.inst.path)));
  return [...new Set([...ghostInstances(absolute), ...targets, ...children])].map((a) => a.inst);
}

/** Frames the candidates and the target once per new set of candidates, unless the user freed the camera. */
export function useProposalFraming(
  ready: ProposeSession | null,
  absolute: readonly PlacedInstance[],
  radius: number,
  cameraRef: RefObject<Camera>,
  sizeRef: RefObject<CanvasSize>,
  animateTo: (c: Camera) => void,
  topId: string | null = null,
): void {
  const framed = useRef<string | null>(null);
  const signature = ready ? [ready.docId, ready.targetId, ...ready.candidates.map((c) => c.id)].join("|") : null;
  useEffect(() => {
    if (!ready || signature === null || signature === framed.current) return;
    const ghosts = ghostInstances(absolute);
    if (ghosts.length === 0) return;
    framed.current = signature;
    if (useUiStore.getState().aiCameraFree) return;
    const points = proposalFramePoints(absolute, ready.targetId);
    const top = topId !== null ? targetInstances(absolute, topId).map((a) => a.inst) : [];
    const topBox = instancesBox(top.slice(0, 1), { radius, boxH: 48, barGap: 0 });
    const { w, h } = sizeRef.current;
    const camera = frameWithBar(points, radius, (box) => fitBoxWith(w, h, box, topBox, cameraRef.current), framedHalfWidth(radius));
    if (camera) animateTo(camera);
  }, [signature, absolute]);
}
