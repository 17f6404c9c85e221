// What the user is told when a project file cannot be opened: the real
// reason, with "文件已损坏或不存在" kept for a missing or damaged file.
import { displayNameOf } from "./projectFile";
import { ProjectLimitError } from "./projectTextChecks";
import { READ_FAULT, readFault } from "./fileErrors";
import { rejectionText } from "../platform/commandError";

const DAMAGED_OR_MISSING = "文件已损坏或不存在";

function damaged(detail: string): string {
  return DAMAGED_OR_MISSING + "（" + detail + "）";
}

/** The reason for a failure of reading or loading a project file. */
function openFailureReason(error: unknown): string {
  const fault = readFault(error);
  if (fault !== null) {
    if (fault.code === READ_FAULT.missing) return DAMAGED_OR_MISSING;
    if (fault.code === READ_FAULT.notUtf8) return damaged("不是 UTF-8 文本");
    return fault.cause; // no permission, too large, a folder, not a regular file, ...
  }
  if (error instanceof ProjectLimitError) return error.message;
  if (error instanceof SyntaxError) return damaged("不是有效的 JSON");
  if (error instanceof RangeError) return damaged("数据过深或过大，无法读取");
  if (error instanceof Error && error.message !== "") return damaged(error.message);
  const text = rejectionText(error);
  if (text !== null && text !== "") return text;
  return DAMAGED_OR_MISSING;
}

export function openFailedText(path: string, error?: unknown): string {
  return "打不开「" + displayNameOf(path) + "」：" + openFailureReason(error);
}
