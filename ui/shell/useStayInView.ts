// Keeps a floating box (a menu, a palette, a popover) inside the area that shows it: the nearest
// ancestor marked `data-kolve-bounds` (which clips it), within the window. A box that would run
// past the right edge flips to the given other side when that fits, else it is shifted in.
import { type CSSProperties, type RefObject, useEffectEvent, useLayoutEffect, useState } from "react";

export interface Area {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Shift {
  dx: number;
  dy: number;
}

/** The shift that brings the box inside the area; `flipDx` is tried first when it overflows on the right. */
export function shiftIntoArea(box: Area, area: Area, flipDx?: number): Shift {
  if (flipDx !== undefined && !Number.isFinite(flipDx)) flipDx = undefined;
  const along = (lo: number, hi: number, min: number, max: number) => {
    if (hi > max) return Math.max(min - lo, max - hi);
    if (lo < min) return min - lo;
    return 0;
  };
  let dx = along(box.left, box.right, area.left, area.right);
  if (dx < 0 && flipDx !== undefined && box.left + flipDx >= area.left) dx = flipDx;
  const dy = along(box.top, box.bottom, area.top, area.bottom);
  return { dx, dy };
}

const MARGIN = 4;

function boundsOf(el: HTMLElement): Area {
  const win = { left: MARGIN, top: MARGIN, right: window.innerWidth - MARGIN, bottom: window.innerHeight - MARGIN };
  const holder = el.parentElement?.closest<HTMLElement>("[data-kolve-bounds]");
  if (!holder) return win;
  const r = holder.getBoundingClientRect();
  return {
    left: Math.max(win.left, r.left + MARGIN),
    top: Math.max(win.top, r.top + MARGIN),
    right: Math.min(win.right, r.right - MARGIN),
    bottom: Math.min(win.bottom, r.bottom - MARGIN),
  };
}

/**
 * A transform that keeps the box in view; measured again whenever `key` changes. `flip` gives,
 * for the box's width, the shift to its other side, tried first when it runs past the right edge.
 */
export function useStayInView(ref: RefObject<HTMLElement | null>, key: unknown, flip?: (width: number) => number): CSSProperties {
  const [shift, setShift] = useState<Shift>({ dx: 0, dy: 0 });
  // Measured when `key` changes only: the present shift and `flip` are read then, not reacted to
  // (the shift this sets must not measure again).
  const measure = useEffectEvent(() => {
    const el = ref.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    // Measured where it stands without the present shift.
    const box = { left: r.left - shift.dx, right: r.right - shift.dx, top: r.top - shift.dy, bottom: r.bottom - shift.dy };
    const next = shiftIntoArea(box, boundsOf(el), flip?.(r.width));
    if (next.dx !== shift.dx || next.dy !== shift.dy) setShift(next);
  });
  useLayoutEffect(() => measure(), [ref, key]);
  return shift.dx === 0 && shift.dy === 0 ? {} : { transform: `translate(${shift.dx}px, ${shift.dy}px)` };
}
