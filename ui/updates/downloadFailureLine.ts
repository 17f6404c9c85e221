// The line a failed download shows: one "下载失败：" however it failed. A
// refusal whose code says it names the failure in its first words (a transfer
// that failed or broke off, an installer that failed its check) is shown as
// it is; any other reason gets the words in front.
import { ERROR_CODE, codedError } from "../platform/commandError";
import { errorText } from "./updateClient";

const SAYS_WHAT_FAILED: ReadonlySet<string> = new Set([ERROR_CODE.downloadFailed, ERROR_CODE.checksumMismatch]);

export function downloadFailureLine(error: unknown): string {
  const text = errorText(error).trim();
  if (text === "") return "下载失败：未知错误";
  const code = codedError(error)?.code;
  return code !== undefined && SAYS_WHAT_FAILED.has(code) ? text : "下载失败：" + text;
}
