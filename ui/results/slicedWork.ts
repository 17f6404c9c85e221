// Long computations split into slices between frames: a job is a generator
// that yields now and then; it runs a few milliseconds at a time until it
// returns, so a frame is never held up by more than one slice.

/** A job that yields at points where it may be paused and returns its value. */
export type SlicedJob<T> = Generator<void, T, void>;

/** How long one slice may run (a frame is 16.7 ms). */
export const SLICE_MS = 8;

/** A job in progress: `advance` runs it on for up to `budgetMs`. */
export class SlicedTask<T> {
  done = false;
  value: T | undefined = undefined;

  constructor(private readonly job: SlicedJob<T>) {}

  /** Runs the job until it ends or `budgetMs` have passed; true once it has ended. */
  advance(budgetMs: number): boolean {
    if (this.done) return true;
    const until = performance.now() + budgetMs;
    for (;;) {
      const step = this.job.next();
      if (step.done) {
        this.done = true;
        this.value = step.value;
        return true;
      }
      if (performance.now() >= until) return false;
    }
  }

  /** Stops the job for good (its `finally` blocks run). */
  cancel(): void {
    if (!this.done) this.job.return(undefined as T);
  }
}

/** The next task of the event loop, after the page has had a chance to draw. */
function nextTask(run: () => void): () => void {
  if (typeof MessageChannel === "undefined") {
    const timer = setTimeout(run, 0);
    return () => clearTimeout(timer);
  }
  const channel = new MessageChannel();
  const close = () => {
    channel.port1.onmessage = null;
    channel.port1.close();
  };
  channel.port1.onmessage = () => {
    close();
    run();
  };
  channel.port2.postMessage(null);
  return close;
}

/** Runs `task` a slice per event-loop task until it ends, then calls `onDone`; the returned function stops it. */
export function runSliced<T>(task: SlicedTask<T>, onDone: (value: T) => void, budgetMs = SLICE_MS): () => void {
  let stop: (() => void) | null = null;
  const slice = () => {
    stop = null;
    if (task.advance(budgetMs)) onDone(task.value as T);
    else stop = nextTask(slice);
  };
  if (task.done) onDone(task.value as T);
  else stop = nextTask(slice);
  return () => stop?.();
}

/** How many items a job handles between two looks at the clock. */
export const ITEMS_PER_YIELD = 2048;

/** Runs a job to its end at once (tests, small inputs). */
export function finish<T>(job: SlicedJob<T>): T {
  for (;;) {
    const step = job.next();
    if (step.done) return step.value;
  }
}
