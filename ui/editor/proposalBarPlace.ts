// Where the proposal bar stands once its size is known: inside the canvas and clear of the zoom
// controls in its corner, moved as little as it can be from its place under the candidates.
import { type RefObject, useLayoutEffect, useState } from "react";
import { type Area, type Shift, shiftIntoArea } from "../shell/useStayInView";

const AIR = 8;

/** The shift of the bar `bar` that keeps it in `area` and off `avoid`: sideways first, else upwards. */
export function barShift(bar: Area, area: Area, avoid: Area | null): Shift {
  const inside = shiftIntoArea(bar, area);
  const placed = { left: bar.left + inside.dx, right: bar.right + inside.dx, top: bar.top + inside.dy, bottom: bar.bottom + inside.dy };
  if (!avoid || placed.right <= avoid.left || avoid.right <= placed.left || placed.bottom <= avoid.top || avoid.bottom <= placed.top) return inside;
  const left = avoid.left - AIR - placed.right;
  if (placed.left + left >= area.left) return { dx: inside.dx + left, dy: inside.dy };
  return { dx: inside.dx, dy: inside.dy + Math.max(area.top - placed.top, avoid.top - AIR - placed.bottom) };
}

const areaOf = (r: DOMRect): Area => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });

/** The bar's shift, measured again whenever `key` changes (its anchor, its contents). */
export function useBarPlace(ref: RefObject<HTMLElement | null>, key: string): Shift {
  const [shift, setShift] = useState<Shift>({ dx: 0, dy: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    const canvas = el?.closest<HTMLElement>("[data-kolve-bounds]");
    if (!el || !canvas) return;
    const r = el.getBoundingClientRect();
    const bar = { left: r.left - shift.dx, right: r.right - shift.dx, top: r.top - shift.dy, bottom: r.bottom - shift.dy };
    const c = canvas.getBoundingClientRect();
    const area = { left: c.left + AIR, top: c.top + AIR, right: c.right - AIR, bottom: c.bottom - AIR };
    const zoom = canvas.querySelector<HTMLElement>('button[aria-label="缩小"]')?.parentElement;
    const next = barShift(bar, area, zoom ? areaOf(zoom.getBoundingClientRect()) : null);
    if (next.dx !== shift.dx || next.dy !== shift.dy) setShift(next);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ref, key]);
  return shift;
}
