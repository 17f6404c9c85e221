// The analysis tables as an xlsx workbook: cut sets, path sets, importance
// and the event list.
import type { TreeAnalysis } from "../../document/analysisClient";
import type { Project } from "../../document/treeModel";
import { workbookInput } from "./workbookInput";
import { writeWorkbook } from "./workbookWrite";

/** The workbook's bytes. */
export function buildWorkbook(project: Project, result: TreeAnalysis): ArrayBuffer {
  const bytes = writeWorkbook(workbookInput(project, result));
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
}
