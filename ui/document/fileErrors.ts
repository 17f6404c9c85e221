// The native read_file refuses with a coded error: a code the callers decide
// on, the cause in the UI's words as details ("没有读取权限"), and the whole
// sentence as the message ("没有读取权限，未能读取 /a/b.kol").
import { codedError } from "../platform/commandError";

/** The codes of read_file's refusals that callers tell apart. */
export const READ_FAULT = {
  missing: "file_missing",
  notUtf8: "not_utf8",
  folder: "is_folder",
  notRegular: "not_regular_file",
  tooLarge: "too_large",
} as const;

interface ReadFault {
  code: string;
  /** The cause in a few words, without the path. */
  cause: string;
}

/** The code and cause of a read_file refusal, or null when the rejection is no such refusal. */
export function readFault(error: unknown): ReadFault | null {
  const coded = codedError(error);
  if (coded === null) return null;
  const cause = (coded.details as { cause?: unknown } | undefined)?.cause;
  return { code: coded.code, cause: typeof cause === "string" && cause !== "" ? cause : coded.message };
}
