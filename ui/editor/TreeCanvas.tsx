// The editor's drawing surface: the active document's tree with a camera for
// panning and zooming, selection, keys, menus and the editing gestures. The
// canvas keeps only view state; every change goes through the stores.
import { type PointerEvent as ReactPointerEvent, type ReactElement, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useDocumentStore } from "../document/documentStore";
import type { Project, TreeNode } from "../document/treeModel";
import { isGateNode, linkCandidates, nodeOf, nodesInOrder } from "../document/treeModel";
import { spareRoleOf, type SpareRole } from "../document/treeClassify";
import { requestAiExpand } from "./aiExpandRequest";
import { LinkPicker } from "./canvasDialogs";
import {
  backgroundMenuPosition,
  blockDropPosition,
  clampZoom,
  fitCamera,
  freeDragRelease,
  freeDragStep,
  type FreeDragInput,
  type FreeDragStep,
  isStubInstance,
  occurrenceCounts,
  resizeStep,
  sceneBounds,
  shiftedPositions,
  wireTargetAt,
  zoomAbout,
  zoomToRect,
} from "./canvasGeometry";
import { type Camera, type SceneBox, centreOn, easeOutCubic, instancesInRect, isInhibitFull, keepInView, lerpCamera, resizeAnchor, sizeGroups, type SizeGroup } from "./canvasHelpers";
import { BackgroundMenu, NodeMenu, WireMenu } from "./canvasMenus";
import { CanvasScene, SceneDefs, type SceneLayer } from "./CanvasScene";
import { type NodeDrawContext, rowLabelLines } from "./CanvasNode";
import { CANVAS_CSS } from "./canvasStyles";
import { theme } from "../drawing/theme";
import {
  type LayoutInstance,
  doubleRowOffset,
  eventRadius,
  gateBoxWidth,
  instanceKey,
  layoutTree,
  nodeSizeOf,
  pathKey,
  snapBlockPosition,
  subtreeKeys,
  tierRadius,
} from "../drawing/treeLayout";
import { useUiStore } from "../shell/uiStore";
import { useActiveDocSelect as useActiveDoc } from "../shell/useActiveDocSelect";

type Gesture =
  | { type: "pan"; x: number; y: number; cam: Camera; moved: boolean; clickKey: string | null; ctrl: boolean }
  | { type: "rect"; mode: "zoom" | "select"; x0: number; y0: number }
  | { type: "wire"; source: string; start: { x: number; y: number } }
  | { type: "resize"; id: string; dim: "width" | "radius"; x: number; y: number; start: number; override: number | undefined; preset: number; groups: SizeGroup[]; last: number; moved: boolean }
  | { type: "free"; input: Omit<FreeDragInput, "dx" | "dy">; x: number; y: number; start: LayoutInstance[]; step: FreeDragStep; clickKey: string; ctrl: boolean; moved: boolean }
  | { type: "block"; id: string; kind: "break" | "floating"; x: number; y: number; bx: number; by: number; width: number; moved: boolean };

interface WireState {
  source: string;
  start: { x: number; y: number };
  end: { x: number; y: number };
  valid: ReadonlySet<string>;
  hoverKey: string | null;
}

interface BlockLive {
  id: string;
  x: number;
  y: number;
  guideV: number | null;
  guideH: number | null;
}

function isEditableTarget(t: EventTarget | null): boolean {
  const el = t as HTMLElement | null;
  if (!el || !el.tagName) return false;
  return el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.tagName === "SELECT" || el.isContentEditable;
}

function dialogOpen(): boolean {
  return useUiStore.getState().linkPicker !== null || document.querySelector('[role="dialog"]') !== null;
}

function probsOf(result: { node_probabilities?: { node_id: string; prob: number }[] } | null): Map<string, number> {
  const m = new Map<string, number>();
  for (const p of result?.node_probabilities ?? []) m.set(p.node_id, p.prob);
  return m;
}

function spareRolesOf(project: Project): Map<string, SpareRole> {
  const m = new Map<string, SpareRole>();
  for (const node of nodesInOrder(project.tree)) {
    if (!isGateNode(node) || node.gate?.type !== "spare") continue;
    for (const c of node.children ?? []) if (!m.has(c)) {
      const role = spareRoleOf(project, c);
      if (role) m.set(c, role);
    }
  }
  return m;
}

/**
 * From this many drawn instances a moving drawing shares its shadow filters,
 * in Chromium-based web views only: WebKit repaints a moved layer in software
 * and pays for one large filter far more than for many small ones.
 */
const SHARED_SHADOW_MIN_INSTANCES = 500;
const SHARES_MOVING_SHADOWS = typeof navigator !== "undefined" && /Chrome\//.test(navigator.userAgent);

export function TreeCanvas(): ReactElement {
  const project = useActiveDoc((d) => d?.project ?? null);
  const selectedPath = useActiveDoc((d) => d?.selectedPath ?? null);
  const selectedPaths = useActiveDoc((d) => d?.selectedPaths ?? null);
  const displayMode = useActiveDoc((d) => d?.displayMode ?? "full");
  const result = useActiveDoc((d) => d?.result ?? null);
  const showNodeProbs = useUiStore((s) => s.showNodeProbs);
  const nameInCircle = useUiStore((s) => s.nameInCircle);
  const focusRequest = useUiStore((s) => s.focusRequest);
  const nodeFlash = useUiStore((s) => s.nodeFlash);
  const linkPicker = useUiStore((s) => s.linkPicker);

  const host = useRef<HTMLDivElement>(null);
  const [camera, setCameraState] = useState<Camera>({ tx: 0, ty: 0, k: 1 });
  // The camera the drawing was last laid out with. While the view moves, the
  // drawing is shifted and scaled as one composited layer; once it rests for a
  // moment the drawing takes the camera itself, so text and strokes are drawn
  // afresh at the new zoom.
  const [drawn, setDrawn] = useState<Camera>(camera);
  const cameraRef = useRef(camera);
  const [size, setSize] = useState<{ w: number; h: number; measured: boolean }>({ w: 1000, h: 700, measured: false });
  const sizeRef = useRef(size);
  sizeRef.current = size;
  const [rect, setRect] = useState<{ x0: number; y0: number; x1: number; y1: number; mode: "zoom" | "select" } | null>(null);
  const [hoverKey, setHoverKey] = useState<string | null>(null);
  const [tooltip, setTooltip] = useState<{ text: string; x: number; y: number } | null>(null);
  const [bgMenu, setBgMenu] = useState<{ left: number; top: number; sx: number; sy: number } | null>(null);
  const [nodeMenu, setNodeMenu] = useState<{ id: string; path: string[]; x: number; y: number } | null>(null);
  const [wire, setWire] = useState<WireState | null>(null);
  const [wireMenu, setWireMenu] = useState<{ targetPath: string[]; source: string; x: number; y: number } | null>(null);
  const [resizeLive, setResizeLive] = useState<{ id: string; dim: "width" | "radius"; size: number; group: SizeGroup | null } | null>(null);
  const [freeLive, setFreeLive] = useState<{ positions: Record<string, { x: number; y: number }>; step: FreeDragStep; pressed: LayoutInstance } | null>(null);
  const [blockLive, setBlockLive] = useState<BlockLive | null>(null);
  const gesture = useRef<Gesture | null>(null);
  const anim = useRef<number | null>(null);
  const hoverTimer = useRef<number | null>(null);
  const tipTimer = useRef<number | null>(null);
  const pressing = useRef(false);

  const setCamera = useCallback((c: Camera) => {
    cameraRef.current = c;
    setCameraState(c);
  }, []);
  const stopAnim = useCallback(() => {
    if (anim.current !== null) cancelAnimationFrame(anim.current);
    anim.current = null;
  }, []);
  const animateTo = useCallback(
    (target: Camera) => {
      stopAnim();
      const from = cameraRef.current;
      if (from === target) return;
      const t0 = performance.now();
      const step = (now: number) => {
        const t = Math.min(1, (now - t0) / 250);
        setCamera(lerpCamera(from, target, easeOutCubic(t)));
        anim.current = t < 1 ? requestAnimationFrame(step) : null;
      };
      anim.current = requestAnimationFrame(step);
    },
    [setCamera, stopAnim],
  );

  // A pan is drawn afresh once it has moved a quarter of the view. The view
  // counts as moving until the camera has rested for 140 ms, through such
  // redraws: while a large drawing moves in Chromium, its nodes share one shadow filter
  // per layer in place of one each (see CANVAS_CSS). The browser lays out
  // its compositing layers again on every camera step at a cost that grows
  // with the number of filtered groups, while one filter costs by the area
  // it covers: below a few hundred nodes the separate shadows are cheaper.
  const [resting, setResting] = useState(true);
  if (drawn !== camera && drawn.k === camera.k && (Math.abs(camera.tx - drawn.tx) > size.w / 4 || Math.abs(camera.ty - drawn.ty) > size.h / 4)) {
    setDrawn(camera);
    setResting(false);
  }
  useEffect(() => {
    if (drawn === camera && resting) return;
    const t = window.setTimeout(() => {
      setDrawn(camera);
      setResting(true);
    }, 140);
    return () => window.clearTimeout(t);
  }, [camera, drawn, resting]);
  const moving = drawn !== camera || !resting;
  const settle = camera.k / drawn.k;
  const layerTransform =
    drawn === camera ? undefined : `translate(${camera.tx - settle * drawn.tx}px, ${camera.ty - settle * drawn.ty}px) scale(${settle})`;

  // --- Layout ---------------------------------------------------------------
  const preset = project ? nodeSizeOf(project) : "standard";
  const probs = useMemo(() => probsOf(result), [result]);
  const laidProject = useMemo(() => {
    if (!project || !freeLive) return project;
    return { ...project, layout: { ...(project.layout ?? {}), ...freeLive.positions } };
  }, [project, freeLive]);
  const tree = useMemo(() => {
    if (!laidProject) return null;
    const rowExtra = doubleRowOffset(nameInCircle, showNodeProbs && probs.size > 0, tierRadius(nodeSizeOf(laidProject)));
    return layoutTree(laidProject, displayMode, laidProject.layoutMode ?? "standard", false, rowExtra, nameInCircle);
  }, [laidProject, displayMode, nameInCircle, showNodeProbs, probs]);
  const freeMode = project?.layoutMode === "free";

  const layers: SceneLayer[] = useMemo(() => {
    if (!tree) return [];
    const out: SceneLayer[] = [{ key: "main", instances: tree.main.instances, dx: 0, dy: 0 }];
    for (const b of tree.blocks) {
      const live = blockLive?.id === b.nodeId ? blockLive : null;
      out.push({ key: "block:" + b.nodeId, instances: b.layout.instances, dx: live ? live.x : b.x, dy: live ? live.y : b.y, block: { ...b, kind: "break" } });
    }
    for (const f of tree.floatingFDEPs) {
      const live = blockLive?.id === f.nodeId ? blockLive : null;
      out.push({ key: "floating:" + f.nodeId, instances: f.layout.instances, dx: live ? live.x : f.x, dy: live ? live.y : f.y, block: { ...f, kind: "floating" } });
    }
    return out;
  }, [tree, blockLive]);

  const absolute = useMemo(() => {
    const list: { inst: LayoutInstance; layer: string }[] = [];
    for (const l of layers) for (const i of l.instances) list.push({ inst: { ...i, x: i.x + l.dx, y: i.y + l.dy }, layer: l.key });
    return list;
  }, [layers]);
  const byKey = useMemo(() => {
    const m = new Map<string, { inst: LayoutInstance; layer: string }>();
    for (const a of absolute) m.set(a.layer + "|" + instanceKey(a.inst), a);
    return m;
  }, [absolute]);
  const allAbs = useMemo(() => absolute.map((a) => a.inst), [absolute]);
  const bounds: SceneBox = useMemo(() => (tree ? sceneBounds(tree) : { x0: -90, y0: -50, x1: 90, y1: 50 }), [tree]);
  const boundsRef = useRef(bounds);
  boundsRef.current = bounds;

  // --- Appear animation ---------------------------------------------------
  const shownIds = useRef<Set<string> | null>(null);
  const enterDelays = useMemo(() => {
    const out = new Map<string, number>();
    const prev = shownIds.current;
    if (!prev) return out;
    const fresh = allAbs.filter((i) => !prev.has(i.nodeId)).sort((a, b) => a.y - b.y || a.x - b.x);
    let n = 0;
    for (const i of fresh) if (!out.has(i.nodeId)) out.set(i.nodeId, Math.min(60 * n++, 720));
    return out;
  }, [allAbs]);
  useEffect(() => {
    shownIds.current = new Set(allAbs.map((i) => i.nodeId));
  }, [allAbs]);

  // --- Fit, size observer -------------------------------------------------
  const fit = useCallback(() => {
    const { w, h } = sizeRef.current;
    animateTo(fitCamera(w, h, boundsRef.current));
  }, [animateTo]);
  useLayoutEffect(() => {
    const el = host.current;
    if (!el) return;
    let first = true;
    const measure = () => {
      const r = el.getBoundingClientRect();
      if (r.width <= 0 || r.height <= 0) return;
      const next = { w: r.width, h: r.height, measured: true };
      sizeRef.current = next;
      setSize(next);
      if (first) {
        first = false;
        setCamera(fitCamera(r.width, r.height, boundsRef.current));
      }
    };
    measure();
    const ro = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    ro?.observe(el);
    return () => ro?.disconnect();
  }, [setCamera]);

  // --- Wheel --------------------------------------------------------------
  useEffect(() => {
    const el = host.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      const t = e.target as Element | null;
      if (t?.closest?.('[role="dialog"], [data-kolve-dialog]')) return;
      e.preventDefault();
      stopAnim();
      const r = el.getBoundingClientRect();
      setCamera(zoomAbout(cameraRef.current, e.deltaY < 0 ? 1.1 : 1 / 1.1, e.clientX - r.left, e.clientY - r.top));
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [setCamera, stopAnim]);

  // --- Focus requests ------------------------------------------------------
  const lastSeq = useRef<number | null>(useUiStore.getState().focusRequest?.seq ?? null);
  useEffect(() => {
    if (!focusRequest || focusRequest.seq === lastSeq.current) return;
    const inst = allAbs.find((i) => i.nodeId === focusRequest.nodeId && i.xfer !== "out");
    if (!inst) return;
    lastSeq.current = focusRequest.seq;
    const { w, h } = sizeRef.current;
    animateTo(focusRequest.gentle ? keepInView(w, h, inst, cameraRef.current) : centreOn(w, h, inst, cameraRef.current));
    if (focusRequest.select) useDocumentStore.getState().selectPath(inst.path);
  }, [focusRequest, allAbs, animateTo]);

  // --- Flash ---------------------------------------------------------------
  useEffect(() => {
    if (!nodeFlash) return;
    const t = window.setTimeout(() => useUiStore.getState().clearNodeFlash(), 1700);
    return () => window.clearTimeout(t);
  }, [nodeFlash]);

  // --- Keys ---------------------------------------------------------------
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isEditableTarget(e.target)) return;
      const doc = useDocumentStore.getState();
      const active = doc.docs[doc.activeId];
      if (!active) return;
      const plain = !e.ctrlKey && !e.metaKey && !e.altKey;
      if ((e.key === "f" || e.key === "F") && plain) {
        fit();
        return;
      }
      if (dialogOpen()) return;
      if (e.key === "Delete" || e.key === "Backspace") {
        const paths = active.selectedPaths.length > 0 ? active.selectedPaths : active.selectedPath ? [active.selectedPath] : [];
        const ids = [...new Set(paths.map((p) => p[p.length - 1]))].filter((id) => id !== active.project.tree.topEventId);
        if (ids.length > 0) doc.deleteMany(ids);
        return;
      }
      const path = active.selectedPath;
      if (!plain || e.shiftKey || !path || active.selectedPaths.length > 1) return;
      if (e.key === "Tab") {
        e.preventDefault();
        const id = doc.addSibling(path);
        if (id) useUiStore.getState().requestFocusNode(id, { gentle: true });
      } else if (e.key === "Enter") {
        const id = doc.addChild(path[path.length - 1], useUiStore.getState().lastKind as never);
        if (id) {
          e.preventDefault();
          useUiStore.getState().requestFocusNode(id, { gentle: true });
        }
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [fit]);

  // --- Pointer gestures ----------------------------------------------------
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
  }, []);

  const onMove = useCallback(
    (e: PointerEvent) => {
      const g = gesture.current;
      if (!g || !host.current || !project) return;
      const p = local(e);
      const c = cameraRef.current;
      switch (g.type) {
        case "pan": {
          if (!g.moved && Math.hypot(p.x - g.x, p.y - g.y) < 3) return;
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
            doc.selectMany(instancesInRect(allAbs.filter((i) => !isStubInstance(i)), box, cameraRef.current));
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
          const end = freeDragRelease({ ...g.input, dx: g.step.dx, dy: g.step.dy }, g.step);
          if (end.dx === 0 && end.dy === 0) return;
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
  useEffect(() => () => stopAnim(), [stopAnim]);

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
          type: "resize", id, dim, x: p.x, y: p.y, start, override: dim === "width" ? node.width : node.radius, preset: presetSize,
          groups: sizeGroups(project, family, id, preset), last: start, moved: false,
        });
        setResizeLive({ id, dim, size: start, group: null });
      } else if (handle.dataset.handle === "port") {
        const inst = byKey.get(handle.dataset.inst!);
        if (!inst) return;
        const valid = new Set(linkCandidates(project, id).filter((c) => c.valid).map((c) => c.id));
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
      const moving = e.altKey ? [instanceKey(from)] : subtreeKeys(same.filter((i) => !isStubInstance(i)), from.path);
      const input = { instances: allAbs, nodes: project.tree.nodes, preset, pressed: from, movingKeys: moving, zoom: cameraRef.current.k, outside: pressed.layer !== "main" };
      begin({
        type: "free", input, x: p.x, y: p.y, start: allAbs, step: { dx: 0, dy: 0, guideX: null, guideY: null, spacing: null },
        clickKey: pressed.layer + "|" + instanceKey(pressed.inst), ctrl: e.ctrlKey || e.metaKey, moved: false,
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
      type: "pan", x: p.x, y: p.y, cam: cameraRef.current, moved: false,
      clickKey: pressed ? pressed.layer + "|" + instanceKey(pressed.inst) : null, ctrl: e.ctrlKey || e.metaKey,
    });
  };

  const onContextMenu = (e: React.MouseEvent<HTMLDivElement>) => {
    const target = e.target as Element;
    if (target.closest("[data-kolve-menu], [data-kolve-overlay]")) return;
    e.preventDefault();
    const p = local(e);
    const hit = found(target);
    if (hit && !isStubInstance(hit.inst) && project?.tree.nodes[hit.inst.nodeId]) {
      useDocumentStore.getState().selectPath(hit.inst.path);
      setBgMenu(null);
      setNodeMenu({ id: hit.inst.nodeId, path: hit.inst.path, x: p.x, y: p.y });
      return;
    }
    const s = toScene(p);
    setNodeMenu(null);
    setBgMenu({ ...backgroundMenuPosition(p.x, p.y, size.w, size.h), sx: s.x, sy: s.y });
  };

  const onDoubleClick = (e: React.MouseEvent<HTMLDivElement>) => {
    const target = e.target as Element;
    if (target.closest("[data-kolve-menu], [data-kolve-overlay]")) return;
    const handle = target.closest("[data-handle]") as HTMLElement | null;
    if (handle?.dataset.handle === "resize") {
      const node = project && nodeOf(project, handle.dataset.id!);
      if (!node) return;
      const doc = useDocumentStore.getState();
      if (isGateNode(node) || node.kind === "conditional") doc.setNodeWidth(node.id, undefined);
      else doc.setNodeRadius(node.id, undefined);
      return;
    }
    if (handle) return;
    const g = target.closest("[data-node-id]") as HTMLElement | null;
    if (g) useUiStore.getState().requestFocusNode(g.dataset.nodeId!);
    else fit();
  };

  const onPointerOver = (e: ReactPointerEvent<HTMLDivElement>) => {
    const target = e.target as Element;
    const keep = target.closest("[data-keep-hover]") as HTMLElement | null;
    const hit = found(target);
    const key = keep?.dataset.keepHover ?? (hit ? hit.layer + "|" + instanceKey(hit.inst) : null);
    if (!key) return;
    if (hoverTimer.current !== null) window.clearTimeout(hoverTimer.current);
    hoverTimer.current = null;
    if (key !== hoverKey) {
      setHoverKey(key);
      if (tipTimer.current !== null) window.clearTimeout(tipTimer.current);
      setTooltip(null);
      const node = hit && project?.tree.nodes[hit.inst.nodeId];
      if (hit && node && !isStubInstance(hit.inst) && node.gate?.type !== "fdep" && node.label) {
        const inst = hit.inst;
        tipTimer.current = window.setTimeout(() => {
          if (pressing.current) return;
          const c = cameraRef.current;
          const top = isGateNode(node) ? 24 : node.kind === "conditional" ? 16 : eventRadius(node, preset);
          setTooltip({ text: node.label, x: c.tx + c.k * inst.x, y: c.ty + c.k * (inst.y - top) - 6 });
        }, 500);
      }
    }
  };
  const onPointerOut = (e: ReactPointerEvent<HTMLDivElement>) => {
    const target = e.target as Element;
    if (!target.closest("[data-key], [data-keep-hover]")) return;
    if (hoverTimer.current !== null) window.clearTimeout(hoverTimer.current);
    hoverTimer.current = window.setTimeout(() => {
      setHoverKey(null);
      setTooltip(null);
      if (tipTimer.current !== null) window.clearTimeout(tipTimer.current);
    }, 100);
  };

  // --- Drawing context -----------------------------------------------------
  const selectedKeys = useMemo(() => new Set((selectedPaths ?? []).map((p) => p.join("/"))), [selectedPaths]);
  const selectedIds = useMemo(() => new Set((selectedPaths ?? []).map((p) => p[p.length - 1])), [selectedPaths]);
  const occurrences = useMemo(() => occurrenceCounts(allAbs), [allAbs]);
  const spareRoles = useMemo(() => (project ? spareRolesOf(project) : new Map<string, SpareRole>()), [project]);
  const rowLines = useMemo(() => (project ? rowLabelLines(project, allAbs, preset) : new Map<number, number>()), [project, allAbs, preset]);
  const hoveredInstKey = hoverKey ? hoverKey.slice(hoverKey.indexOf("|") + 1) : null;
  const ctx: NodeDrawContext = useMemo(
    () => ({
      preset,
      nameInCircle,
      selectedKeys,
      selectedIds,
      hoveredKey: hoveredInstKey,
      probs: showNodeProbs && probs.size > 0 ? probs : null,
      occurrences,
      spareRoles,
      rowLines,
      flash: nodeFlash,
      wireTargets: wire ? wire.valid : null,
      wireHoverKey: wire?.hoverKey ?? null,
      snapIds: resizeLive?.group ? new Set(resizeLive.group.ids) : null,
    }),
    [preset, nameInCircle, selectedKeys, selectedIds, hoveredInstKey, showNodeProbs, probs, occurrences, spareRoles, rowLines, nodeFlash, wire, resizeLive],
  );

  // --- Handles: add-child button, connect port, resize handles -------------
  const handles: ReactElement[] = [];
  if (project) {
    const hovered = hoverKey ? byKey.get(hoverKey) : undefined;
    const selectedAbs = selectedPath ? absolute.find((a) => pathKey(a.inst.path) === pathKey(selectedPath) && !isStubInstance(a.inst)) : undefined;
    const addFor = [hovered, selectedAbs].find((a) => a && !isStubInstance(a.inst) && isGateNode(project.tree.nodes[a.inst.nodeId]) && !isInhibitFull(project.tree.nodes[a.inst.nodeId]));
    if (addFor && !wire) {
      const node = project.tree.nodes[addFor.inst.nodeId];
      const w = gateBoxWidth(node, preset);
      const ak = addFor.layer + "|" + instanceKey(addFor.inst);
      handles.push(
        <g key="add" data-handle="add" data-id={node.id} data-inst={ak} data-keep-hover={ak} style={{ cursor: "pointer" }} aria-label="添加子节点">
          <circle cx={addFor.inst.x + w / 2} cy={addFor.inst.y + 24} r={9} fill={theme.accent} />
          <path d={`M${addFor.inst.x + w / 2 - 4} ${addFor.inst.y + 24} h8 M${addFor.inst.x + w / 2} ${addFor.inst.y + 20} v8`} stroke="#fff" strokeWidth={1.8} strokeLinecap="round" />
        </g>,
      );
    }
    if (hovered && !wire && !isStubInstance(hovered.inst) && isGateNode(project.tree.nodes[hovered.inst.nodeId])) {
      const { x, y } = hovered.inst;
      const hk = hovered.layer + "|" + instanceKey(hovered.inst);
      handles.push(
        <g key="port" data-handle="port" data-id={hovered.inst.nodeId} data-inst={hk} data-keep-hover={hk} style={{ cursor: "crosshair" }}>
          <rect x={x - 14} y={y + 24} width={28} height={58} fill="transparent" />
          <circle cx={x} cy={y + 74} r={5} fill="#fff" stroke={theme.accent} strokeWidth={1.6} />
        </g>,
      );
    }
    if (!wire) {
      for (const a of absolute) {
        if (isStubInstance(a.inst) || !selectedKeys.has(a.inst.path.join("/"))) continue;
        const node = project.tree.nodes[a.inst.nodeId];
        if (!node || (isGateNode(node) && node.gate?.type === "fdep")) continue;
        const key = "rz:" + a.layer + "|" + instanceKey(a.inst);
        if (isGateNode(node) || node.kind === "conditional") {
          const w = gateBoxWidth(node, preset);
          handles.push(<rect key={key} data-handle="resize" data-id={node.id} x={a.inst.x + w / 2 - 3} y={a.inst.y - 6} width={6} height={12} fill={theme.accent} style={{ cursor: "ew-resize" }} />);
        } else {
          const r = eventRadius(node, preset);
          const at = resizeAnchor(node.kind, a.inst.x, a.inst.y, r);
          handles.push(<rect key={key} data-handle="resize" data-id={node.id} x={at.x - 4} y={at.y - 4} width={8} height={8} fill={theme.accent} style={{ cursor: "nwse-resize" }} />);
        }
        if (resizeLive && resizeLive.id === node.id) {
          handles.push(
            <text key={key + ":label"} x={a.inst.x + (isGateNode(node) ? gateBoxWidth(node, preset) / 2 + 8 : eventRadius(node, preset) + 10)} y={a.inst.y - 10} fontSize={11} fontWeight={600} fill={theme.ink}>
              {(resizeLive.dim === "width" ? "w=" : "r=") + resizeLive.size}
            </text>,
          );
        }
      }
    }
  }

  // Guides of a free drag and of a block drag.
  const guides: ReactElement[] = [];
  const far = 20000;
  if (freeLive) {
    const { step, pressed } = freeLive;
    if (step.guideX !== null) guides.push(<line key="gx" x1={step.guideX} y1={-far} x2={step.guideX} y2={far} stroke={theme.accent} strokeDasharray="5 4" strokeWidth={1} />);
    if (step.guideY !== null) guides.push(<line key="gy" x1={-far} y1={step.guideY} x2={far} y2={step.guideY} stroke={theme.accent} strokeDasharray="5 4" strokeWidth={1} />);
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
    if (blockLive.guideV !== null) guides.push(<line key="bv" x1={blockLive.guideV} y1={-far} x2={blockLive.guideV} y2={far} stroke={theme.accent} strokeDasharray="6 4" strokeWidth={1} />);
    if (blockLive.guideH !== null) guides.push(<line key="bh" x1={-far} y1={blockLive.guideH} x2={far} y2={blockLive.guideH} stroke={theme.accent} strokeDasharray="6 4" strokeWidth={1} />);
  }

  const doc = useDocumentStore.getState();
  const ui = useUiStore.getState();
  const focusNew = (id: string | null) => {
    if (id) ui.requestFocusNode(id);
  };
  const cursor = gesture.current?.type === "pan" && (gesture.current as { moved: boolean }).moved ? "grabbing" : rect ? "crosshair" : "grab";

  return (
    <div
      ref={host}
      data-testid="tree-canvas"
      style={{ position: "relative", width: "100%", height: "100%", overflow: "hidden", background: theme.canvas, cursor, userSelect: "none", touchAction: "none" }}
      onPointerDown={onPointerDown}
      onContextMenu={onContextMenu}
      onDoubleClick={onDoubleClick}
      onPointerOver={onPointerOver}
      onPointerOut={onPointerOut}
      onPointerLeave={() => {
        const g = gesture.current;
        if (g?.type === "pan") endGesture();
      }}
    >
      <style>{CANVAS_CSS}</style>
      <svg
        width="100%"
        height="100%"
        data-moving={SHARES_MOVING_SHADOWS && moving && allAbs.length >= SHARED_SHADOW_MIN_INSTANCES ? "" : undefined}
        style={{ display: "block", transformOrigin: "0 0", willChange: layerTransform ? "transform" : undefined, transform: layerTransform }}
      >
        <SceneDefs />
        <g data-camera="" transform={`translate(${drawn.tx} ${drawn.ty}) scale(${drawn.k})`}>
          <rect x={-20000} y={-20000} width={40000} height={40000} fill="url(#dotgrid)" />
          {project ? <CanvasScene project={project} layers={layers} ctx={ctx} enterDelays={enterDelays} /> : null}
          <g>{guides}</g>
          <g>{handles}</g>
          {wire ? <line x1={wire.start.x} y1={wire.start.y} x2={wire.end.x} y2={wire.end.y} stroke={theme.accent} strokeWidth={1.8} strokeDasharray="5 4" pointerEvents="none" /> : null}
        </g>
      </svg>
      {rect ? (
        <div
          style={{
            position: "absolute", left: Math.min(rect.x0, rect.x1), top: Math.min(rect.y0, rect.y1), width: Math.abs(rect.x1 - rect.x0),
            height: Math.abs(rect.y1 - rect.y0), border: "1.5px dashed #C2338B", background: "rgba(194,51,139,0.08)", pointerEvents: "none",
          }}
        />
      ) : null}
      {tooltip ? (
        <div
          role="tooltip"
          style={{
            position: "absolute", left: tooltip.x, top: tooltip.y, transform: "translate(-50%, -100%)", maxWidth: 300, background: theme.ink,
            color: "#fff", fontSize: 11, padding: "4px 8px", borderRadius: 5, pointerEvents: "none", wordBreak: "break-all",
          }}
        >
          {tooltip.text}
        </div>
      ) : null}
      <div
        data-kolve-overlay=""
        style={{
          position: "absolute", right: 12, bottom: 12, display: "flex", alignItems: "center", gap: 2, background: "#fff",
          border: `1px solid ${theme.line}`, borderRadius: 8, padding: 2, boxShadow: "0 2px 8px rgba(0,0,0,.08)", fontSize: 12,
        }}
      >
        <button type="button" title="缩小" aria-label="缩小" style={zoomButton} onClick={() => animateTo(zoomAbout(cameraRef.current, 1 / 1.2, size.w / 2, size.h / 2))}>
          −
        </button>
        <span data-testid="zoom-percent" style={{ minWidth: 42, textAlign: "center", color: theme.ink2 }}>{Math.round(camera.k * 100) + "%"}</span>
        <button type="button" title="放大" aria-label="放大" style={zoomButton} onClick={() => animateTo(zoomAbout(cameraRef.current, 1.2, size.w / 2, size.h / 2))}>
          ＋
        </button>
        <button type="button" title="适应窗口（F / 双击空白）；Shift+拖 框选放大" aria-label="适应窗口" style={zoomButton} onClick={fit}>
          ⤢
        </button>
      </div>
      {bgMenu ? (
        <BackgroundMenu
          left={bgMenu.left}
          top={bgMenu.top}
          onClose={() => setBgMenu(null)}
          onCreate={() => {
            doc.createEmptyFloatingFDEP(bgMenu.sx, bgMenu.sy);
            setBgMenu(null);
          }}
        />
      ) : null}
      {nodeMenu && project ? (
        <NodeMenu
          project={project}
          nodeId={nodeMenu.id}
          x={nodeMenu.x}
          y={nodeMenu.y}
          canvasW={size.w}
          canvasH={size.h}
          actions={{
            close: () => setNodeMenu(null),
            addChild: (kind) => focusNew(doc.addChild(nodeMenu.id, kind)),
            addGateChild: (spec) => focusNew(doc.addGateChild(nodeMenu.id, spec)),
            openLinkPicker: (mode) => ui.openLinkPicker(nodeMenu.id, mode),
            aiExpand: (mode) => requestAiExpand(nodeMenu.id, nodeOf(project, nodeMenu.id)?.label ?? "", mode),
            toggleBreak: () => doc.toggleBreak(nodeMenu.id),
            createFloatingFDEP: () => doc.createFloatingFDEP(nodeMenu.id),
            addTriggerEvent: () => doc.addTriggerEvent(nodeMenu.id),
            addTriggerGate: () => doc.addTriggerGate(nodeMenu.id),
            deleteFdep: () => doc.deleteNode(nodeMenu.id),
          }}
        />
      ) : null}
      {wireMenu ? (
        <WireMenu
          x={wireMenu.x}
          y={wireMenu.y}
          onClose={() => setWireMenu(null)}
          onMove={() => {
            doc.moveAt(wireMenu.targetPath, wireMenu.source);
            setWireMenu(null);
          }}
          onLink={() => {
            doc.link(wireMenu.source, wireMenu.targetPath[wireMenu.targetPath.length - 1]);
            setWireMenu(null);
          }}
        />
      ) : null}
      {linkPicker && project && nodeOf(project, linkPicker.id) ? (
        <LinkPicker
          project={project}
          parentId={linkPicker.id}
          onClose={() => ui.closeLinkPicker()}
          onPick={(id) => {
            if (linkPicker.mode === "trigger") doc.linkAsTrigger(linkPicker.id, id);
            else doc.link(linkPicker.id, id);
            ui.closeLinkPicker();
          }}
        />
      ) : null}
    </div>
  );
}

const zoomButton = {
  width: 26, height: 24, border: "none", background: "none", cursor: "pointer", fontSize: 14, color: "#45536A", borderRadius: 5,
} as const;

export { clampZoom };
