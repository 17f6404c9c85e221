// What the window shows before the first tab at start-up: while the handed-over
// paths are being asked for, the main area stays blank (no home page flashes up
// for a start with files); while project files are being opened (handed over or
// restored) and no tab shows yet, it says that it is opening them.
import { create } from "zustand";

export const useOpeningFiles = create<{ pending: number; asking: number }>()(() => ({ pending: 0, asking: 0 }));

function counted<T>(key: "pending" | "asking", run: () => Promise<T>): Promise<T> {
  useOpeningFiles.setState((s) => ({ [key]: s[key] + 1 }));
  return run().finally(() => useOpeningFiles.setState((s) => ({ [key]: Math.max(0, s[key] - 1) })));
}

/** Runs `open` counted as an opening in progress. */
export function whileOpening<T>(open: () => Promise<T>): Promise<T> {
  return counted("pending", open);
}

/** Runs `ask` (the question for handed-over paths) counted as asked and not answered yet. */
export function whileAsking<T>(ask: () => Promise<T>): Promise<T> {
  return counted("asking", ask);
}
