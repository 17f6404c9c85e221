// One worksheet's XML, written directly: a header row, then rows of text and
// number cells; column widths from the content (capped) and, optionally, one
// column whose body cells wrap. Texts are inline strings, numbers numeric
// cells; an absent or non-finite value leaves its cell out.
import { displayWidth } from "./workbookLayout";
import { xmlSafe } from "./xmlText";
import type { WorkbookCell } from "./workbookSets";

export interface SheetSource {
  name: string;
  headers: readonly string[];
  rowCount: number;
  /** The cells of body row r (0-based), in header order. */
  row: (r: number) => readonly SheetCell[];
  /** The widest each column gets (in characters). */
  cap: (header: string) => number;
  /** The column (0-based) whose body cells wrap within its width. */
  wrapColumn?: number;
}

/** The index of the wrapping cell format in the workbook's styles. */
export const WRAP_STYLE_INDEX = 1;
/** Excel refuses longer texts in a cell. */
export const MAX_CELL_TEXT = 32767;

const XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const SHEET_OPEN =
  '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">';

const ESCAPES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", "\r": "_x000D_" };

/** Text as XML character data; a carriage return as Excel's escape (XML readers would make it a line feed). */
export function xmlText(text: string): string {
  return /[&<>\r]/.test(text) ? text.replace(/[&<>\r]/g, (c) => ESCAPES[c]) : text;
}

/** The width attribute Excel stores for a column of `chars` characters (default font, 5 px padding). */
export function columnWidthValue(chars: number): number {
  return Math.round(((chars * 6 + 5) / 6) * 256) / 256;
}

const LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
function columnName(c: number): string {
  let name = "";
  for (let n = c + 1; n > 0; n = Math.floor((n - 1) / 26)) name = LETTERS[(n - 1) % 26] + name;
  return name;
}

/** A text already escaped for the sheet (the set texts are joined from escaped ids). */
export class SheetText {
  constructor(
    readonly xml: string,
    readonly width: number,
    /** Leading or trailing white space, a tab or a line break: the reader is told to keep it. */
    readonly keepSpace: boolean,
    readonly length: number,
  ) {}
}

/** The text as a sheet text: XML-safe, escaped, measured. */
export function sheetText(text: string): SheetText {
  const safe = xmlSafe(text);
  return new SheetText(xmlText(safe), displayWidth(safe), /^\s|\s$|[\n\t]/.test(safe), safe.length);
}

export type SheetCell = WorkbookCell | SheetText;

function textCell(text: SheetText, attrs: string): string {
  if (text.length > MAX_CELL_TEXT) throw new Error(`Text length must not exceed ${MAX_CELL_TEXT} characters`);
  return `<c${attrs} t="inlineStr"><is>${text.keepSpace ? '<t xml:space="preserve">' : "<t>"}${text.xml}</t></is></c>`;
}

/**
 * The sheet's XML; a sheet without rows is empty (not even a header row).
 * Rows follow one another without gaps, so rows and cells carry no reference
 * except a cell after an empty one.
 */
export function sheetXml(sheet: SheetSource): string {
  if (sheet.rowCount === 0)
    return `${XML_HEAD}${SHEET_OPEN}<dimension ref="A1"/><sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetData/></worksheet>`;
  const columns = sheet.headers.map((_, c) => columnName(c));
  const longest = sheet.headers.map((h) => displayWidth(h));
  let header = "<row>";
  for (const h of sheet.headers) header += textCell(sheetText(h), "");
  header += "</row>";
  const parts: string[] = [header];
  const wrapStyle = ` s="${WRAP_STYLE_INDEX}"`;
  for (let r = 0; r < sheet.rowCount; r++) {
    let row = "<row>";
    const cells = sheet.row(r);
    let skipped = false;
    for (let c = 0; c < columns.length; c++) {
      const v = cells[c];
      const ref = skipped ? ` r="${columns[c]}${r + 2}"` : "";
      if (typeof v === "number" && Number.isFinite(v)) {
        const text = String(v);
        if (text.length > longest[c]) longest[c] = text.length;
        row += `<c${ref}><v>${text}</v></c>`;
      } else if (typeof v === "string" || v instanceof SheetText) {
        const text = typeof v === "string" ? sheetText(v) : v;
        if (text.width > longest[c]) longest[c] = text.width;
        row += textCell(text, c === sheet.wrapColumn ? ref + wrapStyle : ref);
      } else {
        skipped = true;
        continue;
      }
      skipped = false;
    }
    parts.push(row + "</row>");
  }
  const widths = sheet.headers.map((h, c) => Math.min(sheet.cap(h), Math.max(6, longest[c] + 2)));
  const cols = widths.map((w, c) => `<col min="${c + 1}" max="${c + 1}" width="${columnWidthValue(w)}" customWidth="1"/>`).join("");
  const last = columns[columns.length - 1] + (sheet.rowCount + 1);
  return (
    `${XML_HEAD}${SHEET_OPEN}<dimension ref="A1:${last}"/><sheetViews><sheetView workbookViewId="0"/></sheetViews>` +
    `<cols>${cols}</cols><sheetData>${parts.join("")}</sheetData></worksheet>`
  );
}
