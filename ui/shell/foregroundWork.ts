// Work the user is waiting on that has no document flag of its own (an export
// being built after its compute). Background warm-ups wait while any is going.
let running = 0;

/** Marks a piece of foreground work as going; the returned function ends it (once). */
export function beginForegroundWork(): () => void {
  running += 1;
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    running -= 1;
  };
}

export function foregroundWorkRunning(): boolean {
  return running > 0;
}
