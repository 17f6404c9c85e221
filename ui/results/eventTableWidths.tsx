// The widths of the event table's value columns, fitted to the longest texts
// they show: the value a leaf's field holds and the effective q beside it
// (a rate-mode leaf's q has twelve significant digits and an exponent). The
// texts are measured in the table's own font, laid out once per change.
import { useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactElement, type RefObject } from "react";
import { formatProb } from "../document/probFormat";
import { effectiveProb } from "../editor/nodeWidgets";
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
export function longestCellTexts(rows: readonly EventRow[], taskTime: number | undefined): { value: string; q: string } {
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
export const VALUE_FIELD_MIN_WIDTH = 82;
/** The q column's narrowest width: its head. */
const Q_COLUMN_MIN_WIDTH = 64;
/** The field's padding and border, and a cell's padding. */
const FIELD_CHROME = 14;
const CELL_CHROME = 18;
/** A character's width where nothing is laid out (tests without layout). */
const CHAR_ESTIMATE = 7.6;

const PROBE: CSSProperties = { position: "absolute", visibility: "hidden", pointerEvents: "none", whiteSpace: "nowrap", left: 0, top: 0 };

export interface ValueColumnWidths {
  /** The value field's width. */
  field: number;
  /** The "生效 q" column's width. */
  q: number;
}

/**
 * The widths fitted to the rows' longest texts and the probe that measures
 * them: the probe is placed inside the table's frame, so it lays out in the
 * cells' font.
 */
export function useValueColumnWidths(rows: readonly EventRow[], taskTime: number | undefined): { widths: ValueColumnWidths; probe: ReactElement } {
  const texts = useMemo(() => longestCellTexts(rows, taskTime), [rows, taskTime]);
  const valueProbe = useRef<HTMLSpanElement>(null);
  const qProbe = useRef<HTMLSpanElement>(null);
  const [measured, setMeasured] = useState<{ value: number; q: number } | null>(null);
  useLayoutEffect(() => {
    const width = (el: RefObject<HTMLSpanElement | null>, text: string) => {
      const w = el.current?.getBoundingClientRect().width ?? 0;
      return w > 0 ? w : text.length * CHAR_ESTIMATE;
    };
    const next = { value: width(valueProbe, texts.value), q: width(qProbe, texts.q) };
    setMeasured((m) => (m && m.value === next.value && m.q === next.q ? m : next));
  }, [texts]);
  const value = measured?.value ?? texts.value.length * CHAR_ESTIMATE;
  const q = measured?.q ?? texts.q.length * CHAR_ESTIMATE;
  return {
    widths: {
      field: Math.max(VALUE_FIELD_MIN_WIDTH, Math.ceil(value + FIELD_CHROME)),
      q: Math.max(Q_COLUMN_MIN_WIDTH, Math.ceil(q + CELL_CHROME)),
    },
    probe: (
      <span aria-hidden="true" data-width-probe="" style={{ ...PROBE, height: 0, overflow: "hidden" }}>
        <span ref={valueProbe} style={PROBE}>
          {texts.value}
        </span>
        <span ref={qProbe} style={PROBE}>
          {texts.q}
        </span>
      </span>
    ),
  };
}
