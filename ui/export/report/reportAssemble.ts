// The Word report from what the page gathered (the project, its result, the
// derivation view, the drawn figures, an AI conclusion): the report model is
// built and the document written in the report worker where one starts: the
// model and most of the document beforehand, while the page draws the figures.
import type { ProcessView, TreeAnalysis } from "../../document/engineTypes";
import type { Project, ReportInfo } from "../../document/treeModel";
import type { ReportFigure } from "../figures/reportFigure";
import { Packer } from "docx";
import { buildReportModel, quantitativeChapter, type ReportModel } from "./reportModel";
import { reportBlocks, reportDocument, type ReportBlocks } from "./reportDocx";
import { CURVE_CAPTION_NAME } from "./reportWords";

export interface ReportInput {
  project: Project;
  result: TreeAnalysis;
  meta: ReportInfo;
  title: string;
  process: ProcessView | null;
  figures: ReportFigure[];
  /** The F(t) figure, its caption still empty (its number follows the chapters). */
  curve: ReportFigure | null;
  /** The AI's paragraphs in place of the written conclusion, when there are any. */
  conclusion: string[] | null;
}

/** What a report is written from before its figures and conclusion are in: the model and the blocks made from it. */
export interface PreparedReport {
  model: ReportModel;
  blocks: ReportBlocks;
}

export function prepareReport(input: Omit<ReportInput, "figures" | "conclusion">): PreparedReport {
  const { project, result, meta, title, process } = input;
  const model = buildReportModel(project, result, meta, { title }, process, input.curve !== null);
  // The curve sits in chapter 定量分析, whose number depends on whether a calculation chapter precedes it.
  const curve = input.curve && { ...input.curve, caption: `图 ${quantitativeChapter(model)}-1　${CURVE_CAPTION_NAME}` };
  return { model, blocks: reportBlocks(model, curve) };
}

export function writeReport(prepared: PreparedReport, figures: readonly ReportFigure[], conclusion: string[] | null): Promise<Blob> {
  const model = conclusion && conclusion.length > 0 ? { ...prepared.model, conclusion } : prepared.model;
  return Packer.toBlob(reportDocument(model, prepared.blocks, figures));
}

export function renderReport(input: ReportInput): Promise<Blob> {
  return writeReport(prepareReport(input), input.figures, input.conclusion);
}
