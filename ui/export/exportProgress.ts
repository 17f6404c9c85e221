// A workbook or report export in progress: the step it is at (shown in the
// dialog, and marked on the page's performance timeline for profiling), a
// stop asked by the user, and a yield to the page between slices of work.

/** What the caller hands to a long export: where to say the step, and how it is stopped. */
export interface ExportRun {
  signal?: AbortSignal;
  onStep?: (step: string) => void;
}

export const STEP_MARK = "kolve-export:";

export class ExportCancelled extends Error {
  constructor() {
    super("已取消导出");
    this.name = "AbortError";
  }
}

export const isExportCancelled = (error: unknown): boolean =>
  error instanceof ExportCancelled || (error instanceof DOMException && error.name === "AbortError");

/** Says the step and throws when the export was stopped meanwhile. */
export function enterStep(run: ExportRun | undefined, step: string): void {
  stopIfCancelled(run);
  if (typeof performance !== "undefined" && typeof performance.mark === "function") performance.mark(STEP_MARK + step);
  run?.onStep?.(step);
}

export function stopIfCancelled(run: ExportRun | undefined): void {
  if (run?.signal?.aborted) throw new ExportCancelled();
}

/**
 * Settles as the promise does, or rejects with ExportCancelled as soon as the
 * signal aborts (the work behind the promise is dropped, never awaited).
 */
export function unlessCancelled<T>(promise: Promise<T>, run: ExportRun | undefined): Promise<T> {
  const signal = run?.signal;
  if (!signal) return promise;
  if (signal.aborted) {
    promise.catch(() => undefined);
    return Promise.reject(new ExportCancelled());
  }
  return new Promise<T>((resolve, reject) => {
    const stop = () => reject(new ExportCancelled());
    signal.addEventListener("abort", stop, { once: true });
    promise.then(
      (value) => {
        signal.removeEventListener("abort", stop);
        resolve(value);
      },
      (error: unknown) => {
        signal.removeEventListener("abort", stop);
        reject(error);
      },
    );
  });
}

/** Lets the page draw a frame before the next slice of work. */
export { nextFrame } from "../document/nextFrame";
