// The event table: every node of the active document, sortable, with the
// leaves' names, probabilities and rates editable in place. Only the rows in
// view (and a few around them) are drawn, in a body as tall as all rows, a
// row draws again only when its node changed, and a sort or a scroll step
// fills the row elements it has with other rows (fields included) instead of
// making new ones, so a project of thousands of nodes opens, edits and sorts
// without a long frame.
import { SortHeadButton } from "./SortHeadButton";
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactElement, type RefObject } from "react";
import { useDocumentStore } from "../../document/documentStore";
import { nodeOf, type ProbMode, type Project } from "../../document/projectModel";
import { useActiveDocSelect } from "../../shell/useActiveDocSelect";
import { useUiStore } from "../../shell/uiStore";
import { COMPACT_SEGMENT_FONT_SIZE, SegmentedControl } from "../../editor/nodeWidgets";
import { NodeIdEditor } from "../../editor/NodeIdEditor";
import { theme } from "../../drawing/theme";
import { eventRowsAfter, placeEventLabels, resortedEventOrder, sortedEventOrder, type EventRow, type EventRowsMemo, type EventSortKey } from "./eventList";
import { SlicedTask, runSliced } from "../slicedWork";
import { NO_ROW_KEYS, recycledRowKeys, type RowKeys } from "./eventRowKeys";
import { usePageRowWindow } from "./usePageRowWindow";
import { effectiveQText, useValueColumnWidths, valueFieldText } from "./eventTableWidths";
import type { SortDirection } from "../resultHelpers";

// The columns keep their widths while the rows in view change: the name takes
// what the others leave; the id's width follows the longest id of the project,
// the value field's and the q column's the longest value and q they show.
const COLUMNS: { key: EventSortKey | null; head: string; width?: number }[] = [
  { key: "id", head: "编号" },
  { key: "label", head: "名称" },
  { key: "kind", head: "类型", width: 84 },
  { key: "prob", head: "数据" },
  { key: null, head: "生效 q" },
];

/** The 数据 cell beside its value field: the gap, the mode control and the cell's padding. */
const DATA_CELL_CHROME = 6 + 116 + 16;

/**
 * What the table shows of all its rows, in one pass: the leaves and those
 * without a value (the counter), and the id column's width (the longest id in
 * the monospace face, the "共享" tag when some row has it, the cell's padding).
 */
function tableFacts(rows: readonly EventRow[]): { leaves: number; missing: number; idWidth: number } {
  let longest = 2;
  let shared = false;
  let leaves = 0;
  let missing = 0;
  for (const r of rows) {
    if (r.id.length > longest) longest = r.id.length;
    if (r.shared) shared = true;
    if (r.isLeaf) {
      leaves++;
      if (r.missingProb) missing++;
    }
  }
  return { leaves, missing, idWidth: Math.min(240, Math.ceil(longest * 7.8 + 4 + (shared ? 38 : 0) + 16)) };
}

const MODE_OPTIONS = [
  { v: "fixed" as ProbMode, t: "概率" },
  { v: "rate" as ProbMode, t: "失效率λ" },
];

/**
 * The mode controls' text in their size and both weights, laid out but not
 * shown, a frame after the table first shows: WebKit makes a face at a size
 * the page has not used yet when it first lays text out in it (15–20 ms here,
 * font matching included), and the table opens on the gates, so without it
 * the first step that draws leaf rows (often the first sort by 数据) pays for it.
 */
function ModeFontSample(): ReactElement | null {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setShown(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  if (!shown) return null;
  const text = MODE_OPTIONS.map((o) => o.t).join("");
  return (
    <span aria-hidden="true" data-font-sample="" style={FONT_SAMPLE}>
      <span>{text}</span>
      <span style={{ fontWeight: 600 }}>{text}</span>
    </span>
  );
}

const FONT_SAMPLE: CSSProperties = {
  position: "absolute",
  visibility: "hidden",
  pointerEvents: "none",
  height: 0,
  overflow: "hidden",
  whiteSpace: "nowrap",
  fontSize: COMPACT_SEGMENT_FONT_SIZE,
};

const MODE_TOOLTIP = "失效率 λ 按指数分布折算 q=1−e^(−λT)；非指数寿命(Weibull 等)请用「概率」直接填折算后的 q";

/** The number a value field's text commits: null for an empty or unreadable text. */
export function parseCellValue(text: string): number | null {
  const t = text.trim();
  if (t === "") return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

const cellStyle: CSSProperties = { padding: "4px 8px", borderBottom: `1px solid ${theme.hairline}`, verticalAlign: "middle" };
const smallButton: CSSProperties = {
  height: 24,
  padding: "0 10px",
  borderRadius: 6,
  border: `1px solid ${theme.line}`,
  background: "#fff",
  color: theme.ink2,
  fontSize: 12,
  cursor: "pointer",
};

const stop = (e: React.SyntheticEvent) => e.stopPropagation();

/** The height of every row of the body: one line of fields, the cells' padding and rule. */
export const EVENT_ROW_HEIGHT = 35;

/** The table scrolls in the panel: it draws the rows the panel shows and a few around them (every row drawn costs a sort or a scroll step its layout). */
const IN_PANEL = { span: { overscan: 4, step: 4 } };

/** The rows of the project, each row object kept while its node shows the same (and the list while all do). */
function useEventRows(project: Project | null): EventRow[] {
  const last = useRef<EventRowsMemo | null>(null);
  return useMemo(() => {
    if (!project) return NO_ROWS;
    last.current = eventRowsAfter(project, last.current);
    return last.current.rows;
  }, [project]);
}

const NO_ROWS: EventRow[] = [];

/** The sort a table of events is most often given first (by 数据), made between frames ahead of the click. */
const AHEAD_SORT = { key: "prob", direction: "asc" } as const;

/** An order made ahead, for these rows only. */
interface OrderAhead {
  rows: readonly EventRow[];
  order: number[];
}

/**
 * The table's order as places in `rows` (the rows drawn are looked up through it, no sorted list is made);
 * an edit that leaves the sorted field as it was keeps the order, one that changes it in a few rows moves only those.
 */
function useSortedOrder(rows: EventRow[], sort: { key: EventSortKey; direction: SortDirection }, ahead: RefObject<OrderAhead | null>): readonly number[] {
  const last = useRef<{ rows: EventRow[]; sort: typeof sort; order: number[] } | null>(null);
  return useMemo(() => {
    const kept = last.current;
    const madeAhead = sort.key === AHEAD_SORT.key && sort.direction === AHEAD_SORT.direction && ahead.current?.rows === rows ? ahead.current.order : null;
    const order =
      kept && kept.sort === sort
        ? resortedEventOrder(kept.rows, kept.order, rows, sort.key, sort.direction)
        : (madeAhead ?? sortedEventOrder(rows, sort.key, sort.direction));
    last.current = { rows, sort, order };
    return order;
    // `ahead` is the caller's ref: its identity never changes, and the order made ahead is read, not reacted to
  }, [rows, sort, ahead]);
}

/** The id of the row holding the focus: that row stays drawn when it is scrolled out of the window, so no typing is lost. */
function useFocusedRow() {
  const [focused, setFocused] = useState<string | null>(null);
  const rowOf = (el: EventTarget | null) => (el instanceof Element ? (el.closest("[data-row-id]")?.getAttribute("data-row-id") ?? null) : null);
  return {
    focused,
    onFocus: (e: React.FocusEvent) => setFocused(rowOf(e.target)),
    onBlur: (e: React.FocusEvent) => {
      if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setFocused(null);
    },
  };
}

function Spacer({ rows }: { rows: number }): ReactElement {
  return (
    <tr aria-hidden="true" style={{ height: rows * EVENT_ROW_HEIGHT }}>
      <td colSpan={COLUMNS.length} style={{ padding: 0 }} />
    </tr>
  );
}

export function NodeTable(): ReactElement {
  const project = useActiveDocSelect((d) => d?.project ?? null);
  const [sort, setSort] = useState<{ key: EventSortKey; direction: SortDirection }>({ key: "id", direction: "asc" });
  const all = useEventRows(project);
  const ahead = useRef<OrderAhead | null>(null);
  const sortKey = useRef(sort.key);
  sortKey.current = sort.key;
  const order = useSortedOrder(all, sort, ahead);
  const counts = useMemo(() => tableFacts(all), [all]);
  const frame = useRef<HTMLDivElement>(null);
  const fitted = useValueColumnWidths(all, project?.taskTime, frame);
  // the labels' order is made between frames while the table shows, so that a sort by name is quick, and
  // then the order by 数据 while the table is sorted by another head; it starts once the frame that shows
  // an edit is drawn, not inside that frame
  useEffect(() => {
    let stop: (() => void) | null = null;
    const frame = requestAnimationFrame(() => {
      stop = runSliced(new SlicedTask(placeEventLabels(all)), () => {
        if (sortKey.current !== AHEAD_SORT.key && ahead.current?.rows !== all)
          ahead.current = { rows: all, order: sortedEventOrder(all, AHEAD_SORT.key, AHEAD_SORT.direction) };
      });
    });
    return () => {
      cancelAnimationFrame(frame);
      stop?.();
    };
  }, [all]);
  const body = useRef<HTMLTableSectionElement>(null);
  const { start, end } = usePageRowWindow(body, order.length, EVENT_ROW_HEIGHT, true, IN_PANEL);
  const focus = useFocusedRow();
  const rowKeys = useRef<RowKeys>(NO_ROW_KEYS);
  if (!project || order.length === 0) return <div style={{ color: theme.ink3, fontSize: 12 }}>暂无事件</div>;
  const store = useDocumentStore.getState;

  const clickHead = (key: EventSortKey) =>
    setSort((s) => (s.key === key ? { key, direction: s.direction === "asc" ? "desc" : "asc" } : { key, direction: "asc" }));

  // the places in the order to draw: the window, and the focused row wherever it is
  const rowAt = (place: number) => all[order[place]];
  const kept = focus.focused === null ? -1 : order.indexOf(all.findIndex((r) => r.id === focus.focused));
  const places: number[] = [];
  if (kept >= 0 && kept < start) places.push(kept);
  for (let i = start; i < end; i++) places.push(i);
  if (kept >= end) places.push(kept);
  rowKeys.current = recycledRowKeys(
    places.map((place) => rowAt(place).id),
    rowKeys.current,
  );
  const drawn: ReactElement[] = [];
  let next = 0;
  for (const place of places) {
    const row = rowAt(place);
    if (place > next) drawn.push(<Spacer key={"gap" + next} rows={place - next} />);
    drawn.push(<EventTableRow key={rowKeys.current.byId.get(row.id)} row={row} taskTime={project.taskTime} fieldWidth={fitted.field} />);
    next = place + 1;
  }
  if (next < order.length) drawn.push(<Spacer key={"gap" + next} rows={order.length - next} />);

  return (
    <div data-node-table="" ref={frame} style={{ fontSize: 12.5 }}>
      <ModeFontSample />
      <div style={{ display: "flex", alignItems: "center", gap: 8, marginBottom: 8 }}>
        <span style={{ color: theme.ink2, fontWeight: 600 }}>批量录入</span>
        <button type="button" style={smallButton} onClick={() => store().setAllProbMode("rate")}>
          全部失效率 λ
        </button>
        <button type="button" style={smallButton} onClick={() => store().setAllProbMode("fixed")}>
          全部概率
        </button>
        <span style={{ marginLeft: "auto", color: theme.ink2 }} data-leaf-count="">
          {counts.leaves + " 个基本事件"}
          {counts.missing > 0 ? <span style={{ color: theme.warn }}>{" · " + counts.missing + " 缺"}</span> : null}
        </span>
      </div>
      <table style={{ width: "100%", borderCollapse: "collapse", tableLayout: "fixed" }}>
        <thead>
          <tr>
            {COLUMNS.map((c) => (
              <th
                key={c.head}
                onClick={c.key ? () => clickHead(c.key!) : undefined}
                aria-sort={c.key === sort.key ? (sort.direction === "asc" ? "ascending" : "descending") : undefined}
                style={{
                  ...cellStyle,
                  width: c.key === "id" ? counts.idWidth : c.key === "prob" ? fitted.field + DATA_CELL_CHROME : c.key === null ? fitted.q : c.width,
                  textAlign: "left",
                  fontWeight: 600,
                  color: theme.ink2,
                  fontSize: 11.5,
                  background: theme.panel,
                  cursor: c.key ? "pointer" : "default",
                  userSelect: "none",
                  WebkitUserSelect: "none",
                  whiteSpace: "nowrap",
                }}
              >
                {c.key ? (
                  <SortHeadButton>
                    {c.head}
                    {c.key === sort.key ? (sort.direction === "asc" ? " ▲" : " ▼") : ""}
                  </SortHeadButton>
                ) : (
                  c.head
                )}
              </th>
            ))}
          </tr>
        </thead>
        <tbody ref={body} onFocus={focus.onFocus} onBlur={focus.onBlur}>
          {drawn}
        </tbody>
      </table>
    </div>
  );
}

/**
 * A field's element shows `text` of the node `id`: set on the element when
 * either changes (the row element is kept while the node drawn in it changes,
 * and a commit leaves the same field), instead of a new element.
 */
function useFieldText(id: string, text: string) {
  const field = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    const el = field.current;
    if (el && el.value !== text) el.value = text;
  }, [id, text]);
  return field;
}

/** The text of a leaf's value field for the node as the store holds it now (after a commit, or a value refused). */
function storedValueText(id: string): string {
  const s = useDocumentStore.getState();
  const project = s.docs[s.activeId]?.project;
  const node = project ? nodeOf(project, id) : undefined;
  const stored = node?.probMode === "rate" ? node.rate : node?.prob;
  return typeof stored === "number" ? String(stored) : "";
}

/** One row; an edit redraws only the rows whose node it changed, a sort fills the rows drawn with others. */
const EventTableRow = memo(function EventTableRow({
  row,
  taskTime,
  fieldWidth,
}: {
  row: EventRow;
  taskTime: number | undefined;
  fieldWidth: number;
}): ReactElement {
  const store = useDocumentStore.getState;
  const nameField = useFieldText(row.id, row.label);
  return (
    <tr
      data-row-id={row.id}
      title="点击定位到画布"
      onClick={() => useUiStore.getState().requestFocusNode(row.id)}
      style={{ cursor: "pointer", height: EVENT_ROW_HEIGHT }}
      className="kolve-table-row"
    >
      <td style={{ ...cellStyle, whiteSpace: "nowrap" }} onClick={stop} data-cell="id">
        <NodeIdEditor nodeId={row.id} />
        {row.shared ? (
          <span
            title={"被 " + row.refs + " 处引用（共享事件）"}
            style={{
              marginLeft: 6,
              fontSize: 10,
              padding: "0 5px",
              borderRadius: 4,
              background: theme.accentSoft,
              color: theme.accent,
              fontWeight: 600,
            }}
          >
            共享
          </span>
        ) : null}
      </td>
      <td style={cellStyle}>
        <input
          ref={nameField}
          aria-label={"名称 " + row.id}
          className="kolve-cell-input"
          defaultValue={row.label}
          onClick={stop}
          onKeyDown={(e) => {
            if (e.key === "Enter") e.currentTarget.blur();
          }}
          onBlur={(e) => {
            if (e.currentTarget.value !== row.label) store().rename(row.id, e.currentTarget.value);
          }}
          style={{ width: "100%" }}
        />
      </td>
      <td style={{ ...cellStyle, color: theme.ink2, whiteSpace: "nowrap" }}>{row.kindLabel}</td>
      <td style={{ ...cellStyle, whiteSpace: "nowrap" }} onClick={row.isLeaf ? stop : undefined} data-cell="data">
        <DataCell row={row} fieldWidth={fieldWidth} />
      </td>
      <td style={{ ...cellStyle, fontFamily: "inherit", color: theme.ink2, whiteSpace: "nowrap" }} data-cell="q">
        {row.isLeaf ? effectiveQText(row, taskTime) : ""}
      </td>
    </tr>
  );
});

function DataCell({ row, fieldWidth }: { row: EventRow; fieldWidth: number }): ReactElement {
  const store = useDocumentStore.getState;
  const stored = row.probMode === "rate" ? row.rate : row.prob;
  const text = valueFieldText(row);
  const valueField = useFieldText(row.id, text);
  if (row.kind === "house") return <span>{row.houseState ? "发生 (1)" : "不发生 (0)"}</span>;
  if (!row.isLeaf) return <span style={{ color: theme.ink3 }}>—</span>;
  return (
    <span style={{ display: "inline-flex", alignItems: "center", gap: 6 }}>
      <input
        ref={valueField}
        aria-label={"值 " + row.id}
        placeholder="未填"
        className={"kolve-cell-input" + (row.missingProb ? " missing" : "")}
        defaultValue={text}
        onKeyDown={(e) => {
          if (e.key === "Enter") e.currentTarget.blur();
        }}
        onBlur={(e) => {
          const value = parseCellValue(e.currentTarget.value);
          if (value !== (typeof stored === "number" ? stored : null)) {
            if (row.probMode === "rate") store().setRate(row.id, value);
            else store().setProb(row.id, value);
          }
          // the field shows the stored value again: the one committed, or the one kept when the text was refused
          const shown = storedValueText(row.id);
          if (e.currentTarget.value !== shown) e.currentTarget.value = shown;
        }}
        style={{ width: fieldWidth, fontFamily: "inherit" }}
      />
      <span title={MODE_TOOLTIP} style={{ width: 116, display: "inline-block" }}>
        <SegmentedControl compact value={row.probMode} options={MODE_OPTIONS} onChange={(mode) => store().setProbMode(row.id, mode)} />
      </span>
    </span>
  );
}
