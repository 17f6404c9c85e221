// The coded form in which the native side rejects a call that the page acts
// on: {code, message, details?}. The page decides by `code` alone; `message`
// is only shown. Other rejections are a text (or, for the analyses, an array
// of validation errors) and are only shown. The native side names the same
// codes in app/result/include/kolve/error_codes.hpp and, for the engine's,
// kolve-engine/include/kolve/engine_error.hpp.

/** The codes the page acts on. */
export const ERROR_CODE = {
  /** The caller's cancel stopped the analysis. */
  cancelled: "cancelled",
  /** The program has no command of that name. */
  unknownCommand: "unknown_command",
  /** The call's arguments do not fit the command: a fault of the caller, never of the user's data. */
  invalidArguments: "invalid_arguments",
  /** The downloaded installer is not the file the manifest announced; details: {expected, actual}. */
  checksumMismatch: "checksum_mismatch",
  /** A download's transfer failed or broke off; the message says which in its first words. */
  downloadFailed: "download_failed",
  /** The analysis's diagrams grew past their node budget. */
  nodeBudget: "node_budget",
  /** The analysis's diagram operations took more steps than their work budget. */
  workBudget: "work_budget",
  /** An allocation failed: the analysis needed more memory than it may have. */
  outOfMemory: "out_of_memory",
  /** A fault of the program itself: an exception caught at a boundary, a thread that did not finish. */
  internal: "internal",
  /** The system's credential store could not be reached. */
  keyStoreUnreachable: "key_store_unreachable",
  /** The credential store stayed locked: its unlock prompt was cancelled. */
  keyStoreLocked: "key_store_locked",
  /** The credential store refused the write for another reason. */
  keyStoreFailed: "key_store_failed",
} as const;

export interface CodedError {
  code: string;
  message: string;
  details?: unknown;
}

/** The rejection as a coded error, or null when it is none. */
export function codedError(error: unknown): CodedError | null {
  if (error === null || typeof error !== "object" || Array.isArray(error)) return null;
  const { code, message } = error as Record<string, unknown>;
  return typeof code === "string" && typeof message === "string" ? (error as CodedError) : null;
}

export function hasErrorCode(error: unknown, code: string): boolean {
  return codedError(error)?.code === code;
}

/** The text a rejection carries: a text as it is, a coded error's message; null for anything else. */
export function rejectionText(error: unknown): string | null {
  if (typeof error === "string") return error;
  return codedError(error)?.message ?? null;
}
