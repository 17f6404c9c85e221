// The messages to the workbook worker, and the made-up input it warms up on.
import type { WorkbookCuts, WorkbookRest } from "../workbook/workbookInput";
import type { WorkbookInput } from "../workbook/workbookSets";

/** Warm up; then the cut sets (their sheet is written at once); then the rest, answered with the file. */
export type WorkbookRequest = { kind: "warm" } | ({ kind: "cuts" } & WorkbookCuts) | ({ kind: "rest" } & WorkbookRest);

/** Sets made up for the warm-up: enough rows that the writer's loops are compiled, few enough to take a moment. */
const WARM_SETS = 3000;
const WARM_IDS = 40;

export function warmUpInput(): WorkbookInput {
  const ids = Array.from({ length: WARM_IDS }, (_, i) => `X${i + 1}`);
  const rank = Int32Array.from(ids, (_, i) => i);
  const sets = (width: number) => {
    const ends = new Int32Array(WARM_SETS);
    const members = new Int32Array(WARM_SETS * width);
    for (let i = 0; i < WARM_SETS; i++) {
      for (let k = 0; k < width; k++) members[i * width + k] = (i * 7 + k * 13) % WARM_IDS;
      ends[i] = (i + 1) * width;
    }
    return { ids, rank, ends, members };
  };
  return {
    cutSets: sets(3),
    cutProbabilities: Float64Array.from({ length: WARM_SETS }, (_, i) => 1e-4 / (i + 1)),
    pathSets: sets(12),
    importance: ids.map((id, i) => [id, i / WARM_IDS, 0.5 / (i + 1), undefined]),
    events: ids.map((id, i) => [id, `事件${id}`, 0.01 * (i % 9), i % 2 ? "手册" : undefined]),
  };
}
