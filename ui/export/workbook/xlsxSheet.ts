// Why the sheets are written by hand and not by a spreadsheet library: the
// workbook holds up to 100,000 sets of plain texts and numbers, and SheetJS's
// XLSX.write took 3.2–3.4 s for the cut-set sheet alone, while these few
// element kinds written straight into bytes and deflated as they come take
// 0.35–0.8 s for the whole 100,000-set workbook (bench/HISTORY.md, exports).
//
// One worksheet's XML, written straight into bytes: a header row, then rows
// of text and number cells; column widths from the content (capped) and,
// optionally, one column whose body cells wrap. Texts are inline strings,
// numbers numeric cells; an absent or non-finite value leaves its cell out.
// Rows follow one another without gaps, so rows and cells carry no reference
// except a cell after an empty one.
import { displayWidth } from "./workbookLayout";
import { xmlSafe } from "../xmlText";
import { utf8, XmlBytes } from "./xmlBytes";
import type { WorkbookCell } from "./workbookSets";

/** A text escaped for the sheet once (the ids the set texts are joined from). */
class SheetText {
  constructor(
    readonly bytes: Uint8Array,
    readonly width: number,
    /** Leading or trailing white space, a tab or a line break: the reader is told to keep it. */
    readonly keepSpace: boolean,
    readonly length: number,
  ) {}
}

/** The texts `pieces[order[start]] … pieces[order[end - 1]]` joined by "、" (a set's events). */
export class JoinedText {
  constructor(
    readonly pieces: readonly SheetText[],
    readonly order: Int32Array,
    readonly start: number,
    readonly end: number,
  ) {}
}

export type SheetCell = WorkbookCell | SheetText | JoinedText;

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
const WRAP_STYLE_INDEX = 1;
/** Excel refuses longer texts in a cell. */
const MAX_CELL_TEXT = 32767;

export const XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const SHEET_OPEN =
  '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">';
const VIEWS = '<sheetViews><sheetView workbookViewId="0"/></sheetViews>';
// Printed on A4 fitted to the page's width (as many pages down as it takes),
// the header row repeated on every page (the workbook's print titles).
const FIT_TO_PAGE = '<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>';
const PRINT_SETUP =
  '<pageMargins left="0.5" right="0.5" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>' +
  '<pageSetup paperSize="9" orientation="portrait" fitToWidth="1" fitToHeight="0"/>';

const ESCAPES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", "\r": "_x000D_" };

/** Text as XML character data; a carriage return as Excel's escape (XML readers would make it a line feed). */
export function xmlText(text: string): string {
  return /[&<>\r]/.test(text) ? text.replace(/[&<>\r]/g, (c) => ESCAPES[c]) : text;
}

/** The text as a sheet text: XML-safe, escaped, measured. */
export function sheetText(text: string): SheetText {
  const safe = xmlSafe(text);
  return new SheetText(utf8(xmlText(safe)), displayWidth(safe), /^\s|\s$|[\n\t]/.test(safe), safe.length);
}

/** The width attribute Excel stores for a column of `chars` characters (default font, 5 px padding). */
function columnWidthValue(chars: number): number {
  return Math.round(((chars * 6 + 5) / 6) * 256) / 256;
}

const LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
function columnName(c: number): string {
  let name = "";
  for (let n = c + 1; n > 0; n = Math.floor((n - 1) / 26)) name = LETTERS[(n - 1) % 26] + name;
  return name;
}

const SEPARATOR = utf8("、");
const SEPARATOR_WIDTH = 2;

function tooLong(length: number): void {
  if (length > MAX_CELL_TEXT) throw new Error(`Text length must not exceed ${MAX_CELL_TEXT} characters`);
}

// The markup of the cells, encoded once (the rows are written piece by piece).
const CELL = utf8("<c");
const TEXT_OPEN = utf8(' t="inlineStr"><is><t>');
const TEXT_OPEN_KEEP = utf8(' t="inlineStr"><is><t xml:space="preserve">');
const TEXT_CLOSE = utf8("</t></is></c>");
const NUMBER_OPEN = utf8("><v>");
const NUMBER_CLOSE = utf8("</v></c>");
const ROW_OPEN = utf8("<row>");
const ROW_CLOSE = utf8("</row>");

function openText(out: XmlBytes, attrs: string, keepSpace: boolean): void {
  out.bytes(CELL);
  if (attrs !== "") out.ascii(attrs);
  out.bytes(keepSpace ? TEXT_OPEN_KEEP : TEXT_OPEN);
}

/** Writes one text cell; returns its display width. */
function writeText(out: XmlBytes, v: string | SheetText | JoinedText, attrs: string): number {
  if (v instanceof JoinedText) {
    let width = 0;
    let length = 0;
    let keepSpace = false;
    for (let a = v.start; a < v.end; a++) {
      const piece = v.pieces[v.order[a]];
      width += piece.width;
      length += piece.length;
      keepSpace ||= piece.keepSpace;
    }
    const joints = Math.max(0, v.end - v.start - 1);
    tooLong(length + joints);
    openText(out, attrs, keepSpace);
    for (let a = v.start; a < v.end; a++) {
      if (a > v.start) out.bytes(SEPARATOR);
      out.bytes(v.pieces[v.order[a]].bytes);
    }
    out.bytes(TEXT_CLOSE);
    return width + SEPARATOR_WIDTH * joints;
  }
  const text = typeof v === "string" ? sheetText(v) : v;
  tooLong(text.length);
  openText(out, attrs, text.keepSpace);
  out.bytes(text.bytes);
  out.bytes(TEXT_CLOSE);
  return text.width;
}

/** Writes the sheet's XML; a sheet without rows is empty (not even a header row). */
export function writeSheet(sheet: SheetSource, out: XmlBytes): void {
  out.ascii(XML_HEAD);
  out.ascii(SHEET_OPEN);
  out.ascii(FIT_TO_PAGE);
  if (sheet.rowCount === 0) {
    out.ascii(`<dimension ref="A1"/>${VIEWS}<sheetData/>${PRINT_SETUP}</worksheet>`);
    return;
  }
  const columns = sheet.headers.map((_, c) => columnName(c));
  // The widths come from the content, but the columns stand before the rows:
  // the rows are written first, to a side stream, and joined after.
  const body: Uint8Array[] = [];
  const rowsOut = new XmlBytes((chunk) => body.push(chunk));
  const longest = sheet.headers.map((h) => displayWidth(h));
  rowsOut.ascii("<sheetData><row>");
  for (const h of sheet.headers) writeText(rowsOut, h, "");
  rowsOut.bytes(ROW_CLOSE);
  const wrapStyle = ` s="${WRAP_STYLE_INDEX}"`;
  for (let r = 0; r < sheet.rowCount; r++) {
    rowsOut.bytes(ROW_OPEN);
    const cells = sheet.row(r);
    let skipped = false;
    for (let c = 0; c < columns.length; c++) {
      // A value the engine's JSON left null counts as absent.
      const v = cells[c];
      const ref = skipped ? ` r="${columns[c]}${r + 2}"` : "";
      if (typeof v === "number") {
        if (!Number.isFinite(v)) {
          skipped = true;
          continue;
        }
        const text = String(v);
        if (text.length > longest[c]) longest[c] = text.length;
        rowsOut.bytes(CELL);
        if (ref !== "") rowsOut.ascii(ref);
        rowsOut.bytes(NUMBER_OPEN);
        rowsOut.ascii(text);
        rowsOut.bytes(NUMBER_CLOSE);
      } else if (v === undefined || v === null) {
        skipped = true;
        continue;
      } else {
        const width = writeText(rowsOut, v, c === sheet.wrapColumn ? ref + wrapStyle : ref);
        if (width > longest[c]) longest[c] = width;
      }
      skipped = false;
    }
    rowsOut.bytes(ROW_CLOSE);
  }
  rowsOut.ascii(`</sheetData>${PRINT_SETUP}</worksheet>`);
  rowsOut.flush();
  const widths = sheet.headers.map((h, c) => Math.min(sheet.cap(h), Math.max(6, longest[c] + 2)));
  out.ascii(`<dimension ref="A1:${columns[columns.length - 1]}${sheet.rowCount + 1}"/>${VIEWS}<cols>`);
  widths.forEach((w, c) => out.ascii(`<col min="${c + 1}" max="${c + 1}" width="${columnWidthValue(w)}" customWidth="1"/>`));
  out.ascii("</cols>");
  for (const chunk of body) out.pass(chunk);
}
