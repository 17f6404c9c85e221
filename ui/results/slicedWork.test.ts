import { SlicedTask, finish, runSliced, type SlicedJob } from "./slicedWork";

/** Counts to `n`, yielding after each step, and records how far it got. */
function* counting(n: number, seen: number[]): SlicedJob<number> {
  for (let i = 0; i < n; i++) {
    seen.push(i);
    yield;
  }
  return n;
}

const tasksRun = () => new Promise((r) => setTimeout(r, 20));

describe("sliced work", () => {
  it("runs a job to its end in slices and hands over its value once", async () => {
    const seen: number[] = [];
    const task = new SlicedTask(counting(50, seen));
    expect(task.advance(0)).toBe(false);
    expect(seen).toEqual([0]);
    const values: number[] = [];
    runSliced(task, (v) => values.push(v), 0);
    for (let i = 0; i < 100 && values.length === 0; i++) await tasksRun();
    expect(values).toEqual([50]);
    expect(seen).toHaveLength(50);
    expect(task.advance(5)).toBe(true);
    expect(finish(counting(3, []))).toBe(3);
  });

  it("a stopped run goes no further and can be taken up again", async () => {
    const seen: number[] = [];
    const task = new SlicedTask(counting(1000, seen));
    const done: number[] = [];
    const stop = runSliced(task, (v) => done.push(v), 0);
    stop();
    await tasksRun();
    expect(seen).toEqual([]);
    runSliced(task, (v) => done.push(v), 50);
    for (let i = 0; i < 100 && done.length === 0; i++) await tasksRun();
    expect(done).toEqual([1000]);
    expect(seen).toHaveLength(1000);
  });
});
