// Work the user is waiting on: a document computing, an AI reply coming in,
// or an export being built (which has no document flag of its own after its
// compute). Background warm-ups take their turns only when none is going and
// none was lately (the answer's views are drawn in the frames after it).
import { useChatActivity } from "../document/chatLink";
import { useDocumentStore } from "../document/documentStore";

/** How long after foreground work a warm-up still waits. */
export const QUIET_AFTER_WORK_MS = 800;

let running = 0;
let lastWorkAt = -Infinity;
let lastReplyAt = -Infinity;

/** Marks a piece of foreground work as going; the returned function ends it (once). */
export function beginForegroundWork(): () => void {
  running += 1;
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    running -= 1;
    lastWorkAt = performance.now();
  };
}

function computingOrExporting(): boolean {
  if (running > 0) return true;
  const docs = useDocumentStore.getState().docs;
  return Object.values(docs).some((doc) => doc.computing || doc.curveComputing);
}

function replyComingIn(): boolean {
  return Object.values(useChatActivity.getState().streaming).some(Boolean);
}

/** Whether foreground work is going now (a document computing, an AI reply coming in, an export being built). */
export function workingNow(): boolean {
  return computingOrExporting() || replyComingIn();
}

export interface QuietOptions {
  /**
   * True for a piece that readies what a reply draws (the Markdown parser's
   * warm-up): it runs while a reply comes in, which is when it is needed.
   */
  duringReplies?: boolean;
}

/** Whether a background piece may run now: no foreground work, and none within the last moment. */
export function quietForBackground({ duringReplies = false }: QuietOptions = {}): boolean {
  const now = performance.now();
  if (computingOrExporting()) lastWorkAt = now;
  if (replyComingIn()) lastReplyAt = now;
  if (now - lastWorkAt < QUIET_AFTER_WORK_MS) return false;
  return duringReplies || now - lastReplyAt >= QUIET_AFTER_WORK_MS;
}

/** Runs `piece` in the first quiet turn, looking again every `retryMs`. */
export function whenQuiet(piece: () => void, retryMs = 200, options: QuietOptions = {}): void {
  const go = () => (quietForBackground(options) ? piece() : void setTimeout(go, retryMs));
  go();
}
