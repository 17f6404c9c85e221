// The canvas's keys: F fits, Delete removes the selection, Tab adds a sibling,
// Enter a child, the arrows move the selection, Escape clears it and
// Shift+Tab leaves the canvas.
import { type RefObject, useEffect, useRef } from "react";
import { useDocumentStore } from "../document/documentStore";
import type { LayoutInstance } from "../drawing/treeLayout";
import { keyOf } from "../shell/keyNames";
import { useUiStore } from "../shell/uiStore";
import { focusBefore, isArrowKey, neighbourInstance } from "./canvasNavigation";

function dialogOpen(): boolean {
  return useUiStore.getState().linkPicker !== null || document.querySelector('[role="dialog"]') !== null;
}

export function useCanvasKeys(
  host: RefObject<HTMLDivElement | null>,
  fit: () => void,
  instances: readonly LayoutInstance[],
  reveal: (inst: LayoutInstance) => void,
): void {
  const latest = useRef({ instances, reveal });
  latest.current = { instances, reveal };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // The canvas's keys act only while the canvas itself has the focus: elsewhere Tab moves
      // the focus, Enter presses the focused button and Delete edits the focused field.
      if (e.target !== host.current) return;
      const doc = useDocumentStore.getState();
      const active = doc.docs[doc.activeId];
      if (!active) return;
      const plain = !e.ctrlKey && !e.metaKey && !e.altKey;
      const key = keyOf(e);
      if (key === "f" && plain) {
        fit();
        return;
      }
      if (key === "Tab" && plain && e.shiftKey) {
        // WebKitGTK names Shift+Tab "Unidentified" (code "Tab"); either way it leaves the canvas.
        if (host.current && focusBefore(host.current)) e.preventDefault();
        return;
      }
      if (dialogOpen()) return;
      if (key === "Delete" || key === "Backspace") {
        const paths = active.selectedPaths.length > 0 ? active.selectedPaths : active.selectedPath ? [active.selectedPath] : [];
        const ids = [...new Set(paths.map((p) => p[p.length - 1]))].filter((id) => id !== active.project.tree.topEventId);
        if (ids.length > 0) doc.deleteMany(ids);
        return;
      }
      if (key === "Escape" && plain) {
        if (active.selectedPath !== null || active.selectedPaths.length > 0) {
          e.preventDefault();
          doc.selectPath(null);
        }
        return;
      }
      if (isArrowKey(key) && plain && !e.shiftKey) {
        e.preventDefault();
        const next = neighbourInstance(active.project, latest.current.instances, active.selectedPath, key);
        if (next) {
          doc.selectPath(next.path);
          latest.current.reveal(next);
        }
        return;
      }
      const path = active.selectedPath;
      if (!plain || e.shiftKey || !path || active.selectedPaths.length > 1) return;
      if (key === "Tab") {
        e.preventDefault();
        const id = doc.addSibling(path);
        if (id) useUiStore.getState().requestFocusNode(id, { gentle: true });
      } else if (key === "Enter") {
        // the kind last added in this document, not in whichever tab was used last
        const id = doc.addChild(path[path.length - 1], active.lastKind as never);
        if (id) {
          e.preventDefault();
          useUiStore.getState().requestFocusNode(id, { gentle: true });
        }
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [fit, host]);
}
