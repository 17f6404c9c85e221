// Closing a tab or the window with unsaved changes asks first. A tab asks for
// itself; the window asks for each dirty document in tab order and closes
// once every one of them is saved or given up. The window manager's close
// reaches the page as the event below once the page has said that it listens;
// the host then leaves the closing to the page, which answers each request and
// calls the window's close when nothing stops it.
import { create } from "zustand";
import { appWindow, listen } from "../platform";
import { tabTitle, useDocumentStore } from "../document/documentStore";
import { chatLink } from "../document/chatLink";

export const CLOSE_REQUESTED_EVENT = "kolve://close-requested";

interface CloseQuestion {
  docId: string;
  forWindow: boolean;
}

export const useCloseGuard = create<{ asking: CloseQuestion | null }>()(() => ({ asking: null }));

/** Dirty documents still to be asked about while the window closes, or null. */
let windowQueue: string[] | null = null;

/** Asks about one document, showing its tab while the question stands. */
const ask = (question: CloseQuestion | null) => {
  if (question) {
    const store = useDocumentStore.getState();
    if (store.docs[question.docId] && store.activeId !== question.docId) store.switchTab(question.docId);
  }
  useCloseGuard.setState({ asking: question });
};

/** The tab's title, with its place in the tab strip when another open tab has the same title. */
export function distinctTabTitle(docId: string): string {
  const s = useDocumentStore.getState();
  const doc = s.docs[docId];
  if (!doc) return "";
  const title = tabTitle(doc);
  const open = s.order.filter((id) => s.docs[id]);
  if (!open.some((id) => id !== docId && tabTitle(s.docs[id]) === title)) return title;
  return title + "（第 " + (open.indexOf(docId) + 1) + " 个标签）";
}

/** Stops and forgets the document's conversation, then closes its tab. */
function closeTabNow(docId: string): void {
  chatLink().stop(docId);
  chatLink().clear(docId);
  useDocumentStore.getState().closeTab(docId);
}

export function requestCloseTab(docId: string): void {
  const doc = useDocumentStore.getState().docs[docId];
  if (!doc) return;
  if (doc.dirty) ask({ docId, forWindow: false });
  else closeTabNow(docId);
}

function closeWindowNow(): void {
  windowQueue = null;
  ask(null);
  appWindow.close().catch(() => {});
}

function askNextForWindow(): void {
  const s = useDocumentStore.getState();
  while (windowQueue && windowQueue.length > 0) {
    const docId = windowQueue.shift()!;
    if (s.docs[docId]?.dirty) {
      ask({ docId, forWindow: true });
      return;
    }
  }
  closeWindowNow();
}

export function requestWindowClose(): void {
  const s = useDocumentStore.getState();
  const asking = useCloseGuard.getState().asking;
  if (asking && s.docs[asking.docId]) return;
  windowQueue = s.order.filter((id) => s.docs[id]?.dirty);
  askNextForWindow();
}

type CloseAnswer = "save" | "discard" | "cancel";

export async function answerClose(answer: CloseAnswer): Promise<void> {
  const question = useCloseGuard.getState().asking;
  if (!question) return;
  ask(null);
  const { docId, forWindow } = question;
  if (answer === "cancel") {
    windowQueue = null;
    return;
  }
  if (answer === "discard") {
    if (forWindow) askNextForWindow();
    else closeTabNow(docId);
    return;
  }
  const store = useDocumentStore.getState();
  store.switchTab(docId);
  let saved = false;
  try {
    saved = await store.saveProject();
  } catch {
    saved = false;
  }
  if (!saved) {
    windowQueue = null;
    return;
  }
  if (useDocumentStore.getState().docs[docId]?.dirty) {
    // edited while the file was written: those changes are asked about again
    ask(question);
    return;
  }
  if (forWindow) askNextForWindow();
  else closeTabNow(docId);
}

/**
 * Asks before the window manager's close; the result ends the subscription. The host holds the close back only once
 * the page has said that it listens, and each request is answered the same way before it is asked about.
 */
export async function listenCloseRequests(): Promise<() => void> {
  const ready = (listening: boolean) => appWindow.closeGuardReady(listening).catch(() => {});
  try {
    const stop = await listen(CLOSE_REQUESTED_EVENT, () => {
      void ready(true);
      requestWindowClose();
    });
    await ready(true);
    return () => {
      stop();
      void ready(false);
    };
  } catch {
    return () => {};
  }
}
