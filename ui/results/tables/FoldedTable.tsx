// A result table folded to its first ten rows, with a button to show all.
// Shown in full, a long table draws only the rows in view (and a few around
// them) inside a body as tall as all rows, so thousands of states or
// transitions open and scroll without a long frame; a copy of the section
// still takes every row.
import { memo, useEffect, useRef, useState, type ReactElement } from "react";
import { ChevronDown, ChevronUp } from "lucide-react";
import { theme } from "../../drawing/theme";
import { linkButton, tableStyle } from "./tableStyles";
import { registerTableRows } from "./tableRows";
import { usePageRowWindow } from "./usePageRowWindow";

const FOLDED_ROWS = 10;
/** Past this many rows the full table is windowed. */
const WINDOWED_FROM = 60;
/** The height of a row of a windowed table: one line of 12.5 px text with subscripts, the cells' padding and rule. */
export const WINDOWED_ROW_HEIGHT = 32;

function FoldButton({ expanded, count, onToggle }: { expanded: boolean; count: number; onToggle: () => void }): ReactElement {
  return (
    <button type="button" style={{ ...linkButton, display: "inline-flex", alignItems: "center", gap: 3 }} onClick={onToggle}>
      {expanded ? "收起" : "展开全部 " + count}
      {expanded ? <ChevronUp size={13} /> : <ChevronDown size={13} />}
    </button>
  );
}

interface RowProps {
  item: unknown;
  index: number;
  draw: (item: never, i: number) => ReactElement;
}

/** One row; while the window moves, the rows already drawn are kept as they are. */
const Row = memo(function Row({ item, index, draw }: RowProps): ReactElement {
  return (draw as (item: unknown, i: number) => ReactElement)(item, index);
});

interface FoldedTableProps<T> {
  caption: string;
  rows: readonly T[];
  head: ReactElement;
  /** The head's cell texts, for the copy. */
  headTexts: readonly string[];
  row: (item: T, i: number) => ReactElement;
  /** A row's cell texts, for the copy. */
  texts: (item: T) => readonly string[];
}

export function FoldedTable<T>({ caption, rows, head, headTexts, row, texts }: FoldedTableProps<T>): ReactElement {
  const [expanded, setExpanded] = useState(false);
  const table = useRef<HTMLTableElement>(null);
  const body = useRef<HTMLTableSectionElement>(null);
  const windowed = expanded && rows.length > WINDOWED_FROM;
  const { start, end } = usePageRowWindow(body, rows.length, WINDOWED_ROW_HEIGHT, windowed);
  useEffect(() => {
    const el = table.current;
    if (!el) return;
    return registerTableRows(el, () => [headTexts, ...rows.map(texts)]);
  }, [rows, headTexts, texts]);

  const columns = headTexts.length;
  const rowAt = (i: number) => <Row key={i} item={rows[i]} index={i} draw={row as RowProps["draw"]} />;
  let drawn: ReactElement[];
  if (!expanded) drawn = rows.slice(0, FOLDED_ROWS).map((_, i) => rowAt(i));
  else if (!windowed) drawn = rows.map((_, i) => rowAt(i));
  else {
    drawn = [];
    if (start > 0)
      drawn.push(
        <tr key="above" aria-hidden="true" style={{ height: start * WINDOWED_ROW_HEIGHT }}>
          <td colSpan={columns} style={{ padding: 0 }} />
        </tr>,
      );
    for (let i = start; i < end; i++) drawn.push(rowAt(i));
    if (end < rows.length)
      drawn.push(
        <tr key="below" aria-hidden="true" style={{ height: (rows.length - end) * WINDOWED_ROW_HEIGHT }}>
          <td colSpan={columns} style={{ padding: 0 }} />
        </tr>,
      );
  }
  return (
    <div style={{ marginTop: 12 }}>
      <div style={{ fontWeight: 600, fontSize: 12.5, color: theme.ink, marginBottom: 4 }}>{caption}</div>
      <table ref={table} style={windowed ? { ...tableStyle, tableLayout: "fixed" } : tableStyle} data-windowed={windowed ? "" : undefined}>
        <thead>{head}</thead>
        <tbody ref={body}>{drawn}</tbody>
      </table>
      {rows.length > FOLDED_ROWS && <FoldButton expanded={expanded} count={rows.length} onToggle={() => setExpanded((v) => !v)} />}
    </div>
  );
}
