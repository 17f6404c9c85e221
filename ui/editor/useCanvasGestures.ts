// The canvas' pointer gestures: pan, the zoom and selection rectangles, the
// wire from a gate's connect port, resizing a node, dragging nodes in the
// free layout and dragging blocks. Window listeners stay the same for a whole
// gesture and call the handlers of the latest render.
import { type PointerEvent as ReactPointerEvent, type RefObject, useCallback, useEffect, useRef, useState } from "react";
import { useDocumentStore } from "../document/documentStore";
import type { Project, TreeNode } from "../document/treeModel";
import { isGateNode, linkCandidates, nodeOf } from "../document/treeModel";
import {
  blockDropPosition,
  freeDragEnd,
  freeDragStep,
  type FreeDragInput,
  type FreeDragStep,
  isStubInstance,
  resizeStep,
  shiftedPositions,
  wireTargetAt,
  zoomToRect,
} from "./canvasGeometry";
import { type Camera, type KeyIndex, instancesInRect, sizeGroups, type SizeGroup } from "./canvasHelpers";
import type { BlockLive, FreeLive, ResizeLive } from "./canvasOverlays";
import type { CanvasSize } from "./useCanvasCamera";
import { type LayoutInstance, type NodeSizePreset, type TreeLayout, eventRadius, gateBoxWidth, instanceKey, pathKey } from "../drawing/treeLayout";
import { snapBlockPosition, subtreeKeys } from "./dragSnapping";
import { keyOf } from "../shell/keyNames";

type Gesture =
  | { type: "pan"; x: number; y: number; cam: Camera; moved: boolean; clickKey: string | null; ctrl: boolean }
  | { type: "rect"; mode: "zoom" | "select"; x0: number; y0: number }
  | { type: "wire"; source: string; start: { x: number; y: number } }
  | {
      type: "resize";
      id: string;
      dim: "width" | "radius";
      x: number;
      y: number;
      start: number;
      override: number | undefined;
      preset: number;
      groups: SizeGroup[];
      last: number;
      moved: boolean;
    }
  | {
      type: "free";
      input: Omit<FreeDragInput, "dx" | "dy">;
      x: number;
      y: number;
      start: LayoutInstance[];
      step: FreeDragStep;
      clickKey: string;
      ctrl: boolean;
      moved: boolean;
    }
  | { type: "block"; id: string; kind: "break" | "floating"; x: number; y: number; bx: number; by: number; width: number; moved: boolean };

interface WireState {
  source: string;
  start: { x: number; y: number };
  end: { x: number; y: number };
  valid: ReadonlySet<string>;
  hoverKey: string | null;
}

type Placed = { inst: LayoutInstance; layer: string };

interface GestureInputs {
  host: RefObject<HTMLDivElement | null>;
  cameraRef: RefObject<Camera>;
  sizeRef: RefObject<CanvasSize>;
  setCamera(c: Camera): void;
  /** Holds the view as moving while a pan's button is down. */
  holdView(on: boolean): void;
  animateTo(c: Camera): void;
  stopAnim(): void;
  project: Project | null;
  tree: TreeLayout | null;
  absolute: Placed[];
  allAbs: LayoutInstance[];
  byKey: KeyIndex<Placed>;
  preset: NodeSizePreset;
  freeMode: boolean;
  nodeMenu: { id: string } | null;
  setNodeMenu(m: { id: string; path: string[]; x: number; y: number } | null): void;
  setTooltip(t: null): void;
  tipTimer: RefObject<number | null>;
  setFreeLive(f: FreeLive | null): void;
  setBlockLive(f: BlockLive | null | ((b: BlockLive | null) => BlockLive | null)): void;
}

export function useCanvasGestures(input: GestureInputs) {
  const {
    host,
    cameraRef,
    sizeRef,
    setCamera,
    holdView,
    animateTo,
    stopAnim,
    project,
    tree,
    absolute,
    allAbs,
    byKey,
    preset,
    freeMode,
    nodeMenu,
    setNodeMenu,
    setTooltip,
    tipTimer,
    setFreeLive,
    setBlockLive,
  } = input;
  const [rect, setRect] = useState<{ x0: number; y0: number; x1: number; y1: number; mode: "zoom" | "select" } | null>(null);
  const [wire, setWire] = useState<WireState | null>(null);
  const [wireMenu, setWireMenu] = useState<{ targetPath: string[]; source: string; x: number; y: number } | null>(null);
  const [resizeLive, setResizeLive] = useState<ResizeLive | null>(null);
  const gesture = useRef<Gesture | null>(null);
  const pressing = useRef(false);
  // A pan holds the view as moving from its first step until release, however long the pointer rests.
  const [panning, setPanning] = useState(false);

  const local = (e: { clientX: number; clientY: number }) => {
    const r = host.current!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
  const toScene = (p: { x: number; y: number }) => {
    const c = cameraRef.current;
    return { x: (p.x - c.tx) / c.k, y: (p.y - c.ty) / c.k };
  };
  const found = (el: Element | null) => {
    const g = el?.closest?.("[data-key]") as HTMLElement | null;
    if (!g) return null;
    return byKey.get(g.dataset.layer + "|" + g.dataset.key) ?? null;
  };

  // Window listeners stay the same for a whole gesture and call the handlers of the latest render.
  const latest = useRef<{ move: (e: PointerEvent) => void; up: (e: PointerEvent) => void } | null>(null);
  const windowMove = useCallback((e: PointerEvent) => latest.current?.move(e), []);
  const windowUp = useCallback((e: PointerEvent) => latest.current?.up(e), []);

  const endGesture = useCallback(() => {
    gesture.current = null;
    pressing.current = false;
    setPanning(false);
    holdView(false);
  }, [holdView]);

  const onMove = useCallback(
    (e: PointerEvent) => {
      const g = gesture.current;
      if (!g || !host.current || !project) return;
      const p = local(e);
      const c = cameraRef.current;
      switch (g.type) {
        case "pan": {
          if (!g.moved && Math.hypot(p.x - g.x, p.y - g.y) < 3) return;
          if (!g.moved) {
            setPanning(true);
            holdView(true);
          }
          g.moved = true;
          setCamera({ ...g.cam, tx: g.cam.tx + p.x - g.x, ty: g.cam.ty + p.y - g.y });
          return;
        }
        case "rect":
          setRect({ x0: g.x0, y0: g.y0, x1: p.x, y1: p.y, mode: g.mode });
          return;
        case "wire": {
          const s = toScene(p);
          setWire((w) => {
            if (!w) return w;
            const target = wireTargetAt(allAbs, s, w.valid, project.tree.nodes, preset);
            return { ...w, end: s, hoverKey: target ? instanceKey(target) : null };
          });
          return;
        }
        case "resize": {
          const step = resizeStep(g.dim, g.start, (p.x - g.x) / c.k, (p.y - g.y) / c.k, g.groups);
          if (step.size !== g.last) {
            g.last = step.size;
            g.moved = true;
            useDocumentStore.getState().previewNodeSize(g.id, g.dim, step.size);
          }
          setResizeLive({ id: g.id, dim: g.dim, size: step.size, group: step.group });
          return;
        }
        case "free": {
          const dx = (p.x - g.x) / c.k;
          const dy = (p.y - g.y) / c.k;
          if (!g.moved && Math.hypot(p.x - g.x, p.y - g.y) < 3) return;
          g.moved = true;
          g.step = freeDragStep({ ...g.input, dx, dy });
          setFreeLive({ positions: shiftedPositions(g.start, g.input.movingKeys, g.step.dx, g.step.dy), step: g.step, pressed: g.input.pressed });
          return;
        }
        case "block": {
          const dx = (p.x - g.x) / c.k;
          const dy = (p.y - g.y) / c.k;
          if (!g.moved && Math.hypot(p.x - g.x, p.y - g.y) < 3) return;
          g.moved = true;
          const others = [...(tree?.blocks ?? []), ...(tree?.floatingFDEPs ?? [])]
            .filter((b) => b.nodeId !== g.id)
            .map((b) => ({ x: b.x, y: b.y, width: b.layout.width }));
          const snapped = snapBlockPosition(g.bx + dx, g.by + dy, g.width, others, tree ? { width: tree.main.width } : null, 24, 6);
          setBlockLive({ id: g.id, ...snapped });
          return;
        }
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [project, allAbs, preset, tree, setCamera],
  );

  const onUp = useCallback(
    (e: PointerEvent) => {
      const g = gesture.current;
      endGesture();
      window.removeEventListener("pointermove", windowMove);
      window.removeEventListener("pointerup", windowUp);
      if (!g || !project) return;
      const doc = useDocumentStore.getState();
      const p = host.current ? local(e) : { x: 0, y: 0 };
      switch (g.type) {
        case "pan": {
          if (g.moved) return;
          if (g.clickKey) {
            const hit = byKey.get(g.clickKey);
            if (hit) {
              if (g.ctrl) doc.toggleSelect(hit.inst.path);
              else doc.selectPath(hit.inst.path);
            }
          } else doc.selectPath(null);
          return;
        }
        case "rect": {
          setRect(null);
          const box = { x0: g.x0, y0: g.y0, x1: p.x, y1: p.y };
          const { w, h } = sizeRef.current;
          if (g.mode === "zoom") {
            const next = zoomToRect(w, h, box, cameraRef.current);
            if (next) animateTo(next);
          } else if (Math.abs(box.x1 - box.x0) > 6 && Math.abs(box.y1 - box.y0) > 6) {
            doc.selectMany(
              instancesInRect(
                allAbs.filter((i) => !isStubInstance(i)),
                box,
                cameraRef.current,
              ),
            );
          }
          return;
        }
        case "wire": {
          setWire((w) => {
            if (w?.hoverKey) {
              const target = allAbs.find((i) => instanceKey(i) === w.hoverKey);
              if (target) setWireMenu({ targetPath: target.path, source: w.source, x: p.x, y: p.y });
            }
            return null;
          });
          return;
        }
        case "resize": {
          setResizeLive(null);
          doc.previewNodeSize(g.id, g.dim, g.override);
          if (!g.moved) return;
          const setter = g.dim === "width" ? doc.setNodeWidth : doc.setNodeRadius;
          if (g.last === g.preset) {
            // Back at the preset size: the node keeps following the preset.
            if (g.override !== undefined) setter(g.id, undefined);
          } else if (g.last !== (g.override ?? g.start)) {
            setter(g.id, g.last);
          }
          return;
        }
        case "free": {
          setFreeLive(null);
          if (!g.moved) {
            const hit = byKey.get(g.clickKey);
            if (hit) {
              if (g.ctrl) doc.toggleSelect(hit.inst.path);
              else doc.selectPath(hit.inst.path);
            }
          }
          const end = freeDragEnd(g.moved, { ...g.input, dx: g.step.dx, dy: g.step.dy }, g.step);
          if (!end) return;
          doc.setFreePositions(shiftedPositions(g.start, g.input.movingKeys, end.dx, end.dy));
          return;
        }
        case "block": {
          setBlockLive((live) => {
            if (g.moved && live) {
              const c = cameraRef.current;
              const proposed = { x: g.bx + (p.x - g.x) / c.k, y: g.by + (p.y - g.y) / c.k };
              const pos = blockDropPosition(proposed, live);
              if (pos.x !== g.bx || pos.y !== g.by) {
                if (g.kind === "floating") doc.moveFloatingFDEP(g.id, pos.x, pos.y);
                else doc.moveBreak(g.id, pos.x, pos.y);
              }
            }
            return null;
          });
          return;
        }
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [project, allAbs, byKey, animateTo, endGesture, windowMove, windowUp],
  );

  latest.current = { move: onMove, up: onUp };

  // Escape during a wire drag drops the wire: no menu, no edit; the button's release then does nothing.
  const wiring = wire !== null;
  useEffect(() => {
    if (!wiring) return;
    const onKey = (e: KeyboardEvent) => {
      if (keyOf(e) !== "Escape") return;
      e.preventDefault();
      e.stopImmediatePropagation();
      endGesture();
      window.removeEventListener("pointermove", windowMove);
      window.removeEventListener("pointerup", windowUp);
      setWire(null);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [wiring, endGesture, windowMove, windowUp]);
  const begin = (g: Gesture) => {
    gesture.current = g;
    pressing.current = true;
    window.addEventListener("pointermove", windowMove);
    window.addEventListener("pointerup", windowUp);
  };
  useEffect(
    () => () => {
      window.removeEventListener("pointermove", windowMove);
      window.removeEventListener("pointerup", windowUp);
    },
    [windowMove, windowUp],
  );

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || !project) return;
    const target = e.target as Element;
    if (target.closest("[data-kolve-menu], [data-kolve-overlay]")) return;
    setTooltip(null);
    if (tipTimer.current !== null) window.clearTimeout(tipTimer.current);
    const p = local(e);
    const handle = target.closest("[data-handle]") as HTMLElement | null;
    if (handle) {
      e.preventDefault();
      const id = handle.dataset.id!;
      const node = nodeOf(project, id);
      if (!node) return;
      if (handle.dataset.handle === "resize") {
        const dim = isGateNode(node) || node.kind === "conditional" ? "width" : "radius";
        const start = dim === "width" ? gateBoxWidth(node, preset) : eventRadius(node, preset);
        const bare: TreeNode = { ...node, width: undefined, radius: undefined };
        const presetSize = dim === "width" ? gateBoxWidth(bare, preset) : eventRadius(bare, preset);
        const family = dim === "width" ? "rect" : "circle";
        stopAnim();
        begin({
          type: "resize",
          id,
          dim,
          x: p.x,
          y: p.y,
          start,
          override: dim === "width" ? node.width : node.radius,
          preset: presetSize,
          groups: sizeGroups(project, family, id, preset),
          last: start,
          moved: false,
        });
        setResizeLive({ id, dim, size: start, group: null });
      } else if (handle.dataset.handle === "port") {
        const inst = byKey.get(handle.dataset.inst!);
        if (!inst) return;
        const valid = new Set(
          linkCandidates(project, id)
            .filter((c) => c.valid)
            .map((c) => c.id),
        );
        const start = { x: inst.inst.x, y: inst.inst.y + 74 };
        setWire({ source: id, start, end: start, valid, hoverKey: null });
        setNodeMenu(null);
        begin({ type: "wire", source: id, start });
      } else if (handle.dataset.handle === "add") {
        const inst = byKey.get(handle.dataset.inst!);
        if (!inst) return;
        if (nodeMenu?.id === id) setNodeMenu(null);
        else setNodeMenu({ id, path: inst.inst.path, x: p.x, y: p.y });
      }
      return;
    }
    const blockEl = target.closest("[data-block]") as HTMLElement | null;
    const hit = found(target);
    const floatingRootHit = hit && hit.inst.path.length === 1 && hit.layer.startsWith("floating:") ? hit.inst.nodeId : null;
    const blockId = blockEl?.dataset.block ?? floatingRootHit;
    stopAnim();
    if (blockId && !freeMode) {
      const entry = [...(tree?.blocks ?? []), ...(tree?.floatingFDEPs ?? [])].find((b) => b.nodeId === blockId);
      if (entry) {
        const kind = tree!.blocks.includes(entry) ? "break" : "floating";
        begin({ type: "block", id: blockId, kind, x: p.x, y: p.y, bx: entry.x, by: entry.y, width: entry.layout.width, moved: false });
        setBlockLive({ id: blockId, x: entry.x, y: entry.y, guideV: null, guideH: null });
        if (floatingRootHit && hit) useDocumentStore.getState().selectPath(hit.inst.path);
        return;
      }
    }
    let pressed = hit;
    if (!pressed && blockEl && freeMode) {
      pressed = absolute.find((a) => a.layer.endsWith(":" + blockEl.dataset.block) && a.inst.nodeId === blockEl.dataset.block && a.inst.xfer !== "out") ?? null;
    }
    if (pressed && freeMode && !isStubInstance(pressed.inst)) {
      let from = pressed.inst;
      // The trigger of an FDEP gate drags that gate's subtree.
      const parent = from.path.length > 1 ? nodeOf(project, from.path[from.path.length - 2]) : undefined;
      if (parent?.gate?.type === "fdep" && parent.trigger === from.nodeId) {
        const pk = pathKey(from.path.slice(0, -1));
        from = allAbs.find((i) => pathKey(i.path) === pk && !isStubInstance(i)) ?? from;
      }
      const same = absolute.filter((a) => a.layer === pressed!.layer).map((a) => a.inst);
      const moving = e.altKey
        ? [instanceKey(from)]
        : subtreeKeys(
            same.filter((i) => !isStubInstance(i)),
            from.path,
          );
      const input = {
        instances: allAbs,
        nodes: project.tree.nodes,
        preset,
        pressed: from,
        movingKeys: moving,
        zoom: cameraRef.current.k,
        outside: pressed.layer !== "main",
      };
      begin({
        type: "free",
        input,
        x: p.x,
        y: p.y,
        start: allAbs,
        step: { dx: 0, dy: 0, guideX: null, guideY: null, spacing: null },
        clickKey: pressed.layer + "|" + instanceKey(pressed.inst),
        ctrl: e.ctrlKey || e.metaKey,
        moved: false,
      });
      return;
    }
    if (!pressed && (e.shiftKey || e.ctrlKey || e.metaKey)) {
      const mode = e.shiftKey ? "zoom" : "select";
      begin({ type: "rect", mode, x0: p.x, y0: p.y });
      setRect({ x0: p.x, y0: p.y, x1: p.x, y1: p.y, mode });
      return;
    }
    begin({
      type: "pan",
      x: p.x,
      y: p.y,
      cam: cameraRef.current,
      moved: false,
      clickKey: pressed ? pressed.layer + "|" + instanceKey(pressed.inst) : null,
      ctrl: e.ctrlKey || e.metaKey,
    });
  };

  return { onPointerDown, gesture, pressing, endGesture, local, toScene, found, rect, wire, wireMenu, setWireMenu, resizeLive, panning };
}
