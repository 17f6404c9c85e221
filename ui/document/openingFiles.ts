// What the window shows before the first tab at start-up: while the handed-over
// paths are being asked for, the main area stays blank (no home page flashes up
// for a start with files); while project files are being opened (handed over or
// restored) and no tab shows yet, it says that it is opening them.
import { create } from "zustand";

export const useOpeningFiles = create<{ pending: number; asking: number }>()(() => ({ pending: 0, asking: 0 }));

/** Runs `open` counted as an opening in progress. */
export function whileOpening<T>(open: () => Promise<T>): Promise<T> {
  useOpeningFiles.setState((s) => ({ pending: s.pending + 1 }));
  return open().finally(() => useOpeningFiles.setState((s) => ({ pending: Math.max(0, s.pending - 1) })));
}

/** The longest the window stays blank for a question that gets no answer (a host that does not answer). */
export const ASK_BLANK_MS = 2000;

/**
 * Runs `ask` (the question for handed-over paths) counted as asked and not answered yet, for
 * at most `ASK_BLANK_MS`: a question left unanswered then shows the home page after all.
 */
export function whileAsking<T>(ask: () => Promise<T>): Promise<T> {
  useOpeningFiles.setState((s) => ({ asking: s.asking + 1 }));
  let counted = true;
  const done = () => {
    if (!counted) return;
    counted = false;
    useOpeningFiles.setState((s) => ({ asking: Math.max(0, s.asking - 1) }));
  };
  const limit = setTimeout(done, ASK_BLANK_MS);
  return ask().finally(() => {
    clearTimeout(limit);
    done();
  });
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
