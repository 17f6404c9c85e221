// Where the file dialogs start: in the folder of the project being worked on (the active tab's
// file), else in that of the file saved or opened last; with neither, where the dialog likes.
import type { DocState } from "./docState";
import type { RecentEntry } from "./recentFiles";

interface FolderSources {
  docs: Record<string, DocState>;
  activeId: string;
  recentFiles: readonly RecentEntry[];
}

/** The folder part of a path ("/" or "\" separated); null for a bare file name. */
export function folderOf(path: string): string | null {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  if (cut < 0) return null;
  if (cut === 0) return path[0];
  // "C:\a.kol" keeps the drive's own folder "C:\"
  return /^[A-Za-z]:$/.test(path.slice(0, cut)) ? path.slice(0, cut + 1) : path.slice(0, cut);
}

/** The folder the dialogs start in, or null. */
export function dialogFolder(s: FolderSources): string | null {
  const from = s.docs[s.activeId]?.filePath ?? s.recentFiles[0]?.path ?? null;
  return from ? folderOf(from) : null;
}

/** A save dialog's default path: the file name in the folder, or the bare name without one. */
export function inFolder(folder: string | null, name: string): string {
  if (!folder) return name;
  const sep = folder.includes("\\") && !folder.includes("/") ? "\\" : "/";
  return folder.endsWith(sep) ? folder + name : folder + sep + name;
}

/** An open dialog's options that start it in the folder. */
export function startingIn(folder: string | null): { defaultPath?: string } {
  return folder ? { defaultPath: folder } : {};
}
