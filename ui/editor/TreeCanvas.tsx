// The editor's drawing surface: the active document's tree with a camera for
// panning and zooming, selection, keys, menus and the editing gestures. The
// canvas keeps only view state; every change goes through the stores.
import { type PointerEvent as ReactPointerEvent, type ReactElement, useCallback, useMemo, useRef, useState } from "react";
import { useDocumentStore } from "../document/documentStore";
import type { Project } from "../document/treeModel";
import { isGateNode, nodeOf, nodesInOrder } from "../document/treeModel";
import { spareRoleOf, type SpareRole } from "../document/treeClassify";
import { requestAiExpand } from "./aiExpandRequest";
import { LinkPicker } from "./canvasDialogs";
import { backgroundMenuPosition, isStubInstance, zoomAbout } from "./canvasGeometry";
import { type SceneBox, keepInView } from "./canvasHelpers";
import { BackgroundMenu, NodeMenu, WireMenu } from "./canvasMenus";
import { CanvasScene, SceneDefs } from "./CanvasScene";
import { type NodeDrawContext, rowLabelLines } from "./CanvasNode";
import { useCanvasCamera } from "./useCanvasCamera";
import { useCanvasGestures } from "./useCanvasGestures";
import { allMountedIn, instancesIn, useMountedInstances } from "./useMountedInstances";
import { sameDrawing, sameLayoutInput, useKeptProject } from "./drawnProject";
import { type BlockLive, DragGuides, type FreeLive, NodeHandles } from "./canvasOverlays";
import { INSTANCE_REACH, drawsDetail } from "./canvasCulling";
import { useCanvasGround } from "./useCanvasGround";
import { type DrawnPart, useTiledPicture } from "./useTiledPicture";
import { compositesLayers } from "../platform/compositing";

import { theme } from "../drawing/theme";
import { eventRadius, instanceKey, nodeSizeOf, pathKey, tierRadius } from "../drawing/treeLayout";
import { useUiStore } from "../shell/uiStore";
import { useActiveDocSelect as useActiveDoc } from "../shell/useActiveDocSelect";
import { ChargeRing, Comet, ProposalGhosts, cometOutline } from "./ProposalGhosts";
import { LabelTooltip } from "./LabelTooltip";
import { AiFollowButton, ProposalOverlay } from "./ProposalOverlay";
import { useProposalView } from "./useProposalView";
import { useProposalFraming, useProposalKeys } from "./useProposalCanvas";
import { useLongPress } from "./useLongPress";
import { useAiFollow } from "./useAiFollow";
import { useCanvasKeys } from "./useCanvasKeys";
import { useSceneLayers } from "./useSceneLayers";
import { useEnterDelays } from "./useEnterDelays";
import { useFocusRequests } from "./useFocusRequests";

/**
 * Until the button comes up, a drag that leaves the canvas selects no page
 * text on its way. Refused where a selection starts, not by a class on the
 * page: a class on the root has the web view restyle the whole page, every
 * node of the drawing included, at the press and again at the release.
 */
function holdPageUnselectable(): void {
  const refuse = (e: Event) => e.preventDefault();
  const release = () => {
    document.removeEventListener("selectstart", refuse, true);
    window.removeEventListener("pointerup", release, true);
    window.removeEventListener("pointercancel", release, true);
  };
  document.addEventListener("selectstart", refuse, true);
  window.addEventListener("pointerup", release, true);
  window.addEventListener("pointercancel", release, true);
}

function probsOf(list: readonly { node_id: string; prob: number }[] | null): Map<string, number> {
  const m = new Map<string, number>();
  for (const p of list ?? []) m.set(p.node_id, p.prob);
  return m;
}

function spareRolesOf(project: Project): Map<string, SpareRole> {
  const m = new Map<string, SpareRole>();
  for (const node of nodesInOrder(project.tree)) {
    if (!isGateNode(node) || node.gate?.type !== "spare") continue;
    for (const c of node.children ?? [])
      if (!m.has(c)) {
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
/** Whether the drawing is a composited layer that a pan or zoom moves and scales as painted. */
const LAYERED = compositesLayers();
/**
 * Elsewhere a pan or zoom shows a picture of the drawing (useTiledPicture),
 * made of tiles drawn while the view rested; the hidden drawing keeps its
 * shadows meanwhile, so that nothing changes when the picture comes or goes.
 */
const PICTURED = !LAYERED;

/**
 * What becomes of the shadows while the view moves: shared in Chromium (see
 * above); kept as they are elsewhere: in a web view that composites the layer
 * is copied as it was painted and a change of its shadows would paint it all
 * again, and where a picture stands in for the drawing a change of them would
 * restyle every node at the press and at the rest.
 */
function movingShadows(moving: boolean, detail: boolean, instances: number): "shared" | undefined {
  if (!moving || !detail || !SHARES_MOVING_SHADOWS) return undefined;
  return instances >= SHARED_SHADOW_MIN_INSTANCES ? "shared" : undefined;
}

export function TreeCanvas(): ReactElement {
  const project = useActiveDoc((d) => d?.project ?? null);
  const selectedPath = useActiveDoc((d) => d?.selectedPath ?? null);
  const selectedPaths = useActiveDoc((d) => d?.selectedPaths ?? null);
  const displayMode = useActiveDoc((d) => d?.displayMode ?? "full");
  const showNodeProbs = useUiStore((s) => s.showNodeProbs);
  // The canvas shows of a result only the nodes' probabilities: while they are hidden a new result draws nothing here.
  const nodeProbs = useActiveDoc((d) => (showNodeProbs ? (d?.result?.node_probabilities ?? null) : null));
  const nameInCircle = useUiStore((s) => s.nameInCircle);
  const focusRequest = useUiStore((s) => s.focusRequest);
  const nodeFlash = useUiStore((s) => s.nodeFlash);
  const linkPicker = useUiStore((s) => s.linkPicker);
  const activeId = useDocumentStore((s) => s.activeId);
  // the project as drawn: an edit of leaf data only keeps the drawing (and its layout) as it was
  const drawnProject = useKeptProject(project, sameDrawing);
  const proposal = useProposalView(drawnProject, activeId);

  const host = useRef<HTMLDivElement>(null);
  const boundsRef = useRef<SceneBox>({ x0: -90, y0: -50, x1: 90, y1: 50 });
  const [hoverKey, setHoverKey] = useState<string | null>(null);
  const [tooltip, setTooltip] = useState<{ text: string; x: number; y: number } | null>(null);
  const [bgMenu, setBgMenu] = useState<{ left: number; top: number; sx: number; sy: number } | null>(null);
  const [nodeMenu, setNodeMenu] = useState<{ id: string; path: string[]; x: number; y: number } | null>(null);
  const [freeLive, setFreeLive] = useState<FreeLive | null>(null);
  const [blockLive, setBlockLive] = useState<BlockLive | null>(null);
  const hoverTimer = useRef<number | null>(null);
  const tipTimer = useRef<number | null>(null);

  // --- Layout ---------------------------------------------------------------
  const preset = project ? nodeSizeOf(project) : "standard";
  const probs = useMemo(() => probsOf(nodeProbs), [nodeProbs]);
  // Only the probability pills line up by row.
  const probsShown = showNodeProbs && probs.size > 0;
  const freeMode = project?.layoutMode === "free";
  const { tree, layoutInput, sceneLayers, absolute, byKey, allAbs, bounds } = useSceneLayers(
    proposal.shown,
    proposal.ready,
    freeLive,
    blockLive,
    displayMode,
    nameInCircle,
    probsShown,
  );
  boundsRef.current = bounds;
  // after the bounds: a canvas mounted on a switch of tabs is fitted to them in its first drawing
  const { camera, cameraRef, drawn, placed, moving, zooming, steered, layerTransform, size, sizeRef, steer, hold, animateTo, stopAnim, fit } = useCanvasCamera(
    host,
    boundsRef,
  );

  // --- Instances per node, and the appear animation of new ones ------------
  const { occurrences, enterDelays } = useEnterDelays(allAbs);

  // --- Focus requests and the flash of a node -------------------------------
  useFocusRequests(focusRequest, nodeFlash, allAbs, project, preset, sizeRef, cameraRef, animateTo);

  // --- Keys ---------------------------------------------------------------
  useCanvasKeys(host, fit, allAbs, (inst) => animateTo(keepInView(sizeRef.current.w, sizeRef.current.h, inst, cameraRef.current)));

  // --- Pointer gestures ----------------------------------------------------
  const { onPointerDown, gesture, pressing, endGesture, local, toScene, found, rect, wire, wireMenu, setWireMenu, resizeLive, panning } = useCanvasGestures({
    host,
    cameraRef,
    sizeRef,
    setCamera: steer,
    holdView: hold,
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
  });
  const chargeRing = useLongPress({ host, found, project, docId: activeId, preset });
  const { showFollow } = useAiFollow(host, panning, activeId);
  useProposalKeys(proposal.ready);
  useProposalFraming(proposal.ready, absolute, tierRadius(preset), cameraRef, sizeRef, animateTo, project?.tree.topEventId ?? null);
  const comet = proposal.session?.status === "thinking" && project ? cometOutline(project, absolute, proposal.session.targetId, preset) : null;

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
  // the roles follow the gates and their children only: a new name keeps them (and the drawing context)
  const rolesInput = useKeptProject(drawnProject, sameLayoutInput);
  const spareRoles = useMemo(() => (rolesInput ? spareRolesOf(rolesInput) : new Map<string, SpareRole>()), [rolesInput]);
  const rowLines = useMemo(
    () => (drawnProject && probsShown ? rowLabelLines(drawnProject, allAbs, preset) : NO_ROW_LINES),
    [drawnProject, allAbs, preset, probsShown],
  );
  const hoveredInstKey = hoverKey ? hoverKey.slice(hoverKey.indexOf("|") + 1) : null;
  const detail = drawsDetail(drawn.k, window.devicePixelRatio);
  const svgRef = useRef<SVGSVGElement>(null);
  // where a node of the drawing (by its layer and key) reaches in the scene: what the picture's tiles are cut by
  const instanceBox = useCallback(
    (layer: string, key: string) => {
      const a = byKey.get(layer + "|" + key);
      if (!a) return null;
      const { x, y } = a.inst;
      return { x0: x - INSTANCE_REACH, y0: y - INSTANCE_REACH, x1: x + INSTANCE_REACH, y1: y + INSTANCE_REACH };
    },
    [byKey],
  );
  // Only the user's own pans and zooms: a move the canvas makes itself (a fit, a focus, the first
  // camera) draws the live drawing throughout.
  const picturing = PICTURED && steered;
  const drawnRef = useRef<DrawnPart>({ drawnIn: () => false, weight: () => 0 });
  const picture = useTiledPicture(host, svgRef, camera, placed, moving, size, picturing, PICTURED, drawnRef, instanceBox);
  // While the picture shows, the hidden drawing keeps its camera and its nodes: it changes at the rest only.
  const drawingCamera = picture.frozen ?? placed;
  const mounting = useMountedInstances(sceneLayers, picture.frozen ?? camera, size.w, size.h, !moving, detail);
  drawnRef.current = useMemo(
    () => ({ drawnIn: (box: SceneBox) => allMountedIn(mounting, box), weight: (box: SceneBox) => instancesIn(mounting, box) }),
    [mounting],
  );
  const grid = useCanvasGround(picture.frozen ?? camera, drawn, size.w, size.h, zooming, LAYERED, mounting.complete);
  const shownProbs = probsShown ? probs : null;
  const ctx: NodeDrawContext = useMemo(
    () => ({
      preset,
      nameInCircle,
      selectedKeys,
      selectedIds,
      hoveredKey: hoveredInstKey,
      probs: shownProbs,
      occurrences,
      spareRoles,
      rowLines,
      flash: nodeFlash,
      wireTargets: wire ? wire.valid : null,
      wireHoverKey: wire?.hoverKey ?? null,
      snapIds: resizeLive?.group ? new Set(resizeLive.group.ids) : null,
      detail,
    }),
    [preset, nameInCircle, selectedKeys, selectedIds, hoveredInstKey, shownProbs, occurrences, spareRoles, rowLines, nodeFlash, wire, resizeLive, detail],
  );

  const hovered = hoverKey ? byKey.get(hoverKey) : undefined;
  const selectedAbs = useMemo(() => {
    if (!selectedPath) return undefined;
    const key = pathKey(selectedPath);
    return absolute.find((a) => a.inst.path.length === selectedPath.length && pathKey(a.inst.path) === key && !isStubInstance(a.inst));
  }, [absolute, selectedPath]);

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
      data-kolve-bounds=""
      data-covered-hide=""
      tabIndex={0}
      role="application"
      aria-label="事故树画布"
      className="kolve-canvas"
      // It fills its area by its position, not by a height of 100%: a percentage height below a flex
      // item has WebKit lay the whole drawing out again, and paint it all, on every layout of the page
      // (a button's colour in the toolbar was enough).
      style={{
        position: "absolute",
        inset: 0,
        overflow: "hidden",
        background: theme.canvas,
        cursor: picture.showing ? "grab" : cursor,
        userSelect: "none",
        WebkitUserSelect: "none",
        touchAction: "none",
        outline: "none",
      }}
      onPointerDown={(e) => {
        // A press on the drawing gives the canvas the focus (its keys act only then); the menus,
        // overlays and fields inside it keep theirs.
        const target = e.target as Element;
        if (!target.closest("[data-kolve-menu], [data-kolve-overlay], input, textarea, select, button")) {
          host.current?.focus({ preventScroll: true });
          holdPageUnselectable();
        }
        onPointerDown(e);
      }}
      onContextMenu={onContextMenu}
      onDoubleClick={onDoubleClick}
      onPointerOver={onPointerOver}
      onPointerOut={onPointerOut}
      onPointerLeave={() => {
        const g = gesture.current;
        if (g?.type === "pan") endGesture();
      }}
    >
      <svg
        ref={svgRef}
        width="100%"
        height="100%"
        data-moving={movingShadows(moving || panning, detail, allAbs.length)}
        // A composited drawing stays one layer from gesture to gesture: taking it
        // in and out of its own layer would paint all of it twice per gesture.
        style={{
          display: "block",
          overflow: "visible",
          transformOrigin: "0 0",
          willChange: layerTransform || (LAYERED && !SHARES_MOVING_SHADOWS) ? "transform" : undefined,
          // Hidden behind the picture by being moved out of the view: visibility, being inherited,
          // would restyle every node as the picture comes and again as it goes. Where the picture
          // is used the drawing keeps a transform at rest too: WebKit lays the whole drawing out
          // again when it gains or loses one, and only moves it when one changes into another.
          transform: picture.showing ? HIDDEN_AWAY : (layerTransform ?? (PICTURED ? RESTING : undefined)),
        }}
      >
        <SceneDefs />
        <g data-camera="" transform={`translate(${drawingCamera.tx} ${drawingCamera.ty}) scale(${drawingCamera.k})`}>
          <rect data-ground="" x={grid.x0} y={grid.y0} width={Math.max(0, grid.x1 - grid.x0)} height={Math.max(0, grid.y1 - grid.y0)} fill="url(#dotgrid)" />
          {proposal.shown ? (
            <CanvasScene
              project={proposal.shown}
              laid={layoutInput ?? proposal.shown}
              layers={sceneLayers}
              ctx={ctx}
              enterDelays={enterDelays}
              view={mounting.complete}
              mounted={mounting.mounted}
            />
          ) : null}
          {proposal.ready && proposal.shown ? <ProposalGhosts shown={proposal.shown} absolute={absolute} session={proposal.ready} preset={preset} /> : null}
          {comet ? <Comet d={comet} /> : null}
          {chargeRing ? <ChargeRing x={chargeRing.x} y={chargeRing.y} /> : null}
          <g>
            <DragGuides freeLive={freeLive} blockLive={blockLive} />
          </g>
          <g>
            {project ? (
              <NodeHandles
                project={project}
                preset={preset}
                hovered={hovered}
                selected={selectedAbs}
                absolute={absolute}
                selectedKeys={selectedKeys}
                wiring={wire !== null}
                resizeLive={resizeLive}
              />
            ) : null}
          </g>
          {wire ? (
            <line
              x1={wire.start.x}
              y1={wire.start.y}
              x2={wire.end.x}
              y2={wire.end.y}
              stroke={theme.accent}
              strokeWidth={1.8}
              strokeDasharray="5 4"
              pointerEvents="none"
            />
          ) : null}
        </g>
      </svg>
      {picture.kind === "tiles" ? (
        <canvas
          ref={picture.canvasRef}
          data-canvas-picture=""
          // The gesture's cursor is the picture's: a new cursor on the canvas itself would restyle every node.
          style={{ position: "absolute", left: 0, top: 0, width: size.w, height: size.h, cursor }}
        />
      ) : null}
      {picture.kind === "mosaic" ? (
        // the mosaic's own canvas is put in here and moved by its transform (useTiledPicture)
        <div
          ref={picture.mosaicHostRef}
          data-canvas-picture=""
          style={{ position: "absolute", left: 0, top: 0, width: size.w, height: size.h, overflow: "hidden", cursor }}
        />
      ) : null}
      {rect ? (
        <div
          style={{
            position: "absolute",
            left: Math.min(rect.x0, rect.x1),
            top: Math.min(rect.y0, rect.y1),
            width: Math.abs(rect.x1 - rect.x0),
            height: Math.abs(rect.y1 - rect.y0),
            border: "1.5px dashed #C2338B",
            background: "rgba(194,51,139,0.08)",
            pointerEvents: "none",
          }}
        />
      ) : null}
      <ProposalOverlay ready={proposal.ready} absolute={absolute} camera={camera} radius={tierRadius(preset)} />
      {showFollow ? <AiFollowButton /> : null}
      {tooltip ? <LabelTooltip text={tooltip.text} x={tooltip.x} y={tooltip.y} areaWidth={size.w} /> : null}
      <div
        data-kolve-overlay=""
        style={{
          position: "absolute",
          right: 12,
          bottom: 12,
          display: "flex",
          alignItems: "center",
          gap: 2,
          background: "#fff",
          border: `1px solid ${theme.line}`,
          borderRadius: 8,
          padding: 2,
          boxShadow: "0 2px 8px rgba(0,0,0,.08)",
          fontSize: 12,
        }}
      >
        <button
          type="button"
          title="缩小"
          aria-label="缩小"
          style={zoomButton}
          onClick={() => animateTo(zoomAbout(cameraRef.current, 1 / 1.2, size.w / 2, size.h / 2))}
        >
          −
        </button>
        <span data-testid="zoom-percent" style={{ minWidth: 42, textAlign: "center", color: theme.ink2 }}>
          {Math.round(camera.k * 100) + "%"}
        </span>
        <button
          type="button"
          title="放大"
          aria-label="放大"
          style={zoomButton}
          onClick={() => animateTo(zoomAbout(cameraRef.current, 1.2, size.w / 2, size.h / 2))}
        >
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
            createFloatingFDEP: () => {
              // The new gate is placed below the tree, often out of view: the camera brings it in.
              const before = new Set(Object.keys(project.floatingRoots ?? {}));
              doc.createFloatingFDEP(nodeMenu.id);
              const now = useDocumentStore.getState().docs[useDocumentStore.getState().activeId]?.project.floatingRoots ?? {};
              const made = Object.keys(now).find((id) => !before.has(id));
              if (made) ui.requestFocusNode(made, { gentle: true });
            },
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

const HIDDEN_AWAY = "translate(-100000px, 0px)";
const RESTING = "translate(0px, 0px)";
const NO_ROW_LINES: ReadonlyMap<number, number> = new Map();

const zoomButton = {
  width: 26,
  height: 24,
  border: "none",
  background: "none",
  cursor: "pointer",
  fontSize: 14,
  color: "#45536A",
  borderRadius: 5,
} as const;
