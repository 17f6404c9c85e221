// Work written as a generator that pauses now and then, run in one go or in
// slices with a task of its own between them (the page draws meanwhile).

/** Runs the work to its end in one go. */
export function runToEnd<T>(steps: Generator<void, T, void>): T {
  for (;;) {
    const next = steps.next();
    if (next.done) return next.value;
  }
}

/** Runs the work in slices of about `sliceMs`, a task of its own between them (the page draws meanwhile). */
export async function runSliced<T>(steps: Generator<void, T, void>, sliceMs: number, signal?: AbortSignal): Promise<T> {
  for (;;) {
    const until = performance.now() + sliceMs;
    for (;;) {
      const next = steps.next();
      if (next.done) return next.value;
      if (performance.now() >= until) break;
    }
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (signal?.aborted) throw new DOMException("cancelled", "AbortError");
  }
}
