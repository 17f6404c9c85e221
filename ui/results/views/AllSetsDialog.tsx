// Every cut or path set in a modal list with search, sort and copy. The list
// is windowed: only the rows in view and six above and below are drawn. Its
// orders and its search run in slices between frames, so the dialog opens at
// once and stays responsive with 100,000 sets; a finished order is kept with
// the sets, and the opening order is made ahead (setOrderCache.ts). Rows take
// two lines when a set of the list is too long for one; a set longer still
// shows whole while its row is hovered or holds the focus.
import { memo, useEffect, useMemo, useRef, useState, type ReactElement, type ReactNode } from "react";
import { Check, Copy } from "lucide-react";
import { compareIds, splitId } from "../../document/analysisClient";
import { formatProb } from "../../document/probFormat";
import { MONO_FONT, theme } from "../../drawing/theme";
import { copyText } from "../clipboard";
import { EventSetLabel } from "../resultLabels";
import { RESULT_DIALOG_RADIUS, ResultDialog, closeButtonStyle } from "./ResultDialog";
import { ONE_LINE_ROW_HEIGHT, VIEWPORT_HEIGHT, setRowsToTsv, visibleRange } from "../tables/setRows";
import { useSetRowHeight } from "../tables/useSetRowHeight";
import "./allSetsDialog.css";
import { initialSetSort, maskedIndices, searchMask, sortedSets, type SetSort, type SetSortKey } from "../tables/setOrders";
import { keepOrder, keptOrder, openingOrderTask } from "../tables/setOrderCache";
import { useCopiedFlag } from "../useCopiedFlag";
import { useSlicedJob, useSlicedTask } from "../useSlicedJob";
import { groupDigits } from "../derivations/derivationModel";

interface AllSetsDialogProps {
  title: string;
  sets: readonly (readonly string[])[];
  probabilities?: readonly number[];
  onClose: () => void;
}

const grid = (hasProbabilities: boolean) => (hasProbabilities ? "56px 1fr 44px 150px" : "56px 1fr 44px");

// the height comes from the list (allSetsDialog.css), so that a hovered or focused row can grow
const rowStyle = {
  position: "absolute",
  left: 0,
  right: 0,
  display: "grid",
  alignItems: "center",
  padding: "0 14px",
  fontSize: 12.5,
  borderBottom: `1px solid ${theme.hairline}`,
  boxSizing: "border-box",
} as const;

interface SetRowViewProps {
  n: number;
  rowHeight: number;
  set: readonly string[];
  probability: number | undefined;
  hasProbabilities: boolean;
}

/**
 * A set as EventSetLabel draws it, in half the elements (the rows are drawn
 * often): the ids' letters as text, their digits as subscripts.
 */
function SetIdsText({ set }: { set: readonly string[] }): ReactElement {
  if (set.length === 0) return <EventSetLabel ids={set} />;
  const parts: ReactNode[] = [];
  [...set].sort(compareIds).forEach((id, i) => {
    if (i > 0) parts.push(" · ");
    const [prefix, digits] = splitId(id);
    if (digits) parts.push(prefix, <sub key={i}>{digits}</sub>);
    else parts.push(id);
  });
  return <>{parts}</>;
}

const drawSet = (set: readonly string[]) => <SetIdsText set={set} />;

/** One row; a row scrolled past again keeps its drawing. */
const SetRowView = memo(function SetRowView({ n, rowHeight, set, probability, hasProbabilities }: SetRowViewProps): ReactElement {
  return (
    <div data-set-row={n} className="kolve-set-row" tabIndex={0} style={{ ...rowStyle, top: n * rowHeight, gridTemplateColumns: grid(hasProbabilities) }}>
      <span style={{ color: theme.ink3 }}>{n + 1}</span>
      <span className="kolve-set-ids" data-set-ids="">
        <SetIdsText set={set} />
      </span>
      <span style={{ textAlign: "right", fontFamily: MONO_FONT }}>{set.length}</span>
      {hasProbabilities && <span style={{ textAlign: "right", fontFamily: MONO_FONT }}>{probability === undefined ? "—" : formatProb(probability)}</span>}
    </div>
  );
});

/** A sort head: a real button, so Tab reaches it and Enter or Space sorts. */
function SortHead({ label, arrow, onSort }: { label: string; arrow: string; onSort: () => void }): ReactElement {
  return (
    <button
      type="button"
      data-sort-head={label}
      title={"按" + label + "排序"}
      onClick={onSort}
      style={{ border: "none", background: "none", padding: 0, font: "inherit", color: "inherit", cursor: "pointer", textAlign: "right" }}
    >
      {label}
      {arrow}
    </button>
  );
}

/** The sets in the dialog's order, filtered by the query; while a new order or search runs, the last finished one. */
function useShownSets(sets: AllSetsDialogProps["sets"], probabilities: AllSetsDialogProps["probabilities"], sort: SetSort, query: string) {
  const initial = useMemo(() => initialSetSort(!!probabilities), [probabilities]);
  // the opening order, begun ahead by the list; nothing of it runs while the dialog first draws
  const first = useSlicedTask(() => openingOrderTask(sets, probabilities), [sets, probabilities]);
  if (first) keepOrder(sets, probabilities, initial, first);
  // every finished order is kept with the sets, so going back to one (or opening again) is immediate
  const kept = keptOrder(sets, probabilities, sort);
  // a sort given again with the same key and direction goes on with the job under way
  const sortBy = useMemo(() => ({ key: sort.key, direction: sort.direction }), [sort.key, sort.direction]);
  const sorted = useSlicedJob(() => (kept || !first ? null : sortedSets(sets, probabilities, sortBy, first)), [sets, probabilities, first, kept, sortBy]);
  if (sorted) keepOrder(sets, probabilities, sort, sorted);
  const order = kept ?? sorted;
  const mask = useSlicedJob(() => searchMask(sets, query), [sets, query]);
  const shown = useSlicedJob(() => (order && mask !== undefined ? maskedIndices(order, mask) : null), [order, mask]);
  const last = useRef<{ indices: Uint32Array; query: string } | null>(null);
  if (shown) last.current = { indices: shown, query: query.trim() };
  return { shown: last.current, pending: !shown };
}

/**
 * False while the dialog draws its first frame, which repaints the whole window under its backdrop;
 * the rows come two frames later, so that one frame never has to draw both.
 */
function useFramed(): boolean {
  const [framed, setFramed] = useState(false);
  useEffect(() => {
    let id = requestAnimationFrame(() => {
      id = requestAnimationFrame(() => setFramed(true));
    });
    return () => cancelAnimationFrame(id);
  }, []);
  return framed;
}

export function AllSetsDialog({ title, sets, probabilities, onClose }: AllSetsDialogProps): ReactElement {
  const hasProbabilities = !!probabilities;
  const [query, setQuery] = useState("");
  const [sort, setSort] = useState(() => initialSetSort(hasProbabilities));
  const [scrollTop, setScrollTop] = useState(0);
  const viewport = useRef<HTMLDivElement>(null);
  const [copied, markCopied] = useCopiedFlag();
  const { shown, pending } = useShownSets(sets, probabilities, sort, query);
  const framed = useFramed();
  const count = shown?.indices.length ?? 0;
  const setHead = useRef<HTMLSpanElement>(null);
  const fit = useSetRowHeight(sets, setHead, drawSet, framed);
  const rowHeight = fit.rowHeight;
  const { start, end } = visibleRange(scrollTop, count, rowHeight);

  const sortBy = (key: SetSortKey) =>
    setSort((s) => (s.key === key ? { key, direction: s.direction === "asc" ? "desc" : "asc" } : { key, direction: key === "prob" ? "desc" : "asc" }));
  const arrow = (key: SetSortKey) => (sort.key === key ? (sort.direction === "asc" ? " ↑" : " ↓") : "");
  const columns = grid(hasProbabilities);
  const rowsOf = (indices: Uint32Array) => Array.from(indices, (i) => ({ set: sets[i], probability: probabilities?.[i] }));

  const rows: ReactElement[] = [];
  if (shown && framed) {
    for (let n = start; n < end; n++) {
      const i = shown.indices[n];
      rows.push(<SetRowView key={n} n={n} rowHeight={rowHeight} set={sets[i]} probability={probabilities?.[i]} hasProbabilities={hasProbabilities} />);
    }
  }

  return (
    <ResultDialog
      label={title}
      overlay="rgba(22,32,46,.32)"
      panel={{ width: 660, maxWidth: "92vw", maxHeight: "86vh", borderRadius: RESULT_DIALOG_RADIUS }}
      onClose={onClose}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "12px 14px", borderBottom: `1px solid ${theme.hairline}` }}>
        <span style={{ fontWeight: 700, fontSize: 14, color: theme.ink }}>{title}</span>
        <span style={{ flex: 1 }} />
        <input
          aria-label="搜索"
          placeholder="含事件… 如 X1"
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            if (viewport.current) viewport.current.scrollTop = 0;
            setScrollTop(0);
          }}
          style={{ height: 28, width: 180, padding: "0 8px", border: `1px solid ${theme.line}`, borderRadius: 6, fontSize: 12.5 }}
        />
        <button
          type="button"
          title="复制全表（TSV，可粘 Excel）"
          disabled={!shown}
          onClick={() => {
            if (!shown) return;
            void copyText(setRowsToTsv(rowsOf(shown.indices), hasProbabilities));
            markCopied();
          }}
          style={{
            height: 28,
            padding: "0 10px",
            borderRadius: 6,
            border: `1px solid ${theme.line}`,
            background: "#fff",
            color: theme.ink2,
            fontSize: 12,
            cursor: "pointer",
            display: "inline-flex",
            alignItems: "center",
            gap: 4,
          }}
        >
          {copied ? <Check size={13} /> : <Copy size={13} />}
          复制全表
        </button>
        <button type="button" aria-label="关闭" title="关闭" onClick={onClose} style={closeButtonStyle}>
          ✕
        </button>
      </div>
      <div
        style={{
          display: "grid",
          gridTemplateColumns: columns,
          fontSize: 11.5,
          fontWeight: 600,
          color: theme.ink2,
          padding: "6px 14px",
          borderBottom: `1px solid ${theme.line}`,
        }}
      >
        <span>#</span>
        <span ref={setHead} style={{ position: "relative", minWidth: 0 }}>
          {title}
          {fit.probe}
        </span>
        <SortHead label="阶" arrow={arrow("order")} onSort={() => sortBy("order")} />
        {hasProbabilities && <SortHead label="概率" arrow={arrow("prob")} onSort={() => sortBy("prob")} />}
      </div>
      <div
        ref={viewport}
        data-testid="all-sets-viewport"
        // its own layer: a scroll step paints the rows it brings into view, not the whole dialog
        style={{ height: VIEWPORT_HEIGHT, maxHeight: "calc(86vh - 130px)", overflowY: "auto", position: "relative", willChange: "transform" }}
        onScroll={(e) => {
          // the window moves a whole row at a time (drawing the rows within the scroll event, with
          // flushSync, made the program repaint the whole layer on every step: three times the work)
          const row = Math.floor(e.currentTarget.scrollTop / rowHeight) * rowHeight;
          setScrollTop(row);
        }}
      >
        {shown && shown.query && count === 0 ? (
          <div style={{ padding: "14px", fontSize: 12.5, color: theme.ink3 }} data-testid="all-sets-no-hit">
            没有含「{shown.query}」的{title.replace(/^最小/, "")}。
          </div>
        ) : shown ? (
          <div
            data-set-lines={rowHeight === ONE_LINE_ROW_HEIGHT ? 1 : 2}
            className="kolve-set-rows"
            style={{ height: count * rowHeight, position: "relative", ["--set-row-height" as string]: rowHeight + "px" }}
          >
            {rows}
          </div>
        ) : (
          <div style={{ padding: "14px", fontSize: 12.5, color: theme.ink3 }}>正在整理…</div>
        )}
      </div>
      <div style={{ padding: "8px 14px", fontSize: 12, color: theme.ink2, borderTop: `1px solid ${theme.hairline}` }} data-testid="all-sets-footer">
        共 {groupDigits(sets.length)} 个
        {shown?.query && (
          <span>
            {" "}
            搜索「{shown.query}」→ 命中 {groupDigits(count)}
          </span>
        )}
        {pending && shown && <span style={{ color: theme.ink3 }}> · 正在整理…</span>}
      </div>
    </ResultDialog>
  );
}
