// The native file commands refuse with a sentence: the cause, then what was
// not done and the path ("没有读取权限，未能读取 /a/b.kol"). These helpers
// read the cause back out of such a sentence.

const READ_TAIL = "，未能读取 ";
const WRITE_TAIL = "，未能写入 ";

/** Causes of read_file that callers tell apart. */
export const READ_CAUSE = {
  missing: "文件不存在",
  notUtf8: "文件不是 UTF-8 文本",
  folder: "这是一个文件夹",
  notRegular: "不是普通文件",
  tooLarge: "文件超过 32 MiB",
} as const;

/** The cause of a file command's refusal, or null when the text is no such sentence. */
export function fileErrorCause(error: unknown): string | null {
  if (typeof error !== "string") return null;
  for (const tail of [READ_TAIL, WRITE_TAIL]) {
    const at = error.indexOf(tail);
    if (at > 0) return error.slice(0, at);
  }
  return null;
}
