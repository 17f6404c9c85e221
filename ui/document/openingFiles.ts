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
