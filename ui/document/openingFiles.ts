// How many project files are being opened at start-up (handed over or restored): while some
// are and no tab shows yet, the window shows that it is opening them instead of the home page.
import { create } from "zustand";

export const useOpeningFiles = create<{ pending: number }>()(() => ({ pending: 0 }));

/** Runs `open` counted as an opening in progress. */
export async function whileOpening<T>(open: () => Promise<T>): Promise<T> {
  useOpeningFiles.setState((s) => ({ pending: s.pending + 1 }));
  try {
    return await open();
  } finally {
    useOpeningFiles.setState((s) => ({ pending: Math.max(0, s.pending - 1) }));
  }
}

// Every tab opened from a file reads it through openPath; the session's
// restore waits for those reads before it applies, so a file handed over
// while the session is read opens once and wins, as one opened by the user.
const tabReads = new Set<Promise<unknown>>();

/** Runs one tab's read of its file, seen by tabReadsSettled. */
export function asTabRead<T>(read: () => Promise<T>): Promise<T> {
  const running = read();
  tabReads.add(running);
  const done = () => tabReads.delete(running);
  running.then(done, done);
  return running;
}

/** Resolves once no tab's read runs (also those started while waiting). */
export async function tabReadsSettled(): Promise<void> {
  while (tabReads.size > 0) await Promise.allSettled([...tabReads]);
}
