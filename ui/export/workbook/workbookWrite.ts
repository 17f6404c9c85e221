// The workbook written from its gathered input (in the worker, or on the
// page where no worker starts): four sheets whose XML is written directly
// (rows are plain texts and numbers) and zipped once.
import { orderSet, setSize, type PackedIdSets, type WorkbookInput, type WorkbookRow } from "./workbookSets";
import { XlsxWriter } from "./xlsxPackage";
import type { WorkbookNotes } from "./workbookNotes";
import { JoinedText, sheetText, writeSheet, type SheetCell, type SheetSource } from "./xlsxSheet";

/** The widest a column gets: the set column wraps beyond this, the others are cut in print. */
const SET_COLUMN_CAP = 60;
const COLUMN_CAP = 40;
const capOf = (header: string) => (header === "事件" ? SET_COLUMN_CAP : COLUMN_CAP);

const SET_HEADERS = ["序号", "阶", "事件"];

/** A sheet without rows holds its note (why it is empty) in one row, in the wrapping column. */
function noteSheet(name: string, headers: string[], note: string, column: number): SheetSource {
  const cells: SheetCell[] = headers.map((_, c) => (c === column ? note : undefined));
  return { name, headers, rowCount: 1, row: () => cells, cap: capOf, wrapColumn: column };
}

function setSheet(name: string, sets: PackedIdSets, probabilities: Float64Array | null, note?: string): SheetSource {
  const headers = probabilities ? [...SET_HEADERS, "发生概率"] : SET_HEADERS;
  if (sets.ends.length === 0 && note) return noteSheet(name, headers, note, 2);
  // Each id escaped once; a set's text is joined from them in natural order.
  const ids = sets.ids.map(sheetText);
  return {
    name,
    headers,
    rowCount: sets.ends.length,
    row: (i) => {
      const [start, end] = orderSet(sets, i);
      const cells: SheetCell[] = [i + 1, setSize(sets, i), new JoinedText(ids, sets.members, start, end)];
      if (probabilities) cells.push(probabilities[i]);
      return cells;
    },
    cap: capOf,
    // The events of a set wrap within their capped width.
    wrapColumn: 2,
  };
}

function tableSheet(name: string, headers: string[], rows: readonly WorkbookRow[], note?: string): SheetSource {
  if (rows.length === 0 && note) return noteSheet(name, headers, note, 0);
  return { name, headers, rowCount: rows.length, row: (i) => rows[i], cap: capOf };
}

const SHEET_NAMES = ["最小割集", "最小径集", "重要度", "事件对照"];

/**
 * The workbook written in two goes, so that the cut sets' sheet is written
 * while the path sets are still gathered: first the cut sets, then the rest.
 */
export class WorkbookWriter {
  private readonly xlsx = new XlsxWriter(SHEET_NAMES);

  cuts(sets: PackedIdSets, probabilities: Float64Array | null, note?: string): void {
    const sheet = setSheet(SHEET_NAMES[0], sets, probabilities, note);
    this.xlsx.sheet((out) => writeSheet(sheet, out));
  }

  rest(pathSets: PackedIdSets, importance: readonly WorkbookRow[], events: readonly WorkbookRow[], notes: WorkbookNotes = {}): Uint8Array {
    const sheets = [
      setSheet(SHEET_NAMES[1], pathSets, null, notes.paths),
      tableSheet(SHEET_NAMES[2], ["事件", "结构重要度", "Birnbaum", "Fussell-Vesely"], importance, notes.importance),
      tableSheet(SHEET_NAMES[3], ["编号", "名称", "概率", "概率来源"], events),
    ];
    for (const sheet of sheets) this.xlsx.sheet((out) => writeSheet(sheet, out));
    return this.xlsx.finish();
  }
}

/** The workbook's bytes from its gathered input (in one go). */
export function writeWorkbook(input: WorkbookInput): Uint8Array {
  const writer = new WorkbookWriter();
  writer.cuts(input.cutSets, input.cutProbabilities, input.notes?.cuts);
  return writer.rest(input.pathSets, input.importance, input.events, input.notes);
}
