// The one focus rule of every modal dialog and menu: it takes the focus when it opens, Tab and
// Shift+Tab go round its own controls, Escape closes it, and on closing the focus goes back to
// where it was. Only the newest open one answers the keys, so a menu over a dialog closes first.
import { type RefObject, useEffect, useRef } from "react";
import { keyOf } from "./keyNames";

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

const openBoxes: HTMLElement[] = [];

function focusables(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest("[inert]") && el.getClientRects().length > 0);
}

function focusInside(box: HTMLElement): void {
  if (box.contains(document.activeElement)) return;
  const wanted = box.querySelector<HTMLElement>("[data-autofocus]") ?? focusables(box)[0];
  if (wanted) wanted.focus({ preventScroll: true });
  else {
    if (!box.hasAttribute("tabindex")) box.tabIndex = -1;
    box.focus({ preventScroll: true });
  }
}

/** The next control for Tab (or the one before for Shift+Tab), going round. */
export function cycleIndex(count: number, at: number, backwards: boolean): number {
  if (count === 0) return -1;
  if (at < 0) return backwards ? count - 1 : 0;
  return backwards ? (at - 1 + count) % count : (at + 1) % count;
}

/**
 * Gives the box the focus rule above while it is mounted. `onEscape` null leaves Escape alone
 * (a dialog that must be answered); the box is the ref's element at mount.
 */
export function useModalFocus(ref: RefObject<HTMLElement | null>, onEscape: (() => void) | null): void {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  useEffect(() => {
    const box = ref.current;
    if (!box) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    openBoxes.push(box);
    focusInside(box);
    const onKey = (e: KeyboardEvent) => {
      if (openBoxes[openBoxes.length - 1] !== box) return;
      const key = keyOf(e);
      if (key === "Escape") {
        if (!escape.current) return;
        e.preventDefault();
        e.stopImmediatePropagation();
        escape.current();
        return;
      }
      if (key !== "Tab" || e.ctrlKey || e.altKey || e.metaKey) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      const items = focusables(box);
      const next = cycleIndex(items.length, items.indexOf(document.activeElement as HTMLElement), e.shiftKey);
      if (next >= 0) items[next].focus({ preventScroll: true });
      else box.focus({ preventScroll: true });
    };
    // Before the page's own key handlers: the canvas, the tab keys and the shortcuts wait.
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      const at = openBoxes.lastIndexOf(box);
      if (at >= 0) openBoxes.splice(at, 1);
      const now = document.activeElement;
      const lost = now === null || now === document.body || box.contains(now) || !now.isConnected;
      if (lost && before && before.isConnected) before.focus({ preventScroll: true });
    };
  }, [ref]);
}
