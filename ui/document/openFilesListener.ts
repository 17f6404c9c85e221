// Project files handed over by the native side (command line, second launch):
// the host parks their paths and sends an event; each event drains the list
// and opens the paths one after the other.
import { invoke, listen } from "../platform";
import { useDocumentStore } from "./documentStore";

export const OPEN_FILES_EVENT = "kolve://open-files";

/** Takes the parked paths and opens each in turn; a failing take changes nothing. */
export async function drainPendingOpens(): Promise<void> {
  let paths: unknown;
  try {
    paths = await invoke<unknown>("take_pending_open_files");
  } catch {
    return;
  }
  if (!Array.isArray(paths)) return;
  for (const path of paths) {
    if (typeof path !== "string" || path === "") continue;
    await useDocumentStore.getState().openPath(path);
  }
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
