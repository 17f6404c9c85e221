// A section of the results page as tab-separated text for spreadsheets: the
// exact values where a cell carries one, numbers in a form a spreadsheet
// reads, headers without their help buttons and sort arrows.
import { RAW_VALUE_ATTRIBUTE } from "../resultLabels";
import { tableRowsOf } from "./tableRows";

/** A cell whose copy is given whole (tabs included), e.g. an id and a label as two columns. */
export const TSV_ATTRIBUTE = "data-tsv";
/** Marks what a copy leaves out (help buttons, sort arrows, bars). */
export const TSV_SKIP_ATTRIBUTE = "data-tsv-skip";

const SUPERSCRIPT_DIGITS: Record<string, string> = {
  "⁰": "0",
  "¹": "1",
  "²": "2",
  "³": "3",
  "⁴": "4",
  "⁵": "5",
  "⁶": "6",
  "⁷": "7",
  "⁸": "8",
  "⁹": "9",
  "⁻": "-",
};
const SHOWN_NUMBER = /(-?\d+(?:\.\d+)?)×10([⁻]?[⁰¹²³⁴⁵⁶⁷⁸⁹]+)/g;
const SORT_ARROWS = /\s*[▲▼↑↓]\s*$/;

/** "6.88×10⁻²" as the spreadsheet's "6.88e-2"; other text unchanged. */
export function plainNumbers(text: string): string {
  return text.replace(SHOWN_NUMBER, (_, mantissa: string, exponent: string) => mantissa + "e" + [...exponent].map((c) => SUPERSCRIPT_DIGITS[c]).join(""));
}

const clean = (text: string) => plainNumbers(text.replace(/\s+/g, " ").trim()).replace(SORT_ARROWS, "");

function cellText(cell: Element): string {
  const whole = cell.getAttribute(TSV_ATTRIBUTE);
  if (whole !== null) return whole;
  const raw = cell.hasAttribute(RAW_VALUE_ATTRIBUTE) ? cell : cell.querySelector(`[${RAW_VALUE_ATTRIBUTE}]`);
  if (raw) return clean(raw.getAttribute(RAW_VALUE_ATTRIBUTE) ?? "");
  const copy = cell.cloneNode(true) as Element;
  for (const left of copy.querySelectorAll(`button, [${TSV_SKIP_ATTRIBUTE}]`)) left.remove();
  return clean(copy.textContent ?? "");
}

function tableText(table: Element): string {
  const rows = tableRowsOf(table);
  if (rows) return rows.map((cells) => cells.map(clean).join("\t")).join("\n");
  return [...table.querySelectorAll("tr")]
    .filter((row) => row.getAttribute("aria-hidden") !== "true")
    .map((row) => [...row.querySelectorAll("th, td")].map(cellText).join("\t"))
    .join("\n");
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
