// The text a failed export shows after its "导出失败：" prefix. A refusal of
// the native file commands names the cause and the path in the UI's words and
// is shown as it is. A fault of the program itself is said in the UI's words,
// with the original text kept in brackets for whoever reads a bug report: a
// native refusal whose code says so (a command that failed or is missing,
// arguments that do not fit), or an error of the page's own work. The page's
// errors do not cross the native boundary and carry no code: those written
// for the user (the rasteriser's, in Chinese) are told from a library's or
// the browser's (in English) by their script.
import { ERROR_CODE, codedError, rejectionText } from "../../platform/commandError";

const HAS_CHINESE = /[\u3400-\u9fff]/;

const PROGRAM_FAULTS: ReadonlySet<string> = new Set([ERROR_CODE.internal, ERROR_CODE.invalidArguments, ERROR_CODE.unknownCommand]);

function inUiWords(text: string): string {
  return text === "" ? "生成文件时出错" : `生成文件时出错（${text}）`;
}

export function exportErrorText(error: unknown): string {
  if (error instanceof Error) {
    const text = error.message.trim();
    return HAS_CHINESE.test(text) ? text : inUiWords(text);
  }
  const coded = codedError(error);
  if (coded !== null && PROGRAM_FAULTS.has(coded.code)) return inUiWords(coded.message.trim());
  const text = rejectionText(error)?.trim();
  if (text !== undefined) return text === "" ? inUiWords("") : text;
  return inUiWords((JSON.stringify(error) ?? "").trim());
}
