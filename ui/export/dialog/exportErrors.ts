// The text a failed export shows after its "导出失败：" prefix. The native file
// commands reject with Chinese sentences that name the cause and the path;
// those are shown as they are. A failure of the page's own work (a library or
// a browser error, in English) is said in the UI's words, with the original
// text kept in brackets for whoever reads a bug report.
import { rejectionText } from "../../platform/commandError";

const HAS_CHINESE = /[\u3400-\u9fff]/;

export function exportErrorText(error: unknown): string {
  const text = (error instanceof Error ? error.message : (rejectionText(error) ?? JSON.stringify(error) ?? "")).trim();
  if (HAS_CHINESE.test(text)) return text;
  return text === "" ? "生成文件时出错" : `生成文件时出错（${text}）`;
}
