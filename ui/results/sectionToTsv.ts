// A section of the results page as tab-separated text for spreadsheets.
import { RAW_VALUE_ATTRIBUTE } from "./resultLabels";

function cellText(cell: Element): string {
  const raw = cell.hasAttribute(RAW_VALUE_ATTRIBUTE) ? cell : cell.querySelector(`[${RAW_VALUE_ATTRIBUTE}]`);
  const text = raw ? raw.getAttribute(RAW_VALUE_ATTRIBUTE) ?? "" : cell.textContent ?? "";
  return text.replace(/\s+/g, " ").trim();
}

/** Every table of the section: cells by tabs, rows by line feeds, tables by an empty line; the text without tables. */
export function sectionToTsv(section: Element): string {
  const tables = [...section.querySelectorAll("table")];
  if (tables.length === 0) return (section.textContent ?? "").trim();
  return tables
    .map((table) =>
      [...table.querySelectorAll("tr")]
        .map((row) => [...row.querySelectorAll("th, td")].map(cellText).join("\t"))
        .join("\n"),
    )
    .join("\n\n");
}
