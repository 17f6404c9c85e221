// A request to bring a node into view (a search hit, a result's row, the
// assistant's edit) moves the camera once per request, when the node is
// drawn; a flash of nodes ends by itself.
import { useEffect, useRef } from "react";
import { useDocumentStore } from "../document/documentStore";
import type { Project } from "../document/treeModel";
import { type LayoutInstance, type NodeSizePreset, tierRadius } from "../drawing/treeLayout";
import { useUiStore } from "../shell/uiStore";
import { type Camera, centreOn, fitBoxWith, instancesBox, keepInView } from "./canvasHelpers";

type UiState = ReturnType<typeof useUiStore.getState>;

export function useFocusRequests(
  focusRequest: UiState["focusRequest"],
  nodeFlash: UiState["nodeFlash"],
  allAbs: readonly LayoutInstance[],
  project: Project | null,
  preset: NodeSizePreset,
  sizeRef: { readonly current: { w: number; h: number } },
  cameraRef: { readonly current: Camera },
  animateTo: (target: Camera) => void,
): void {
  const lastSeq = useRef<number | null>(useUiStore.getState().focusRequest?.seq ?? null);
  useEffect(() => {
    if (!focusRequest || focusRequest.seq === lastSeq.current) return;
    const inst = allAbs.find((i) => i.nodeId === focusRequest.nodeId && i.xfer !== "out");
    if (!inst) return;
    lastSeq.current = focusRequest.seq;
    const { w, h } = sizeRef.current;
    if (focusRequest.withTop) {
      // The assistant's edits: the new node in view with the top event above
      // it whenever both fit, so the tree's head is not cut off.
      const sizes = { radius: tierRadius(preset), boxH: 48, barGap: 40 };
      const top = project ? allAbs.find((i) => i.nodeId === project.tree.topEventId) : undefined;
      const must = instancesBox([inst], sizes)!;
      animateTo(fitBoxWith(w, h, must, top ? instancesBox([top], sizes) : null, cameraRef.current));
    } else {
      animateTo(focusRequest.gentle ? keepInView(w, h, inst, cameraRef.current) : centreOn(w, h, inst, cameraRef.current));
    }
    if (focusRequest.select) useDocumentStore.getState().selectPath(inst.path);
    // a request is taken once (its seq), so an edit that runs this again moves nothing
  }, [focusRequest, allAbs, animateTo, project, preset, sizeRef, cameraRef]);

  useEffect(() => {
    if (!nodeFlash) return;
    const t = window.setTimeout(() => useUiStore.getState().clearNodeFlash(), 1700);
    return () => window.clearTimeout(t);
  }, [nodeFlash]);
}
