// The Word report (.docx) written from a report model, the tree figures and
// the curve figure. Loaded on first use: it carries the docx library.
import {
  AlignmentType,
  BorderStyle,
  Document,
  Footer,
  ImageRun,
  Math as OfficeMath,
  MathRun as OfficeMathRun,
  MathSubScript,
  MathSuperScript,
  PageNumber,
  Paragraph,
  Table,
  TableCell,
  TableRow,
  TextRun,
  WidthType,
  type MathComponent,
} from "docx";
import type { MathRun, ReportModel } from "./reportModel";
import { chineseNumeral, dynamicImportanceNotice, LIST_LIMIT } from "./reportWords";
import type { ProcessCell } from "./reportProcess";
import { fittedSize, type ReportFigure } from "../figures/reportFigure";
import { xmlSafe } from "../xmlText";

const BLACK = "000000";
const HEI = "黑体";
const SONG = "宋体";

function run(text: string, options: { font: string; size: number; bold?: boolean }): TextRun {
  return new TextRun({ text: xmlSafe(text), font: options.font, size: options.size, bold: options.bold, color: BLACK });
}

function title(text: string): Paragraph {
  return new Paragraph({
    alignment: AlignmentType.CENTER,
    spacing: { after: 240 },
    children: [run(text, { font: HEI, size: 32, bold: true })],
  });
}

function heading(text: string): Paragraph {
  return new Paragraph({
    spacing: { before: 240, after: 120 },
    keepNext: true,
    outlineLevel: 0,
    children: [run(text, { font: HEI, size: 28, bold: true })],
  });
}

function body(text: string, indent = true): Paragraph {
  return new Paragraph({
    alignment: AlignmentType.BOTH,
    spacing: { line: 360, after: 80 },
    indent: indent ? { firstLine: 480 } : undefined,
    children: [run(text, { font: SONG, size: 24 })],
  });
}

/** A figure's caption, under its image. */
function caption(text: string): Paragraph {
  return new Paragraph({
    alignment: AlignmentType.CENTER,
    spacing: { before: 60, after: 120 },
    keepLines: true,
    children: [run(text, { font: SONG, size: 22 })],
  });
}

/** A table's caption, above its table and kept on the table's page. */
function tableCaption(text: string): Paragraph {
  return new Paragraph({
    alignment: AlignmentType.CENTER,
    spacing: { before: 120, after: 60 },
    keepNext: true,
    children: [run(text, { font: SONG, size: 22 })],
  });
}

/** The footer of every page: 第 n 页 共 m 页, centred. */
function pageFooter(): Footer {
  const small = { font: SONG, size: 18, color: BLACK };
  return new Footer({
    children: [
      new Paragraph({
        alignment: AlignmentType.CENTER,
        children: [new TextRun({ ...small, children: ["第 ", PageNumber.CURRENT, " 页　共 ", PageNumber.TOTAL_PAGES, " 页"] })],
      }),
    ],
  });
}

function mathPieces(m: MathRun): MathComponent[] {
  switch (m.t) {
    case "run":
      return [new OfficeMathRun(xmlSafe(m.text))];
    case "seq":
      return m.items.flatMap(mathPieces);
    case "sub":
      return [new MathSubScript({ children: mathPieces(m.base), subScript: mathPieces(m.sub) })];
    case "sup":
      return [new MathSuperScript({ children: mathPieces(m.base), superScript: mathPieces(m.sup) })];
  }
}

const NONE = { style: BorderStyle.NONE, size: 0, color: "auto" } as const;

// Table cells take their text format from two paragraph styles, not from
// each run: a large report has thousands of cells.
const CELL_STYLE = "KolveCell";
const HEADER_CELL_STYLE = "KolveHeaderCell";
const CELL_STYLES = [
  {
    id: CELL_STYLE,
    name: "Kolve Table Text",
    run: { font: SONG, size: 22, color: BLACK },
    paragraph: { alignment: AlignmentType.LEFT, spacing: { line: 300 } },
  },
  {
    id: HEADER_CELL_STYLE,
    name: "Kolve Table Header",
    basedOn: CELL_STYLE,
    run: { font: SONG, size: 22, bold: true, color: BLACK },
    paragraph: { alignment: AlignmentType.CENTER, spacing: { line: 300 } },
  },
];

/** The thin rule under the header row; the table's own rules above and below show through the other cells. */
const HEADER_BORDERS = { bottom: { style: BorderStyle.SINGLE, size: 6, color: BLACK } };

function cell(content: ProcessCell, header: boolean): TableCell {
  const children = typeof content === "string" ? [new TextRun(xmlSafe(content))] : [new OfficeMath({ children: mathPieces(content.math) })];
  return new TableCell({
    borders: header ? HEADER_BORDERS : undefined,
    children: [new Paragraph({ style: header ? HEADER_CELL_STYLE : CELL_STYLE, children })],
  });
}

/** Width of the text block in twips: A4 less both margins. */
const TEXT_WIDTH = 11906 - 2 * 1440;

/** Display width of a cell's text: CJK and full-width characters count double. */
function textUnits(content: ProcessCell): number {
  if (typeof content !== "string") return 12;
  let units = 0;
  for (const ch of content) units += /[\u1100-\uffff]/.test(ch) ? 2 : 1;
  return units;
}

/**
 * Column widths by the longest text of each column (capped, with a floor), so
 * that short numbers such as 2.00000×10⁻² stay on one line where the page allows.
 */
function columnWidths(headers: readonly string[], rows: readonly (readonly ProcessCell[])[]): number[] {
  const weights = headers.map((h, i) => {
    const longest = Math.max(textUnits(h), ...rows.map((r) => (r[i] === undefined ? 0 : textUnits(r[i]))));
    return Math.min(Math.max(longest, 4), 30);
  });
  const total = weights.reduce((a, b) => a + b, 0);
  return weights.map((w) => Math.floor((w / total) * TEXT_WIDTH));
}

/** A three-line table: rules above and below, a thin one under the repeated header row. */
function table(headers: readonly string[], rows: readonly (readonly ProcessCell[])[]): Table {
  return new Table({
    width: { size: 100, type: WidthType.PERCENTAGE },
    columnWidths: columnWidths(headers, rows),
    margins: { top: 40, bottom: 40, left: 80, right: 80 },
    borders: {
      top: { style: BorderStyle.SINGLE, size: 12, color: BLACK },
      bottom: { style: BorderStyle.SINGLE, size: 12, color: BLACK },
      left: NONE,
      right: NONE,
      insideHorizontal: NONE,
      insideVertical: NONE,
    },
    rows: [
      new TableRow({ tableHeader: true, children: headers.map((h) => cell(h, true)) }),
      ...rows.map((r) => new TableRow({ children: r.map((c) => cell(c, false)) })),
    ],
  });
}

function base64Bytes(b64: string): Uint8Array {
  const binary = atob(b64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** A figure: its image kept on the page of its caption below it. */
function figure(f: ReportFigure): Paragraph[] {
  const size = fittedSize(f.width, f.height);
  return [
    new Paragraph({
      alignment: AlignmentType.CENTER,
      spacing: { before: 80 },
      keepNext: true,
      keepLines: true,
      children: [
        new ImageRun({
          type: "svg",
          data: new TextEncoder().encode(f.svg),
          fallback: { type: "png", data: base64Bytes(f.pngBase64) },
          transformation: size,
        }),
      ],
    }),
    caption(f.caption),
  ];
}

const dash = (text: string | undefined) => (text === undefined || text === "" ? "—" : text);

/** Where the rows a table leaves out can be read: a sheet of the workbook, or the analysis view. */
type ListRest = "最小割集" | "最小径集" | "view";

/** The note under a list cut to its first 20 entries: the full count, the order, how many are left out and where they are. */
function longListNote(total: number, byProbability: boolean, rest: ListRest): Paragraph[] {
  if (total <= LIST_LIMIT) return [];
  const order = byProbability ? "按发生概率降序、概率相同者按阶数与事件编号" : "按阶数由低到高、同阶按事件编号";
  const where = rest === "view" ? "可在本软件的分析视图中查看" : `见导出的数据表格（xlsx）「${rest}」工作表`;
  return [body(`（共 ${total} 组，${order}列前 ${LIST_LIMIT} 组；其余 ${total - LIST_LIMIT} 组未列出，${where}。）`)];
}

type Block = Paragraph | Table;

/**
 * Why the tree is drawn in `parts` figures: the transfers set in the model, or
 * (where the report added some) the page's width, which would print a whole
 * drawing's text too small to read.
 */
function figurePartsNote(parts: number, ownTransfers: number): string {
  const rest = parts === 2 ? "图 2-2" : `图 2-2 至图 2-${parts}`;
  const joined = `图 2-1 为主图，${rest} 为其转移部分，各部分以转移符号及其编号相连。`;
  if (parts - 1 <= ownTransfers) return `本事故树在建模时设置了 ${ownTransfers} 处转移，故分为 ${parts} 幅图绘制：${joined}`;
  const own = ownTransfers > 0 ? `（含建模时设置的 ${ownTransfers} 处转移）` : "";
  return `本事故树较宽，整幅缩印于一页时图中文字将小于 6 磅而难以辨认，故在较宽的中间事件处断开${own}，分为 ${parts} 幅图绘制：${joined}`;
}

/**
 * The report's blocks but for the tree figures and the closing chapters, which
 * `reportDocument` adds: a large report's tables can be made while its figures
 * are still being drawn, and an AI conclusion replaces only the closing.
 */
export interface ReportBlocks {
  /** The title and chapters 一 and 二 up to the figures. */
  before: Block[];
  /** The chapters after the figures up to the importance chapter. */
  middle: Block[];
  /** The number of the chapter 结论与对策措施建议. */
  closingChapter: number;
}

export function reportBlocks(model: ReportModel, curve: ReportFigure | null): ReportBlocks {
  // a title that already ends with 事故树 is not followed by 事故树 again
  const out: Block[] = [title(model.title.endsWith("事故树") ? model.title + "分析" : model.title + "　事故树分析")];
  let s = 0;
  const chapter = (name: string) => {
    s += 1;
    out.push(heading(chineseNumeral(s) + "、" + name));
  };
  const tableWithCaption = (k: number, name: string, headers: readonly string[], rows: readonly (readonly ProcessCell[])[]) => {
    out.push(tableCaption(`表 ${s}-${k}　${name}`), table(headers, rows));
  };

  chapter("事故树分析概述");
  for (const p of model.overviewParagraphs) out.push(body(p));
  if (model.authorDate) out.push(body(model.authorDate, false));

  chapter("事故树图");
  const before = out.splice(0, out.length);

  chapter("事件与参数清单");
  if (model.dynamic) {
    tableWithCaption(
      1,
      "基本事件与参数",
      ["编号", "名称", "类型", "发生概率 q", "失效率 λ", "休眠因子 α", "角色"],
      model.basicEvents.map((e) => [e.id, e.label, e.typeLabel, e.probText, dash(e.rateText), dash(e.dormancyText), dash(e.roleText)]),
    );
  } else if (model.rateEvents) {
    tableWithCaption(
      1,
      "基本事件与参数",
      ["编号", "名称", "事件类型", "发生概率 q", "失效率 λ", "概率来源"],
      model.basicEvents.map((e) => [e.id, e.label, e.typeLabel, e.probText, dash(e.rateText), dash(e.probSource)]),
    );
  } else {
    tableWithCaption(
      1,
      "基本事件与参数",
      ["编号", "名称", "事件类型", "发生概率 q", "概率来源"],
      model.basicEvents.map((e) => [e.id, e.label, e.typeLabel, e.probText, dash(e.probSource)]),
    );
  }
  tableWithCaption(
    2,
    "逻辑门（中间事件）清单",
    ["编号", "名称", "门型"],
    model.gates.map((g) => [g.id, g.label, g.gateTypeLabel]),
  );

  chapter("定性分析");
  out.push(body(model.cutSetSentence));
  // Tables of this chapter are numbered in the order they appear.
  let qk = 0;
  if (model.cutSetsComputed) {
    tableWithCaption(
      ++qk,
      "最小割集",
      model.quantitative ? ["序号", "最小割集", "阶数", "发生概率"] : ["序号", "最小割集", "阶数"],
      model.cutSets.map((c) => {
        const row = [String(c.index), c.eventsText, String(c.order)];
        return model.quantitative ? [...row, dash(c.probText)] : row;
      }),
    );
    out.push(...longListNote(model.cutSetsTotal, model.quantitative, "最小割集"));
  }
  out.push(body(model.pathSetSentence));
  if (model.pathSets.length > 0 || model.cutSetsComputed) {
    tableWithCaption(
      ++qk,
      "最小径集",
      ["序号", "最小径集", "阶数"],
      model.pathSets.map((p) => [String(p.index), p.eventsText, String(p.order)]),
    );
    out.push(...longListNote(model.pathSetsTotal, false, "最小径集"));
  }
  if (model.cutSeqs.length > 0) {
    if (model.cutSeqSentence) out.push(body(model.cutSeqSentence));
    const withProb = model.cutSeqs.some((c) => c.probText !== undefined);
    tableWithCaption(
      ++qk,
      "最小割序",
      withProb ? ["序号", "最小割序", "阶数", "有序性", "发生概率"] : ["序号", "最小割序", "阶数", "有序性"],
      model.cutSeqs.map((c) => {
        const row = [String(c.index), c.seqText, String(c.order), c.orderedText];
        return withProb ? [...row, dash(c.probText)] : row;
      }),
    );
    out.push(...longListNote(model.cutSeqsTotal, true, "view"));
  }

  if (model.processBlocks.length > 0) {
    chapter("计算过程");
    let k = 0;
    for (const block of model.processBlocks) {
      if (block.kind === "para") out.push(body(block.text));
      else tableWithCaption(++k, block.title, block.headers, block.rows);
    }
  }

  chapter("定量分析");
  if (model.quantitative && model.topProbabilitySentence) out.push(body(model.topProbabilitySentence));
  else if (!model.quantitative && model.qualitativeOnlyStatement) out.push(body(model.qualitativeOnlyStatement));
  if (model.curveAvailable && curve) out.push(...figure(curve));
  if (model.curveOmission) out.push(body(model.curveOmission));
  if (model.cutContrib.length > 0) {
    tableWithCaption(
      1,
      "最小割集概率贡献",
      ["序号", "最小割集", "发生概率", "贡献占比"],
      model.cutContrib.map((c) => [String(c.index), c.eventsText, c.probText, c.contribText]),
    );
    out.push(...longListNote(model.cutSetsTotal, true, "最小割集"));
    if (model.cutContribNote) out.push(body(model.cutContribNote));
  }
  if (model.mcConfidenceSentence) out.push(body(model.mcConfidenceSentence));

  chapter("重要度分析");
  if (model.importanceApplicable && model.quantitative) {
    out.push(
      body(
        "各基本事件的结构重要度、概率重要度（Birnbaum）、临界重要度（Fussell-Vesely）、风险增加值（RAW）与风险降低值（RRW）如下表所示。" +
          "RAW 高者需重点维持现状，RRW 高者改进收益最大。",
      ),
    );
    tableWithCaption(
      1,
      "基本事件重要度",
      ["事件", "结构重要度", "概率重要度", "临界重要度", "风险增加值", "风险降低值"],
      model.importance.map((r) => [r.event, r.structuralText, r.birnbaumText, r.fussellVeselyText, r.rawText, r.rrwText]),
    );
    out.push(body(IMPORTANCE_METHOD));
    if (model.importanceSentence) out.push(body(model.importanceSentence));
  } else if (model.importanceApplicable) {
    out.push(body("因缺少基本事件发生概率数据，本次不进行概率重要度与临界重要度计算，仅给出结构重要度（定性）。"));
    out.push(body(STRUCTURAL_METHOD));
    tableWithCaption(
      1,
      "基本事件结构重要度",
      ["事件", "结构重要度"],
      model.importance.map((r) => [r.event, r.structuralText]),
    );
  } else {
    out.push(body(model.importanceNotice ?? dynamicImportanceNotice()));
  }

  return { before, middle: out.splice(0, out.length), closingChapter: s + 1 };
}

const STRUCTURAL_METHOD =
  "结构重要度按其定义计算：I_φ(i) = 使事件 i 处于临界状态（其余 n−1 个基本事件的某一组合下，i 发生与否决定顶事件是否发生）的状态数 / 2ⁿ⁻¹，n 为基本事件数。" +
  "教材中依据最小割集阶数与事件出现次数判断结构重要度的近似规则，可能给出与按定义计数所得之值不同的排序，本报告以按定义计数所得之值为准。";
const IMPORTANCE_METHOD =
  STRUCTURAL_METHOD +
  "临界重要度按 (Q − Qᵢ⁰)/Q = qᵢ·I_B(i)/Q 计算（Q 为顶事件发生概率，Qᵢ⁰ 为令事件 i 不发生时的顶事件发生概率，qᵢ 为事件 i 的发生概率，I_B(i) 为其概率重要度），即 Fussell-Vesely 重要度，亦即多数教材所称的临界重要度（关键重要度）。";

/** The conclusion and, when there are any, the references, from chapter number `n` on. */
function closingBlocks(model: ReportModel, n: number): Block[] {
  const out: Block[] = [heading(chineseNumeral(n) + "、结论与对策措施建议")];
  for (const p of model.conclusion) out.push(body(p));
  if (model.references.length > 0) {
    out.push(heading(chineseNumeral(n + 1) + "、参考文献"));
    for (const r of model.references) out.push(body(r));
  }
  return out;
}

/** The document from the blocks made beforehand, the tree figures and the model's closing chapters. */
export function reportDocument(model: ReportModel, blocks: ReportBlocks, figures: readonly ReportFigure[]): Document {
  const drawn =
    figures.length === 0
      ? [body("（本报告未包含事故树图。）")]
      : [...(figures.length > 1 ? [body(figurePartsNote(figures.length, model.ownTransfers))] : []), ...figures.flatMap(figure)];
  return new Document({
    // the author (编制人) where the report names one
    creator: xmlSafe(model.author ?? "Kolve"),
    lastModifiedBy: "Kolve",
    title: xmlSafe(model.title.endsWith("事故树") ? model.title + "分析报告" : model.title + " 事故树分析报告"),
    styles: { paragraphStyles: CELL_STYLES },
    sections: [
      {
        properties: {
          page: {
            size: { width: 11906, height: 16838 },
            margin: { top: 1440, right: 1440, bottom: 1440, left: 1440, header: 708, footer: 708, gutter: 0 },
          },
        },
        footers: { default: pageFooter() },
        children: [...blocks.before, ...drawn, ...blocks.middle, ...closingBlocks(model, blocks.closingChapter)],
      },
    ],
  });
}

export function renderReportDoc(model: ReportModel, figures: readonly ReportFigure[], curve: ReportFigure | null): Document {
  return reportDocument(model, reportBlocks(model, curve), figures);
}
