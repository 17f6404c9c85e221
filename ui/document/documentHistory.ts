// Undo and redo, selection, and the layout and display settings of a document.
import { setNodeBoxWidth, setNodeCircleRadius, type Position, type Project } from "./treeModel";
import { pathText, reseedFreeLayout, revalidateSelection, withDoc } from "./docState";
import { useUiStore } from "../shell/uiStore";
import { allInstances, doubleRowOffset, instanceKey, layoutTree, nodeSizeOf, tierRadius } from "../drawing/treeLayout";
import type { GetState, SetState, HistoryActions } from "./documentStoreTypes";

export function historyActions(set: SetState, get: GetState): HistoryActions {
  const active = () => {
    const s = get();
    const doc = s.docs[s.activeId];
    return doc ? { id: s.activeId, doc } : null;
  };

  const patchActive = (fields: Parameters<typeof withDoc>[2]) => {
    const a = active();
    if (a) set((s) => withDoc(s, a.id, fields));
  };

  return {
    undo() {
      const a = active();
      if (!a || a.doc.past.length === 0) return;
      const { doc } = a;
      const project = doc.past[doc.past.length - 1];
      set((s) =>
        withDoc(s, a.id, {
          project,
          past: doc.past.slice(0, -1),
          future: [doc.project, ...doc.future],
          typing: null,
          result: null,
          computeError: null,
          ...revalidateSelection(doc, project),
        }),
      );
    },

    redo() {
      const a = active();
      if (!a || a.doc.future.length === 0) return;
      const { doc } = a;
      const project = doc.future[0];
      set((s) =>
        withDoc(s, a.id, {
          project,
          past: [...doc.past, doc.project],
          future: doc.future.slice(1),
          typing: null,
          result: null,
          computeError: null,
          ...revalidateSelection(doc, project),
        }),
      );
    },

    selectPath(path) {
      patchActive({ selectedPath: path, selectedPaths: path ? [path] : [] });
    },

    toggleSelect(path) {
      const a = active();
      if (!a) return;
      const key = pathText(path);
      const present = a.doc.selectedPaths.some((p) => pathText(p) === key);
      const selectedPaths = present ? a.doc.selectedPaths.filter((p) => pathText(p) !== key) : [...a.doc.selectedPaths, path];
      patchActive({ selectedPaths, selectedPath: selectedPaths[selectedPaths.length - 1] ?? null });
    },

    selectMany(paths) {
      patchActive({ selectedPaths: paths, selectedPath: paths[paths.length - 1] ?? null });
    },

    setViewMode(mode) {
      patchActive({ viewMode: mode });
    },

    toggleDisplayMode() {
      const a = active();
      if (a) patchActive({ displayMode: a.doc.displayMode === "full" ? "transfer" : "full" });
    },

    setLayoutMode(mode) {
      const a = active();
      if (!a) return;
      let project: Project = { ...a.doc.project, layoutMode: mode };
      if (mode === "free") project = reseedFreeLayout(project, a.doc.displayMode);
      patchActive({ project, dirty: true });
    },

    setNodeSize(size) {
      const a = active();
      if (a) patchActive({ project: { ...a.doc.project, nodeSize: size }, dirty: true });
    },

    setFreePositions(positions) {
      get().commitActive((p) => ({ ...p, layout: { ...(p.layout ?? {}), ...positions } }), { keepResult: true });
    },

    reseedFreeFrom(mode) {
      const a = active();
      if (!a) return;
      const { doc } = a;
      const ui = useUiStore.getState();
      const probsShown = ui.showNodeProbs && (doc.result?.node_probabilities?.length ?? 0) > 0;
      const rowExtra = doubleRowOffset(ui.nameInCircle, probsShown, tierRadius(nodeSizeOf(doc.project)));
      const tree = layoutTree(doc.project, doc.displayMode, mode, false, rowExtra, ui.nameInCircle);
      const layout: Record<string, Position> = {};
      for (const inst of allInstances(tree)) layout[instanceKey(inst)] = { x: inst.x, y: inst.y };
      const project: Project = { ...doc.project, layoutMode: "free", layout };
      patchActive({ past: [...doc.past, doc.project], project, future: [], dirty: true });
    },

    previewNodeSize(id, dimension, value) {
      const a = active();
      if (!a) return;
      const project = dimension === "width" ? setNodeBoxWidth(a.doc.project, id, value) : setNodeCircleRadius(a.doc.project, id, value);
      if (project !== a.doc.project) patchActive({ project, dirty: true });
    },
  };
}
