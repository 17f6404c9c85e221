// Which rows of a long table in the scrolling page are in view: the table's
// body has a fixed row height, so the window follows from where the body
// stands in the viewport; it moves in steps of a few rows on any scroll.
import { useEffect, useState, type RefObject } from "react";

const OVERSCAN = 8;
const STEP = 8;

export interface RowWindow {
  start: number;
  end: number;
}

/** The rows [start, end) of `count` rows of `rowHeight` px to draw; all of them while `active` is false. */
export function rowWindowAt(bodyTop: number, viewportHeight: number, count: number, rowHeight: number): RowWindow {
  const first = Math.max(0, Math.floor(-bodyTop / rowHeight) - OVERSCAN);
  const start = Math.min(Math.floor(first / STEP) * STEP, Math.max(0, count - 1));
  const shown = Math.ceil(viewportHeight / rowHeight) + 2 * OVERSCAN + STEP;
  return { start, end: Math.min(count, start + shown) };
}

export function usePageRowWindow(body: RefObject<HTMLElement | null>, count: number, rowHeight: number, active: boolean): RowWindow {
  const [at, setAt] = useState<RowWindow>(() => rowWindowAt(0, typeof window === "undefined" ? 800 : window.innerHeight, count, rowHeight));
  useEffect(() => {
    if (!active) return;
    const update = () => {
      const el = body.current;
      if (!el) return;
      const next = rowWindowAt(el.getBoundingClientRect().top, window.innerHeight, count, rowHeight);
      setAt((w) => (w.start === next.start && w.end === next.end ? w : next));
    };
    update();
    // the page's scroller is an ancestor: scroll events do not bubble, but they can be caught on the way down
    document.addEventListener("scroll", update, { capture: true, passive: true });
    window.addEventListener("resize", update);
    return () => {
      document.removeEventListener("scroll", update, { capture: true });
      window.removeEventListener("resize", update);
    };
  }, [body, count, rowHeight, active]);
  return active ? at : { start: 0, end: count };
}
