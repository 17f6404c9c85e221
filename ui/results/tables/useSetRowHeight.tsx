// The row height of the all-sets dialog: one line while the longest set of
// the list fits the set column, else two lines. The longest set (by the
// characters of its ids and separators) is laid out in the rows' font and
// measured against the column; a set longer still shows whole when its row is
// hovered or holds the keyboard focus (allSetsDialog.css).
import { useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactElement, type RefObject } from "react";
import { ONE_LINE_ROW_HEIGHT, TWO_LINE_ROW_HEIGHT } from "./setRows";
import { useElementSize } from "../useElementSize";

/** The set with the most characters as the rows write it (ids joined by " · "); the first of equals. */
function longestSetIndex(sets: readonly (readonly string[])[]): number {
  let best = -1;
  let bestLength = -1;
  for (let i = 0; i < sets.length; i++) {
    const set = sets[i];
    let length = set.length > 0 ? 3 * (set.length - 1) : 1;
    for (let j = 0; j < set.length; j++) length += set[j].length;
    if (length > bestLength) {
      bestLength = length;
      best = i;
    }
  }
  return best;
}

const longestOf = new WeakMap<readonly (readonly string[])[], number>();

/** The longest set, looked for once per list (the list looks for it ahead, while the dialog is closed). */
export function longestSetCached(sets: readonly (readonly string[])[]): number {
  let known = longestOf.get(sets);
  if (known === undefined) {
    known = longestSetIndex(sets);
    longestOf.set(sets, known);
  }
  return known;
}

const PROBE: CSSProperties = { position: "absolute", visibility: "hidden", pointerEvents: "none", whiteSpace: "nowrap", left: 0, top: 0 };

/** Room kept beside the measured text: subpixel widths and the digits' subscript face. */
const SLACK = 6;

/**
 * The rows' height for the sets and the probe that decides it; `column` is an
 * element as wide as the set column (its head). Before the first measurement,
 * and where nothing is laid out, the rows keep one line.
 */
export function useSetRowHeight(
  sets: readonly (readonly string[])[],
  column: RefObject<HTMLElement | null>,
  drawSet: (set: readonly string[]) => ReactElement,
  /** False while the dialog draws its first frame (no rows yet): the longest set is looked for after it. */
  ready: boolean,
): { rowHeight: number; probe: ReactElement | null } {
  const longest = useMemo(() => (ready ? longestSetCached(sets) : -1), [sets, ready]);
  const probe = useRef<HTMLSpanElement>(null);
  const [twoLines, setTwoLines] = useState(false);
  // measured again when the column's width changes (the dialog follows the window's width)
  const columnWidth = useElementSize(column)?.width;
  useLayoutEffect(() => {
    const text = probe.current?.getBoundingClientRect().width ?? 0;
    const room = column.current?.clientWidth ?? 0;
    setTwoLines(text > 0 && room > 0 && text + SLACK > room);
  }, [longest, column, columnWidth]);
  return {
    rowHeight: twoLines ? TWO_LINE_ROW_HEIGHT : ONE_LINE_ROW_HEIGHT,
    probe:
      longest < 0 ? null : (
        <span aria-hidden="true" style={{ ...PROBE, height: 0, overflow: "hidden" }}>
          <span ref={probe} style={PROBE}>
            {drawSet(sets[longest])}
          </span>
        </span>
      ),
  };
}
