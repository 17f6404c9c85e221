// The workbook's bytes from a project and its result in one call, for the
// tests and their sample files: the gathering on the page and the writing in
// the worker that an export does as two steps.
import type { TreeAnalysis } from "../../document/analysisClient";
import type { Project } from "../../document/treeModel";
import { workbookInput } from "../workbook/workbookInput";
import { writeWorkbook } from "../workbook/workbookWrite";

/** The workbook's bytes. */
export function buildWorkbook(project: Project, result: TreeAnalysis): ArrayBuffer {
  const bytes = writeWorkbook(workbookInput(project, result));
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
}
