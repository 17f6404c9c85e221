// Parts of a long page drawn one after another: the first commit holds none
// of them, each later one adds the next, as a transition, so the browser
// draws a frame between two parts instead of laying out all at once.
import { startTransition, useEffect, useState } from "react";

/** How many of `total` parts to draw; starts again from none whenever `key` changes. */
export function useStagedCount(total: number, key: unknown): number {
  const [stage, setStage] = useState<{ key: unknown; shown: number }>({ key, shown: 0 });
  const shown = stage.key === key ? Math.min(stage.shown, total) : 0;
  useEffect(() => {
    if (shown >= total) return;
    startTransition(() => setStage({ key, shown: shown + 1 }));
  }, [key, shown, total]);
  return shown;
}
