// While a dialog is open, the costly views its card covers whole are not
// painted. WebKit paints every layer under a changed area, covered or not:
// each frame of a dialog (a progress line, a list scrolled) painted the tree
// canvas under the card again, 10–20 ms a frame on a tree of a few hundred
// nodes. An element marked `data-covered-hide` is hidden while an opaque card
// covers it whole (inset by the card's rounded corners) and shown again as
// soon as none does.
import { type RefObject, useEffect, useLayoutEffect, useRef } from "react";

/** The mark of a view that may be hidden while a dialog's card covers it. */
export const COVERED_HIDE = "data-covered-hide";
/** Set on a marked view while a card covers it (the style sheet hides it). */
export const COVERED_BY_DIALOG = "data-covered-by-dialog";

/** How many open cards hide each element. */
const hiders = new Map<HTMLElement, number>();

function hide(el: HTMLElement): void {
  const n = hiders.get(el) ?? 0;
  hiders.set(el, n + 1);
  if (n === 0) el.setAttribute(COVERED_BY_DIALOG, "");
}

function show(el: HTMLElement): void {
  const n = (hiders.get(el) ?? 1) - 1;
  if (n > 0) {
    hiders.set(el, n);
    return;
  }
  hiders.delete(el);
  el.removeAttribute(COVERED_BY_DIALOG);
}

/** Whether a card of this style hides what lies under it: an opaque background, no see-through. */
function opaqueCard(style: CSSStyleDeclaration): boolean {
  const rgba = style.backgroundColor.match(/^rgba?\(([^)]*)\)$/);
  if (!rgba) return false;
  const parts = rgba[1].split(/[\s,/]+/).filter(Boolean);
  const alpha = parts.length >= 4 ? Number(parts[3]) : 1;
  return alpha === 1 && (style.opacity === "" || Number(style.opacity) === 1);
}

/** The largest of the card's corner radii, in px. */
function cornerRadius(style: CSSStyleDeclaration): number {
  const corners = [style.borderTopLeftRadius, style.borderTopRightRadius, style.borderBottomLeftRadius, style.borderBottomRightRadius];
  return Math.max(0, ...corners.map((c) => parseFloat(c) || 0));
}

/** Whether `inner` lies inside `outer` shrunk by `inset` on every side (an empty box is never covered). */
export function coveredBy(inner: DOMRect, outer: DOMRect, inset: number): boolean {
  if (inner.width <= 0 || inner.height <= 0) return false;
  return inner.left >= outer.left + inset && inner.right <= outer.right - inset && inner.top >= outer.top + inset && inner.bottom <= outer.bottom - inset;
}

/**
 * Hides the marked views that the card covers whole while it is mounted.
 * Hidden after the dialog has taken the focus (so the focus it gives back on
 * closing is the one it found) and shown again before that focus goes back.
 */
export function useCoveredHidden(card: RefObject<HTMLElement | null>): void {
  const state = useRef({ hidden: new Set<HTMLElement>(), closing: false });

  useLayoutEffect(() => {
    const s = state.current;
    s.closing = false;
    return () => {
      s.closing = true;
      for (const el of s.hidden) show(el);
      s.hidden.clear();
    };
  }, []);

  useEffect(() => {
    const box = card.current;
    const s = state.current;
    if (!box) return;
    const check = () => {
      if (s.closing) return;
      const outer = box.getBoundingClientRect();
      const style = getComputedStyle(box);
      const opaque = opaqueCard(style);
      const inset = cornerRadius(style);
      for (const el of document.querySelectorAll<HTMLElement>(`[${COVERED_HIDE}]`)) {
        if (box.contains(el)) continue;
        const covered = opaque && coveredBy(el.getBoundingClientRect(), outer, inset);
        if (covered && !s.hidden.has(el)) {
          s.hidden.add(el);
          hide(el);
        } else if (!covered && s.hidden.has(el)) {
          s.hidden.delete(el);
          show(el);
        }
      }
    };
    check();
    const resized = typeof ResizeObserver === "function" ? new ResizeObserver(check) : null;
    resized?.observe(box);
    window.addEventListener("resize", check);
    return () => {
      resized?.disconnect();
      window.removeEventListener("resize", check);
      for (const el of s.hidden) show(el);
      s.hidden.clear();
    };
  }, [card]);
}
