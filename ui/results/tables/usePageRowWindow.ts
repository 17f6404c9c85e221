// Which rows of a long table in the scrolling page are in view: the table's
// body has a fixed row height, so the window follows from where the body
// stands in the viewport; it moves in steps of a few rows on any scroll.
import { useEffect, useState, type RefObject } from "react";

const OVERSCAN = 8;
const STEP = 8;

interface RowWindow {
  start: number;
  end: number;
}

/** Rows drawn beyond the view on either side, and the steps the window's start moves in. */
interface RowWindowSpan {
  overscan: number;
  step: number;
}

const PAGE_SPAN: RowWindowSpan = { overscan: OVERSCAN, step: STEP };

/** The rows [start, end) of `count` rows of `rowHeight` px to draw; all of them while `active` is false. */
function rowWindowAt(bodyTop: number, viewportHeight: number, count: number, rowHeight: number, span: RowWindowSpan = PAGE_SPAN): RowWindow {
  const first = Math.max(0, Math.floor(-bodyTop / rowHeight) - span.overscan);
  const start = Math.min(Math.floor(first / span.step) * span.step, Math.max(0, count - 1));
  const shown = Math.ceil(viewportHeight / rowHeight) + 2 * span.overscan + span.step;
  return { start, end: Math.min(count, start + shown) };
}

/** The nearest ancestor that scrolls vertically, or null. */
function scrollerOf(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if (overflow === "auto" || overflow === "scroll") return p;
  }
  return null;
}

/**
 * The rows to draw of a table whose body is `body`. In the page's scroller
 * (the default) the view is the window; with `inScroller` the view is what
 * the table's own scrolling box shows of the window (a short panel draws a
 * few rows, not a window's height of them), with `span` around it.
 */
export function usePageRowWindow(
  body: RefObject<HTMLElement | null>,
  count: number,
  rowHeight: number,
  active: boolean,
  inScroller: { span: RowWindowSpan } | null = null,
): RowWindow {
  const span = inScroller?.span ?? PAGE_SPAN;
  // in a scrolling box the first drawing is only the span, until the box is measured
  const [at, setAt] = useState<RowWindow>(() =>
    rowWindowAt(0, inScroller ? 0 : typeof window === "undefined" ? 800 : window.innerHeight, count, rowHeight, span),
  );
  const clipped = inScroller !== null;
  const { overscan, step } = span;
  useEffect(() => {
    if (!active) return;
    const el0 = body.current;
    const scroller = clipped && el0 ? scrollerOf(el0) : null;
    const update = () => {
      const el = body.current;
      if (!el) return;
      let top = 0;
      let height = window.innerHeight;
      const box = scroller?.getBoundingClientRect();
      // a box not laid out (no height) leaves the window as the view
      if (box && box.height > 0) {
        top = Math.max(0, box.top);
        height = Math.max(0, Math.min(window.innerHeight, box.bottom) - top);
      }
      const next = rowWindowAt(el.getBoundingClientRect().top - top, height, count, rowHeight, { overscan, step });
      setAt((w) => (w.start === next.start && w.end === next.end ? w : next));
    };
    update();
    // the page's scroller is an ancestor: scroll events do not bubble, but they can be caught on the way down
    document.addEventListener("scroll", update, { capture: true, passive: true });
    window.addEventListener("resize", update);
    // a scrolling box can change its height without the window (a panel dragged taller)
    const resized = scroller && typeof ResizeObserver !== "undefined" ? new ResizeObserver(update) : null;
    if (scroller) resized?.observe(scroller);
    return () => {
      document.removeEventListener("scroll", update, { capture: true });
      window.removeEventListener("resize", update);
      resized?.disconnect();
    };
  }, [body, count, rowHeight, active, clipped, overscan, step]);
  return active ? at : { start: 0, end: count };
}
