// Sentences the native side has for the user outside any command's answer
// (a save mended at start, a file named on the command line that could not
// be opened): the host parks them and sends an event; each event, and the
// start, drains them into the toast.
import { invoke, listen } from "../platform";
import { useUiStore } from "./uiStore";

export const HOST_NOTICES_EVENT = "kolve://notices";

/** Takes the parked sentences and shows them together; a failing take shows nothing. */
export async function drainHostNotices(): Promise<void> {
  let texts: unknown;
  try {
    texts = await invoke<unknown>("take_host_notices");
  } catch {
    return;
  }
  if (!Array.isArray(texts)) return;
  const shown = texts.filter((t): t is string => typeof t === "string" && t !== "");
  if (shown.length === 0) return;
  useUiStore.getState().showToast({ message: shown.join("\n") });
}

/** Drains on every event; the result ends the subscription (a no-op when subscribing failed). */
export async function listenHostNotices(): Promise<() => void> {
  try {
    return await listen(HOST_NOTICES_EVENT, () => {
      void drainHostNotices();
    });
  } catch {
    return () => {};
  }
}
