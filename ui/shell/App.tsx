// The web UI's root: the frame, plus the wiring that lives as long as it
// does — opened-files hand-off, the update check, shortcuts, the native
// menu-action events and the window close request.
import { useLayoutEffect } from "react";
import { listen } from "../platform";
import { drainPendingOpens, listenOpenFiles } from "../document/openFilesListener";
import { drainHostNotices, listenHostNotices } from "./hostNotices";
import { AppShell } from "./appShell";
import { isSelectAllOutsideField, menuActions, runMenuAction, shortcutAction } from "./appActions";
import { useUpdateStore } from "../updates/updateStore";
import { listenCloseRequests } from "./closeGuard";
import { restoreSession, watchSession } from "./session";
import { watchAiReadiness } from "../assistant/aiReadiness";

/** Keeps an asynchronous subscription until `dispose`, ending one that arrives later at once. */
function keep(subscribing: Promise<() => void>, disposers: (() => void)[], isDisposed: () => boolean): void {
  subscribing
    .then((stop) => {
      if (isDisposed()) stop();
      else disposers.push(stop);
    })
    .catch(() => {});
}

/** Starts the application's lifetime wiring; returns the function that ends it. */
function startAppWiring(): () => void {
  let disposed = false;
  const disposers: (() => void)[] = [];
  const isDisposed = () => disposed;

  void drainPendingOpens();
  keep(listenOpenFiles(), disposers, isDisposed);
  void drainHostNotices();
  keep(listenHostNotices(), disposers, isDisposed);

  // The skipped-version record, then the silent update check; a failure of
  // either shows nothing and affects nothing else.
  useUpdateStore
    .getState()
    .start()
    .catch(() => {});

  const onKey = (e: KeyboardEvent) => {
    if (isSelectAllOutsideField(e)) {
      e.preventDefault();
      return;
    }
    const action = shortcutAction(e);
    if (!action) return;
    e.preventDefault();
    menuActions[action]();
  };
  window.addEventListener("keydown", onKey);
  disposers.push(() => window.removeEventListener("keydown", onKey));

  keep(
    listen<unknown>("menu-action", (e) => {
      runMenuAction(e.payload);
    }),
    disposers,
    isDisposed,
  );
  keep(listenCloseRequests(), disposers, isDisposed);
  disposers.push(watchAiReadiness());

  return () => {
    disposed = true;
    for (const stop of disposers.splice(0)) stop();
  };
}

/** Reopens the last session and keeps it recorded, for the page's lifetime. */
export function startSession(): void {
  void restoreSession();
  watchSession();
}

export function App() {
  // Started before the first paint: the question for handed-over files is then
  // already asked when the frame first shows, so it shows no home page meanwhile.
  useLayoutEffect(() => startAppWiring(), []);
  return <AppShell />;
}
