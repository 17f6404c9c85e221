// The workbook's layout: column widths from the content (capped) and the set
// column of the cut and path set sheets wrapped, so long sets print whole.
import * as XLSX from "xlsx";

/** Display width in character cells: CJK and full-width characters take two. */
export function displayWidth(text: string): number {
  let units = 0;
  for (const ch of text) units += /[\u1100-\uffff]/.test(ch) ? 2 : 1;
  return units;
}

/** Widths (in characters) of each column: the longest of its header and cells, plus a margin, within [6, cap]. */
export function columnWidths(
  headers: readonly string[],
  rows: readonly Record<string, string | number | undefined>[],
  cap: (header: string) => number,
): number[] {
  return headers.map((h) => {
    let longest = displayWidth(h);
    for (const row of rows) {
      const v = row[h];
      if (v !== undefined) longest = Math.max(longest, displayWidth(String(v)));
    }
    return Math.min(cap(h), Math.max(6, longest + 2));
  });
}

const WRAP_STYLE = '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment wrapText="1" vertical="top"/></xf>';

const decoder = new TextDecoder();
const encoder = new TextEncoder();

/**
 * Adds a wrapping cell style to the written workbook and gives it to the body
 * cells of `column` on the given sheets (1-based, as the file names them).
 * SheetJS's community build writes widths but no cell alignment, hence this
 * small edit of the package's XML.
 */
export function wrapColumn(bytes: Uint8Array, sheets: readonly number[], column: string): Uint8Array {
  const zip = XLSX.CFB.read(bytes, { type: "array" });
  const edit = (name: string, change: (xml: string) => string): boolean => {
    const entry = XLSX.CFB.find(zip, name);
    if (!entry?.content) return false;
    const before = decoder.decode(entry.content as Uint8Array);
    const after = change(before);
    if (after === before) return false;
    entry.content = encoder.encode(after) as unknown as typeof entry.content;
    entry.size = (entry.content as Uint8Array).length;
    return true;
  };
  let index = -1;
  const styled = edit("/xl/styles.xml", (xml) =>
    xml.replace(/<cellXfs count="(\d+)">([\s\S]*?)<\/cellXfs>/, (_, count: string, body: string) => {
      index = Number(count);
      return `<cellXfs count="${index + 1}">${body}${WRAP_STYLE}</cellXfs>`;
    }),
  );
  if (!styled || index < 0) return bytes;
  const cell = new RegExp(`<c r="${column}(\\d+)"(?![^>]* s=)`, "g");
  for (const n of sheets) {
    edit(`/xl/worksheets/sheet${n}.xml`, (xml) => xml.replace(cell, (m, row: string) => (row === "1" ? m : `${m} s="${index}"`)));
  }
  return new Uint8Array(XLSX.CFB.write(zip, { type: "array", fileType: "zip", compression: true }) as ArrayLike<number>);
}
