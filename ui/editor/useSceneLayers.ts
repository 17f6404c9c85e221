// The canvas's scene as laid out: the project as shown (with a proposal's
// ghosts and the positions of a free drag under way), laid out again only in
// the subtrees an edit touched, as layers (the main tree, and each block and
// floating FDEP at its place or where a drag holds it), every instance at its
// place in the scene, and the scene's bounds.
import { useMemo, useRef } from "react";
import type { Project } from "../document/treeModel";
import type { ProposeSession } from "../assistant/propose";
import { type LayoutInstance, doubleRowOffset, instanceKey, layoutTree, newLayoutCache, nodeSizeOf, tierRadius } from "../drawing/treeLayout";
import type { DisplayMode } from "../drawing/layoutTypes";
import { sceneBounds } from "./canvasGeometry";
import { type SceneBox, lazyIndex } from "./canvasHelpers";
import type { BlockLive, FreeLive } from "./canvasOverlays";
import type { SceneLayer } from "./CanvasScene";
import { sameLayoutInput, useKeptProject } from "./drawnProject";
import { withoutGhosts } from "./useProposalView";

const EMPTY_BOUNDS: SceneBox = { x0: -90, y0: -50, x1: 90, y1: 50 };

export function useSceneLayers(
  shown: Project | null,
  ready: ProposeSession | null,
  freeLive: FreeLive | null,
  blockLive: BlockLive | null,
  displayMode: DisplayMode,
  nameInCircle: boolean,
  probsShown: boolean,
) {
  const laidProject = useMemo(() => {
    if (!shown || !freeLive) return shown;
    return { ...shown, layout: { ...(shown.layout ?? {}), ...freeLive.positions } };
  }, [shown, freeLive]);
  // An edit lays out again only the subtrees it touched.
  const layoutCache = useRef(newLayoutCache());
  // and none at all when it changed no shape, size or place (a new name, say)
  const layoutInput = useKeptProject(laidProject, sameLayoutInput);
  const tree = useMemo(() => {
    if (!layoutInput) return null;
    const rowExtra = doubleRowOffset(nameInCircle, probsShown, tierRadius(nodeSizeOf(layoutInput)));
    return layoutTree(layoutInput, displayMode, layoutInput.layoutMode ?? "standard", false, rowExtra, nameInCircle, layoutCache.current);
  }, [layoutInput, displayMode, nameInCircle, probsShown]);

  const layers: SceneLayer[] = useMemo(() => {
    if (!tree) return [];
    const out: SceneLayer[] = [{ key: "main", instances: tree.main.instances, dx: 0, dy: 0 }];
    for (const b of tree.blocks) {
      const live = blockLive?.id === b.nodeId ? blockLive : null;
      out.push({ key: "block:" + b.nodeId, instances: b.layout.instances, dx: live ? live.x : b.x, dy: live ? live.y : b.y, block: { ...b, kind: "break" } });
    }
    for (const f of tree.floatingFDEPs) {
      const live = blockLive?.id === f.nodeId ? blockLive : null;
      out.push({
        key: "floating:" + f.nodeId,
        instances: f.layout.instances,
        dx: live ? live.x : f.x,
        dy: live ? live.y : f.y,
        block: { ...f, kind: "floating" },
      });
    }
    return out;
  }, [tree, blockLive]);

  const sceneLayers = useMemo(() => withoutGhosts(layers, ready), [layers, ready]);

  const absolute = useMemo(() => {
    const list: { inst: LayoutInstance; layer: string }[] = [];
    for (const l of layers) {
      if (l.dx === 0 && l.dy === 0) for (const inst of l.instances) list.push({ inst, layer: l.key });
      else for (const i of l.instances) list.push({ inst: { ...i, x: i.x + l.dx, y: i.y + l.dy }, layer: l.key });
    }
    return list;
  }, [layers]);
  const byKey = useMemo(() => lazyIndex(absolute, (a) => a.layer + "|" + instanceKey(a.inst)), [absolute]);
  const allAbs = useMemo(() => absolute.map((a) => a.inst), [absolute]);
  const bounds: SceneBox = useMemo(() => (tree ? sceneBounds(tree) : EMPTY_BOUNDS), [tree]);
  return { tree, layoutInput, sceneLayers, absolute, byKey, allAbs, bounds };
}
