// Every cut or path set in a modal list with search, sort and copy. The list
// is windowed: only the rows in view and six above and below are drawn.
import { useMemo, useRef, useState, type ReactElement } from "react";
import { Check, Copy } from "lucide-react";
import { formatProb } from "../document/probFormat";
import { MONO_FONT, theme } from "../drawing/theme";
import { copyText } from "./clipboard";
import { EventSetLabel } from "./resultLabels";
import { ResultDialog, closeButtonStyle } from "./ResultDialog";
import {
  ROW_HEIGHT,
  VIEWPORT_HEIGHT,
  filterSetRows,
  searchKeys,
  setRows,
  setRowsToTsv,
  sortSetRows,
  visibleRange,
  type SetRow,
  type SetSortDirection,
  type SetSortKey,
} from "./setRows";
import { useCopiedFlag } from "./useCopiedFlag";

export interface AllSetsDialogProps {
  title: string;
  sets: readonly (readonly string[])[];
  probabilities?: readonly number[];
  onClose: () => void;
}

const grid = (hasProbabilities: boolean) => (hasProbabilities ? "56px 1fr 44px 150px" : "56px 1fr 44px");

export function AllSetsDialog({ title, sets, probabilities, onClose }: AllSetsDialogProps): ReactElement {
  const hasProbabilities = !!probabilities;
  const initialSort = useMemo<{ key: SetSortKey; direction: SetSortDirection }>(
    () => (hasProbabilities ? { key: "prob", direction: "desc" } : { key: "order", direction: "asc" }),
    [hasProbabilities],
  );
  const [query, setQuery] = useState("");
  const [sort, setSort] = useState(initialSort);
  const [scrollTop, setScrollTop] = useState(0);
  const viewport = useRef<HTMLDivElement>(null);
  const [copied, markCopied] = useCopiedFlag();

  // the rows come in the initial order; each other order is sorted once and kept
  const rows = useMemo(() => setRows(sets, probabilities), [sets, probabilities]);
  // the search keys are made on the first search, not when the dialog opens
  const keys = useRef<{ rows: readonly SetRow[]; keys: string[] } | null>(null);
  const shown = useMemo(() => {
    if (query.trim() && keys.current?.rows !== rows) keys.current = { rows, keys: searchKeys(rows) };
    const found = query.trim() ? filterSetRows(rows, query, keys.current!.keys) : rows;
    return sort === initialSort ? found : sortSetRows(found, sort.key, sort.direction);
  }, [rows, query, sort, initialSort]);
  const { start, end } = visibleRange(scrollTop, shown.length);

  const sortBy = (key: SetSortKey) =>
    setSort((s) => (s.key === key ? { key, direction: s.direction === "asc" ? "desc" : "asc" } : { key, direction: key === "prob" ? "desc" : "asc" }));
  const arrow = (key: SetSortKey) => (sort.key === key ? (sort.direction === "asc" ? " ↑" : " ↓") : "");
  const columns = grid(hasProbabilities);
  const trimmed = query.trim();

  return (
    <ResultDialog label={title} overlay="rgba(22,32,46,.32)" panel={{ width: 660, maxWidth: "92vw", maxHeight: "86vh", borderRadius: 12 }} onClose={onClose}>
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
          onClick={() => {
            void copyText(setRowsToTsv(shown, hasProbabilities));
            markCopied();
          }}
          style={{ height: 28, padding: "0 10px", borderRadius: 6, border: `1px solid ${theme.line}`, background: "#fff", color: theme.ink2, fontSize: 12, cursor: "pointer", display: "inline-flex", alignItems: "center", gap: 4 }}
        >
          {copied ? <Check size={13} /> : <Copy size={13} />}
          复制全表
        </button>
        <button type="button" aria-label="关闭" title="关闭" onClick={onClose} style={closeButtonStyle}>
          ✕
        </button>
      </div>
      <div style={{ display: "grid", gridTemplateColumns: columns, fontSize: 11.5, fontWeight: 600, color: theme.ink2, padding: "6px 14px", borderBottom: `1px solid ${theme.line}` }}>
        <span>#</span>
        <span>{title}</span>
        <span role="button" style={{ cursor: "pointer", textAlign: "right" }} onClick={() => sortBy("order")}>
          阶{arrow("order")}
        </span>
        {hasProbabilities && (
          <span role="button" style={{ cursor: "pointer", textAlign: "right" }} onClick={() => sortBy("prob")}>
            概率{arrow("prob")}
          </span>
        )}
      </div>
      <div
        ref={viewport}
        data-testid="all-sets-viewport"
        style={{ height: VIEWPORT_HEIGHT, maxHeight: "calc(86vh - 130px)", overflowY: "auto", position: "relative" }}
        onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
      >
        <div style={{ height: shown.length * ROW_HEIGHT, position: "relative" }}>
          {shown.slice(start, end).map((r, i) => {
            const n = start + i;
            return (
              <div
                key={n}
                data-set-row={n}
                style={{
                  position: "absolute",
                  top: n * ROW_HEIGHT,
                  left: 0,
                  right: 0,
                  height: ROW_HEIGHT,
                  display: "grid",
                  gridTemplateColumns: columns,
                  alignItems: "center",
                  padding: "0 14px",
                  fontSize: 12.5,
                  borderBottom: `1px solid ${theme.hairline}`,
                  boxSizing: "border-box",
                }}
              >
                <span style={{ color: theme.ink3 }}>{n + 1}</span>
                <span style={{ overflow: "hidden", whiteSpace: "nowrap", textOverflow: "ellipsis" }}>
                  <EventSetLabel ids={r.set} />
                </span>
                <span style={{ textAlign: "right", fontFamily: MONO_FONT }}>{r.set.length}</span>
                {hasProbabilities && (
                  <span style={{ textAlign: "right", fontFamily: MONO_FONT }}>{r.probability === undefined ? "—" : formatProb(r.probability)}</span>
                )}
              </div>
            );
          })}
        </div>
      </div>
      <div style={{ padding: "8px 14px", fontSize: 12, color: theme.ink2, borderTop: `1px solid ${theme.hairline}` }} data-testid="all-sets-footer">
        共 {sets.length.toLocaleString()} 个
        {trimmed && (
          <span>
            {" "}
            搜索「{trimmed}」→ 命中 {shown.length.toLocaleString()}
          </span>
        )}
      </div>
    </ResultDialog>
  );
}
