// Tabs and files of the document store: new, open, close, switch, reorder, save.
import { dialog } from "../platform";
import { dialogFolder, startingIn } from "./dialogFolder";
import { rejectionText } from "../platform/commandError";
import { defaultProject, instantiateTemplate } from "./projectTemplates";
import { displayNameOf, PROJECT_FILE_FILTER, readProjectFile, saveProjectFile } from "./projectFile";
import { loadNotesOf } from "./projectLoader";
import { openFailedText } from "./openFailure";
import { asTabRead } from "./openingFiles";
import type { Project } from "./treeModel";
import { chatLink } from "./chatLink";
import { useUiStore } from "../shell/uiStore";
import { withDoc, type DocState } from "./docState";
import type { GetState, SetState, TabActions } from "./documentStoreTypes";

/** The tab's title: the file name without its last extension, else the project's name, else 未命名. */
export function tabTitle(doc: Pick<DocState, "filePath" | "project">): string {
  const name = doc.project.meta?.name ?? "";
  if (doc.filePath) {
    const path = doc.filePath;
    const base = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
    const dot = base.lastIndexOf(".");
    const stem = dot > 0 ? base.slice(0, dot) : dot === 0 ? "" : base;
    if (stem !== "") return stem;
    return name;
  }
  return name !== "" ? name : "未命名";
}

function saveFailedText(error: unknown): string {
  const reason = error instanceof Error ? error.message : (rejectionText(error) ?? String(error));
  return "保存失败：" + reason;
}

export function tabActions(set: SetState, get: GetState): TabActions {
  const docWithPath = (path: string): string | undefined => get().order.find((id) => get().docs[id]?.filePath === path);

  const openFailed = (path: string, error: unknown) => {
    get().forgetRecent(path);
    useUiStore.getState().showToast({ message: openFailedText(path, error) });
  };

  const addOpened = (project: Project, path: string) => {
    get().addDoc(project, path);
    get().rememberRecent(path);
  };

  const openPath = async (path: string): Promise<void> => {
    const open = docWithPath(path);
    if (open) {
      get().switchTab(open);
      return;
    }
    let project: Project;
    try {
      project = await asTabRead(() => readProjectFile(path));
    } catch (error) {
      openFailed(path, error);
      return;
    }
    // Opened meanwhile (the same file handed over twice, or the user's own
    // open while it was read): one tab per file.
    const opened = docWithPath(path);
    if (opened) {
      get().switchTab(opened);
      return;
    }
    addOpened(project, path);
    for (const note of loadNotesOf(project)) useUiStore.getState().showToast({ message: note });
  };

  const openTab = async (): Promise<void> => {
    let answer: string | string[] | null;
    try {
      answer = await dialog.open({ filters: [PROJECT_FILE_FILTER], multiple: false, ...startingIn(dialogFolder(get())) });
    } catch {
      return;
    }
    const path = Array.isArray(answer) ? answer[0] : answer;
    if (typeof path !== "string" || path === "") return;
    await openPath(path);
  };

  return {
    newTab() {
      get().addDoc(defaultProject("未命名"), null);
    },

    newFromTemplate(templateId) {
      get().addDoc(instantiateTemplate(templateId), null);
    },

    openTab,
    openProject: openTab,
    openPath,
    openRecent: openPath,

    closeTab(docId) {
      chatLink().stop(docId);
      const s = get();
      if (!s.docs[docId]) return;
      // nothing is left to show what the document's analyses would answer
      s.cancelAnalysis(docId);
      const index = s.order.indexOf(docId);
      const order = s.order.filter((id) => id !== docId);
      const docs = { ...s.docs };
      delete docs[docId];
      let activeId = s.activeId;
      if (order.length === 0) activeId = "";
      else if (activeId === docId) activeId = order[Math.min(Math.max(index, 0), order.length - 1)];
      set({ docs, order, activeId });
    },

    switchTab(docId) {
      if (get().docs[docId]) set({ activeId: docId });
    },

    reorderTabs(from, to) {
      const order = get().order;
      if (from === to || from < 0 || to < 0 || from >= order.length || to >= order.length) return;
      const next = [...order];
      const [id] = next.splice(from, 1);
      next.splice(to, 0, id);
      set({ order: next });
    },

    async saveProject() {
      const docId = get().activeId;
      const doc = get().docs[docId];
      if (!doc) return false;
      const saving = doc.project;
      let path: string | null;
      try {
        path = await saveProjectFile(saving, doc.filePath, dialogFolder(get()));
      } catch (error) {
        useUiStore.getState().showToast({ message: saveFailedText(error) });
        throw error;
      }
      if (path === null) return false;
      const written = path;
      set((s) => {
        const now = s.docs[docId];
        if (!now) return {};
        const project = { ...now.project, meta: { ...now.project.meta, name: displayNameOf(written) } };
        // Only the project that was written counts as saved: an edit made
        // while the write was pending keeps the document dirty.
        return withDoc(s, docId, { filePath: written, project, dirty: now.project !== saving });
      });
      get().rememberRecent(written);
      return true;
    },
  };
}
