// A section of the results page as tab-separated text for spreadsheets.
import { RAW_VALUE_ATTRIBUTE } from "./resultLabels";
import { tableRowsOf } from "./tableRows";

const clean = (text: string) => text.replace(/\s+/g, " ").trim();

function cellText(cell: Element): string {
  const raw = cell.hasAttribute(RAW_VALUE_ATTRIBUTE) ? cell : cell.querySelector(`[${RAW_VALUE_ATTRIBUTE}]`);
  return clean(raw ? raw.getAttribute(RAW_VALUE_ATTRIBUTE) ?? "" : cell.textContent ?? "");
}

function tableText(table: Element): string {
  const rows = tableRowsOf(table);
  if (rows) return rows.map((cells) => cells.map(clean).join("\t")).join("\n");
  return [...table.querySelectorAll("tr")].map((row) => [...row.querySelectorAll("th, td")].map(cellText).join("\t")).join("\n");
}

/**
 * Every table of the section: cells by tabs, rows by line feeds, tables by an
 * empty line (all rows of a folded or windowed table); the text without tables.
 */
export function sectionToTsv(section: Element): string {
  const tables = [...section.querySelectorAll("table")];
  if (tables.length === 0) return (section.textContent ?? "").trim();
  return tables.map(tableText).join("\n\n");
}
