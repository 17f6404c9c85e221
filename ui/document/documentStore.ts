// The one owner of all open documents: tabs, selection, undo and redo, files,
// layout settings, the edit actions and the analyses.
import { create } from "zustand";
import { clampVoteK } from "./treeModel";
import { addRecent, loadRecent, saveRecent } from "./projectFile";
import { newDocState, reseedFreeLayout, revalidateSelection, withDoc } from "./docState";
import { tabActions } from "./documentTabs";
import { currentTypingGroup } from "./typingGroup";
import { historyActions } from "./documentHistory";
import { editActions } from "./documentEdits";
import { computeActions } from "./documentCompute";

export type { DocState, ViewMode } from "./docState";
export { newDocState } from "./docState";
export { tabTitle } from "./documentTabs";

import type { DocumentCore, DocumentStore, GetState, SetState } from "./documentStoreTypes";

export function newDocId(): string {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  const hex = Array.from({ length: 32 }, () => Math.floor(Math.random() * 16).toString(16));
  hex[12] = "4";
  hex[16] = ((parseInt(hex[16], 16) & 3) | 8).toString(16);
  const h = hex.join("");
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

function coreActions(set: SetState, get: GetState): DocumentCore {
  return {
    docs: {},
    activeId: "",
    order: [],
    recentFiles: loadRecent(),

    addDoc(project, filePath) {
      const id = newDocId();
      set((s) => ({
        docs: { ...s.docs, [id]: newDocState(project, filePath) },
        order: [...s.order, id],
        activeId: id,
      }));
      return id;
    },

    patchDoc(docId, fields) {
      if (!get().docs[docId]) return;
      set((s) => withDoc(s, docId, fields));
    },

    commitEdit(docId, change, options = {}) {
      const doc = get().docs[docId];
      if (!doc) return;
      let next = clampVoteK(change(doc.project));
      if (next === doc.project) return;
      if (next.layoutMode === "free") next = reseedFreeLayout(next, doc.displayMode);
      // A keystroke of the field visit that made the last step, with nothing else in between,
      // joins that step; any other edit starts a new one.
      const key = currentTypingGroup();
      const joins = key !== null && doc.typing?.key === key && doc.typing.tip === doc.project && doc.past.length > 0;
      set((s) =>
        withDoc(s, docId, {
          past: joins ? doc.past : [...doc.past, doc.project],
          typing: key === null ? null : { key, tip: next },
          project: next,
          future: [],
          ...(options.keepResult ? {} : { result: null, computeError: null }),
          dirty: true,
          ...revalidateSelection(doc, next),
        }),
      );
    },

    commitActive(change, options) {
      get().commitEdit(get().activeId, change, options);
    },

    rememberRecent(path) {
      const recentFiles = addRecent(get().recentFiles, { path, savedAt: Date.now() });
      set({ recentFiles });
      saveRecent(recentFiles);
    },

    forgetRecent(path) {
      const recentFiles = get().recentFiles.filter((e) => e.path !== path);
      set({ recentFiles });
      saveRecent(recentFiles);
    },
  };
}

export const useDocumentStore = create<DocumentStore>()((set, get) => ({
  ...coreActions(set, get),
  ...tabActions(set, get),
  ...historyActions(set, get),
  ...editActions(set, get),
  ...computeActions(set, get),
}));
