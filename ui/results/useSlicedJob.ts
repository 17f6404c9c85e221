// A value computed by a sliced job: the first slice runs while rendering (a
// small input is done there and then), the rest between frames; the
// component draws again once the job has ended.
import { useEffect, useMemo, useState, type DependencyList } from "react";
import { SLICE_MS, SlicedTask, runSliced, type SlicedJob } from "./slicedWork";

/**
 * The job's value once it has ended, undefined while it runs or while
 * `makeJob` has no job to give (its input is not ready); a new job starts
 * whenever `deps` change.
 */
export function useSlicedJob<T>(makeJob: () => SlicedJob<T> | null, deps: DependencyList): T | undefined {
  const makeTask = () => {
    const job = makeJob();
    if (!job) return null;
    const t = new SlicedTask(job);
    t.advance(SLICE_MS);
    return t;
  };
  // The caller names what the job depends on (ESLint checks its list at the call).
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `deps` is the caller's list
  return useSlicedTask(makeTask, deps);
}

/**
 * The value of a task that may have been begun elsewhere (nothing of it runs
 * while rendering): at once if it has ended, else once it ends, run a slice per
 * task between frames while the component is drawn.
 */
export function useSlicedTask<T>(makeTask: () => SlicedTask<T> | null, deps: DependencyList): T | undefined {
  // The caller names what the task depends on (ESLint checks its list at the call).
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `deps` is the caller's list
  const task = useMemo(makeTask, deps);
  const [, setEnded] = useState<SlicedTask<T> | null>(null);
  useEffect(() => {
    if (!task || task.done) return;
    // stopping leaves the task as it is, so an effect run again goes on where it stopped
    return runSliced(task, () => setEnded(task));
  }, [task]);
  return task?.done ? task.value : undefined;
}
