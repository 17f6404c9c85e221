// The Word report from what the page gathered (the project, its result, the
// derivation view, the drawn figures, an AI conclusion): the report model is
// built and the document written in one go, in the report worker where one
// starts (the model of a large tree takes a second or more).
import type { ProcessView, TreeAnalysis } from "../document/analysisClient";
import type { Project, ReportInfo } from "../document/treeModel";
import type { ReportFigure } from "./reportFigure";
import { buildReportModel, quantitativeChapter } from "./reportModel";
import { renderReportBlob } from "./reportDocx";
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

export async function renderReport(input: ReportInput): Promise<Blob> {
  const { project, result, meta, title, process, figures, conclusion } = input;
  const model = buildReportModel(project, result, meta, { title }, process, input.curve !== null);
  // The curve sits in chapter 定量分析, whose number depends on whether a calculation chapter precedes it.
  const curve = input.curve && { ...input.curve, caption: `图 ${quantitativeChapter(model)}-1　${CURVE_CAPTION_NAME}` };
  if (conclusion && conclusion.length > 0) model.conclusion = conclusion;
  return renderReportBlob(model, figures, curve);
}
