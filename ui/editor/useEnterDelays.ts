// How often each node shows in the drawing, and the appear animation of the
// nodes new to it: a delay per new node, top to bottom and left to right,
// 60 ms apart up to 720 ms; none for a drawing's first showing.
import { useEffect, useMemo, useRef } from "react";
import type { LayoutInstance } from "../drawing/treeLayout";
import { occurrenceCounts } from "./canvasGeometry";

const NO_DELAYS: ReadonlyMap<string, number> = new Map();

export function useEnterDelays(allAbs: readonly LayoutInstance[]) {
  const census = useMemo(() => {
    const outs = new Set<string>();
    const counts = occurrenceCounts(allAbs, outs);
    return { counts, has: (id: string) => counts.has(id) || outs.has(id), outs };
  }, [allAbs]);
  const occurrences = census.counts;
  const shown = useRef<typeof census | null>(null);
  const enterDelays = useMemo(() => {
    const prev = shown.current;
    if (!prev) return NO_DELAYS;
    const freshIds = new Set<string>();
    for (const id of census.counts.keys()) if (!prev.has(id)) freshIds.add(id);
    for (const id of census.outs) if (!prev.has(id)) freshIds.add(id);
    if (freshIds.size === 0) return NO_DELAYS;
    const out = new Map<string, number>();
    const fresh = allAbs.filter((i) => freshIds.has(i.nodeId)).sort((a, b) => a.y - b.y || a.x - b.x);
    let n = 0;
    for (const i of fresh) if (!out.has(i.nodeId)) out.set(i.nodeId, Math.min(60 * n++, 720));
    return out;
  }, [census, allAbs]);
  useEffect(() => {
    shown.current = census;
  }, [census]);

  return { occurrences, enterDelays };
}
