// The widths of the event table's value columns, fitted to the longest texts
// they show: the value a leaf's field holds and the effective q beside it
// (a rate-mode leaf's q has twelve significant digits and an exponent). The
// texts are measured in the table's own font on a canvas.
import { useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import { formatProb } from "../../document/probFormat";
import { effectiveProb } from "../../document/nodeFacts";
import type { EventRow } from "./eventList";

/** The text of a leaf's value field: the rate in rate mode, else the probability. */
export function valueFieldText(row: Pick<EventRow, "probMode" | "prob" | "rate">): string {
  const stored = row.probMode === "rate" ? row.rate : row.prob;
  return typeof stored === "number" ? String(stored) : "";
}

/** The text of a leaf's "生效 q" cell. */
export function effectiveQText(row: EventRow, taskTime: number | undefined): string {
  const q = effectiveProb(row.probMode, row.prob, row.rate, taskTime);
  return q === null ? "—" : formatProb(q);
}

/** Each row's two texts, kept while the row object stays (an edit makes new objects only for the rows it changed). */
const textsOf = new WeakMap<EventRow, { taskTime: number | undefined; value: string; q: string }>();

function rowTexts(row: EventRow, taskTime: number | undefined): { value: string; q: string } {
  let known = textsOf.get(row);
  if (!known || known.taskTime !== taskTime) {
    known = { taskTime, value: valueFieldText(row), q: effectiveQText(row, taskTime) };
    textsOf.set(row, known);
  }
  return known;
}

/** The longest value text and the longest q text of the leaves (by characters: the digits are of one width). */
function longestCellTexts(rows: readonly EventRow[], taskTime: number | undefined): { value: string; q: string } {
  let value = "";
  let q = "";
  for (const row of rows) {
    if (!row.isLeaf) continue;
    const texts = rowTexts(row, taskTime);
    if (texts.value.length > value.length) value = texts.value;
    if (texts.q.length > q.length) q = texts.q;
  }
  return { value, q };
}

/** The narrowest the value field is (a short value, or none, and its placeholder). */
const VALUE_FIELD_MIN_WIDTH = 82;
/** The q column's narrowest width: its head. */
const Q_COLUMN_MIN_WIDTH = 64;
/** The field's padding and border, and a cell's padding. */
const FIELD_CHROME = 14;
const CELL_CHROME = 18;
/** A character's width where nothing is laid out (tests without layout). */
const CHAR_ESTIMATE = 7.6;

interface ValueColumnWidths {
  /** The value field's width. */
  field: number;
  /** The "生效 q" column's width. */
  q: number;
}

/** A text's width in a font, by a canvas (no layout of the page); null where no canvas draws. */
type Measure = (text: string) => number | null;

function canvasMeasure(font: string): Measure {
  // a DOM without layout (tests) has no canvas either
  if (/jsdom/i.test(navigator.userAgent)) return () => null;
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = document.createElement("canvas").getContext("2d");
  } catch {
    ctx = null;
  }
  if (!ctx) return () => null;
  ctx.font = font;
  return (text) => ctx.measureText(text).width;
}

/**
 * The widths fitted to the rows' longest texts, measured in the font of the
 * element `frame` (the table's), read once when it is first known: measured on
 * a canvas, so nothing of the page is laid out for it.
 */
export function useValueColumnWidths(rows: readonly EventRow[], taskTime: number | undefined, frame: RefObject<HTMLElement | null>): ValueColumnWidths {
  const texts = useMemo(() => longestCellTexts(rows, taskTime), [rows, taskTime]);
  const measure = useRef<Measure | null>(null);
  const [, fontKnown] = useState(false);
  // After every commit until the font is read: the frame is drawn only once the table has rows,
  // which may be many commits after this hook's first; once read, a run returns at once.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- on purpose without a list (see above)
  useLayoutEffect(() => {
    if (measure.current || !frame.current) return;
    const style = getComputedStyle(frame.current);
    measure.current = canvasMeasure(`${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`);
    fontKnown(true);
  });
  const width = (text: string) => measure.current?.(text) ?? text.length * CHAR_ESTIMATE;
  return {
    field: Math.max(VALUE_FIELD_MIN_WIDTH, Math.ceil(width(texts.value) + FIELD_CHROME)),
    q: Math.max(Q_COLUMN_MIN_WIDTH, Math.ceil(width(texts.q) + CELL_CHROME)),
  };
}
