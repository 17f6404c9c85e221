// The open-tab session in local storage: written shortly after every change
// of the document store, read once at start to reopen the same files.
import { tabReadsSettled, whileOpening } from "../document/openingFiles";
import { useDocumentStore, newDocState, newDocId, type DocState } from "../document/documentStore";
import { readProjectFile } from "../document/projectFile";
import type { Project } from "../document/treeModel";

export const SESSION_KEY = "kolve.session";
const SESSION_DELAY_MS = 400;

interface SessionRecord {
  paths: string[];
  activeIndex: number;
}

/** The record of the store's tabs: the files in tab order and the active one's position. */
export function sessionRecordOf(s: { docs: Record<string, DocState>; order: string[]; activeId: string }): SessionRecord {
  const paths: string[] = [];
  let activeIndex = 0;
  for (const id of s.order) {
    const path = s.docs[id]?.filePath;
    if (!path) continue;
    if (id === s.activeId) activeIndex = paths.length;
    paths.push(path);
  }
  return { paths, activeIndex };
}

export function saveSession(): void {
  try {
    globalThis.localStorage?.setItem(SESSION_KEY, JSON.stringify(sessionRecordOf(useDocumentStore.getState())));
  } catch {
    // storage unavailable: the session is not kept
  }
}

/** Saves the session 400 ms after the last of a burst of store changes. */
export function watchSession(): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const unsubscribe = useDocumentStore.subscribe(() => {
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      saveSession();
    }, SESSION_DELAY_MS);
  });
  return () => {
    unsubscribe();
    if (timer !== undefined) clearTimeout(timer);
  };
}

function readSessionRecord(): { paths: string[]; activeIndex: number } | null {
  let text: string | null;
  try {
    text = globalThis.localStorage?.getItem(SESSION_KEY) ?? null;
  } catch {
    return null;
  }
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== "object" || !Array.isArray((value as { paths?: unknown }).paths)) return null;
  const record = value as { paths: unknown[]; activeIndex?: unknown };
  const paths = record.paths.filter((p): p is string => typeof p === "string");
  const index = typeof record.activeIndex === "number" && Number.isFinite(record.activeIndex) ? record.activeIndex : 0;
  return { paths, activeIndex: Math.max(0, Math.floor(index)) };
}

/**
 * Reopens the stored files, unless some tab was opened while they were read
 * (a file from the command line, or the user's own), which then wins; a file
 * still being read when the session's files are read is waited for first.
 */
export async function restoreSession(): Promise<void> {
  const before = new Set(useDocumentStore.getState().order);
  const record = readSessionRecord();
  if (!record || record.paths.length === 0) return;

  const read: { project: Project; path: string }[] = [];
  await whileOpening(async () => {
    for (const path of record.paths) {
      try {
        read.push({ project: await readProjectFile(path), path });
      } catch {
        // gone or damaged: skipped silently
      }
    }
  });
  if (read.length === 0) return;
  // A file being opened now (handed over, or by the user) is waited for:
  // once it has a tab, it wins over the session.
  await tabReadsSettled();
  const now = useDocumentStore.getState();
  if (now.order.some((id) => !before.has(id))) return;

  const docs: Record<string, DocState> = {};
  const order: string[] = [];
  for (const { project, path } of read) {
    const id = newDocId();
    docs[id] = newDocState(project, path);
    order.push(id);
  }
  const activeId = order[Math.min(record.activeIndex, order.length - 1)];
  useDocumentStore.setState({ docs, order, activeId });
}
