// Project files handed over by the native side (command line, second launch):
// the host parks their paths and sends an event; each event drains the list
// and opens the paths one after the other.
import { invoke, listen } from "../platform";
import { useDocumentStore } from "./documentStore";
import { whileAsking, whileOpening } from "./openingFiles";

export const OPEN_FILES_EVENT = "kolve://open-files";

/** Takes the parked paths and opens each in turn; a failing take changes nothing. */
export function drainPendingOpens(): Promise<void> {
  // Counted from before the question until the opening has begun, so that the window
  // never shows the home page for a start whose files are still to come.
  let opened: Promise<void> = Promise.resolve();
  return whileAsking(async () => {
    let paths: unknown;
    try {
      paths = await invoke<unknown>("take_pending_open_files");
    } catch {
      return;
    }
    if (!Array.isArray(paths)) return;
    const wanted = paths.filter((path): path is string => typeof path === "string" && path !== "");
    if (wanted.length === 0) return;
    opened = whileOpening(async () => {
      for (const path of wanted) await useDocumentStore.getState().openPath(path);
    });
  }).then(() => opened);
}

/** Drains on every event; the result ends the subscription (a no-op when subscribing failed). */
export async function listenOpenFiles(): Promise<() => void> {
  try {
    return await listen(OPEN_FILES_EVENT, () => {
      void drainPendingOpens();
    });
  } catch {
    return () => {};
  }
}
