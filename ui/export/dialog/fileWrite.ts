// Binary files go to the native side as base64. A large one goes in parts, one
// call each, so that no single message holds the page (its text is turned
// into the call's message and handed over on the page's thread) or the
// program's main thread; the native side keeps the parts and writes the file
// whole at the finish, off its main thread (app/commands/file_parts.hpp).
import { invoke } from "../../platform";
import { ExportCancelled } from "../exportProgress";

/** Base64 text up to this length goes in one write_file_base64 call; longer text in parts of this length. */
export const PART_CHARS = 512 * 1024;

/**
 * Writes the bytes that `b64` (standard base64) holds to `path`. Stopped by the
 * signal between two parts, it writes nothing; once the finish is asked for,
 * the file is written. A failed or stopped write leaves the old file as it was.
 */
export async function writeBase64File(path: string, b64: string, signal?: AbortSignal): Promise<void> {
  if (b64.length <= PART_CHARS) {
    await invoke<null>("write_file_base64", { path, b64 });
    return;
  }
  const id = await invoke<number>("write_file_begin", { path });
  try {
    for (let at = 0; at < b64.length; at += PART_CHARS) {
      if (signal?.aborted) throw new ExportCancelled();
      await invoke<null>("write_file_part", { id, b64: b64.slice(at, at + PART_CHARS) });
    }
    if (signal?.aborted) throw new ExportCancelled();
  } catch (error) {
    await invoke<null>("write_file_abort", { id }).catch(() => undefined);
    throw error;
  }
  await invoke<null>("write_file_finish", { id });
}
