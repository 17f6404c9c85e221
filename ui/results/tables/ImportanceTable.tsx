// The merged importance measures with sortable columns.
import { useState, type ReactElement } from "react";
import type { TreeAnalysis } from "../../document/engineTypes";
import { theme } from "../../drawing/theme";
import { TermHelp } from "../derivations/formulas";
import { importanceRows, sortImportanceRows, type ImportanceSortKey, type SortDirection } from "../resultHelpers";
import { NodeIdLabel } from "../resultLabels";
import { bodyCell, numberCell, sortableHead, tableStyle } from "./tableStyles";
import { useStagedRows } from "./useStagedRows";
import { TSV_SKIP_ATTRIBUTE } from "./sectionToTsv";

const COLUMNS: { key: ImportanceSortKey; label: string; term?: string }[] = [
  { key: "event", label: "事件" },
  { key: "structural", label: "结构重要度", term: "structural" },
  { key: "birnbaum", label: "Birnbaum", term: "birnbaum" },
  { key: "fussellVesely", label: "Fussell-Vesely", term: "fussellVesely" },
  { key: "raw", label: "RAW", term: "raw" },
  { key: "rrw", label: "RRW", term: "rrw" },
];

/** Three significant digits in the number's own precision form (1.5 gives 1.50). */
function formatMeasure(value: number | undefined): string {
  return value === undefined ? "—" : value.toPrecision(3);
}

export function ImportanceTable({ result }: { result: TreeAnalysis }): ReactElement {
  const [sort, setSort] = useState<{ key: ImportanceSortKey; direction: SortDirection }>({ key: "structural", direction: "desc" });
  const rows = sortImportanceRows(importanceRows(result), sort.key, sort.direction);
  const shown = useStagedRows(rows.length, result);
  const sortBy = (key: ImportanceSortKey) =>
    setSort((s) => (s.key === key ? { key, direction: s.direction === "asc" ? "desc" : "asc" } : { key, direction: key === "event" ? "asc" : "desc" }));
  if (rows.length === 0) {
    // no table of nothing: without cut sets no event bears on the top
    return (
      <div style={{ fontSize: 12.5, color: theme.ink3 }} data-testid="importance-empty">
        无可列的重要度：没有最小割集，任何基本事件都不影响顶事件。
      </div>
    );
  }
  return (
    <table style={tableStyle} data-testid="importance-table">
      <thead>
        <tr>
          {COLUMNS.map((c) => (
            <th
              key={c.key}
              tabIndex={0}
              aria-sort={sort.key === c.key ? (sort.direction === "asc" ? "ascending" : "descending") : "none"}
              style={{ ...sortableHead, textAlign: c.key === "event" ? "left" : "right" }}
              onClick={() => sortBy(c.key)}
              onKeyDown={(e) => {
                // the head holds the term's help button, so it cannot be a button itself
                if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
                e.preventDefault();
                sortBy(c.key);
              }}
            >
              <span style={{ display: "inline-flex", alignItems: "center", gap: 2 }}>
                {c.label}
                {c.term && <TermHelp term={c.term} />}
                {sort.key === c.key && (
                  <span style={{ color: theme.accent, fontSize: 9 }} {...{ [TSV_SKIP_ATTRIBUTE]: "" }}>
                    {sort.direction === "asc" ? "▲" : "▼"}
                  </span>
                )}
              </span>
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.slice(0, shown).map((r) => (
          <tr key={r.event}>
            <td style={bodyCell}>
              <NodeIdLabel id={r.event} />
            </td>
            <td style={numberCell}>{formatMeasure(r.structural)}</td>
            <td style={numberCell}>{formatMeasure(r.birnbaum)}</td>
            <td style={numberCell}>{formatMeasure(r.fussellVesely)}</td>
            <td style={numberCell}>{formatMeasure(r.raw)}</td>
            <td style={numberCell}>{formatMeasure(r.rrw)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
