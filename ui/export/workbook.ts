// The analysis tables as an xlsx workbook: cut sets, path sets, importance
// and the event list.
import { nodesInOrder } from "../document/projectModel";
import * as XLSX from "xlsx";
import { sortIds, type TreeAnalysis } from "../document/analysisClient";
import type { Project } from "../document/treeModel";
import { effectiveProb } from "../editor/nodeWidgets";
import { importanceRows } from "../results/resultHelpers";
import { xmlSafe } from "./xmlText";
import { columnWidths, wrapColumn } from "./workbookLayout";

/** The widest a column gets: the set column wraps beyond this, the others are cut in print. */
const SET_COLUMN_CAP = 60;
const COLUMN_CAP = 40;
const capOf = (header: string) => (header === "事件" ? SET_COLUMN_CAP : COLUMN_CAP);

type Cell = string | number | undefined;
type Row = Record<string, Cell>;

const EVENT_KINDS = new Set(["basic", "undeveloped", "conditional", "house"]);

function setRows(sets: readonly string[][], probs?: readonly number[]): Row[] {
  return sets.map((set, i) => {
    const row: Row = { 序号: i + 1, 阶: set.length, 事件: sortIds(set).join("、") };
    if (probs) row["发生概率"] = probs[i];
    return row;
  });
}

/** The event list: a leaf's probability is the q the analysis used (a rate's q at the task time). */
function eventRows(project: Project): Row[] {
  const nodes = nodesInOrder(project.tree).filter((n) => EVENT_KINDS.has(n.kind));
  const byId = new Map(nodes.map((n) => [n.id, n]));
  return sortIds(nodes.map((n) => n.id)).map((id) => {
    const n = byId.get(id)!;
    if (n.kind === "house") {
      return { 编号: n.id, 名称: n.label, 概率: n.state === true ? 1 : 0, 概率来源: "屋形事件（开关状态）" };
    }
    const q = effectiveProb(n.probMode, n.prob, n.rate, project.taskTime);
    return { 编号: n.id, 名称: n.label, 概率: q ?? undefined, 概率来源: n.probSource };
  });
}

/** A sheet of one row per record under the header row; no rows make an empty sheet. */
function sheetOf(rows: readonly Row[], headers: readonly string[]): XLSX.WorkSheet {
  if (rows.length === 0) return XLSX.utils.aoa_to_sheet([]);
  const widths = columnWidths(headers, rows, capOf);
  // Rows of cells in header order (faster to lay out than records); a missing value is an empty cell.
  const cells = rows.map((row) =>
    headers.map((h) => {
      const v = row[h];
      return typeof v === "string" ? xmlSafe(v) : v;
    }),
  );
  const sheet = XLSX.utils.aoa_to_sheet([[...headers], ...cells]);
  sheet["!cols"] = widths.map((wch) => ({ wch }));
  return sheet;
}

/** The workbook's bytes. */
export function buildWorkbook(project: Project, result: TreeAnalysis): ArrayBuffer {
  const q = result.quantitative;
  const wb = XLSX.utils.book_new();
  const setHeaders = ["序号", "阶", "事件"];
  XLSX.utils.book_append_sheet(
    wb,
    sheetOf(setRows(result.min_cut_sets, q ? q.cut_set_probability : undefined), q ? [...setHeaders, "发生概率"] : setHeaders),
    "最小割集",
  );
  XLSX.utils.book_append_sheet(wb, sheetOf(setRows(result.min_path_sets), setHeaders), "最小径集");
  const importance = importanceRows(result).map((r) => ({
    事件: r.event,
    结构重要度: r.structural,
    Birnbaum: r.birnbaum,
    "Fussell-Vesely": r.fussellVesely,
  }));
  XLSX.utils.book_append_sheet(wb, sheetOf(importance, ["事件", "结构重要度", "Birnbaum", "Fussell-Vesely"]), "重要度");
  XLSX.utils.book_append_sheet(wb, sheetOf(eventRows(project), ["编号", "名称", "概率", "概率来源"]), "事件对照");
  const bytes = new Uint8Array(XLSX.write(wb, { bookType: "xlsx", type: "array", compression: true }) as ArrayBuffer);
  // The events of a set (column C of the cut and path set sheets) wrap within their capped width.
  const wrapped = wrapColumn(bytes, [1, 2], "C");
  return wrapped.buffer.slice(wrapped.byteOffset, wrapped.byteOffset + wrapped.byteLength) as ArrayBuffer;
}
