// What the canvas shows of the assistant's proposal session: the session of
// the active document, the project drawn with the candidates as ghost
// children while it is ready, and the scene layers without those ghosts
// (the proposal layer draws them itself).
import { useMemo } from "react";
import { useProposeStore, type ProposeSession } from "../assistant/propose";
import { addGhostCandidates } from "../document/projectTemplates";
import { isGhostId, type Project } from "../document/treeModel";
import type { SceneLayer } from "./CanvasScene";

interface ProposalView {
  /** The active document's session while it is thinking or ready. */
  session: ProposeSession | null;
  /** The same, only while candidates show. */
  ready: ProposeSession | null;
  /** The project as drawn: with ghost candidates while ready. */
  shown: Project | null;
}

export function useProposalView(project: Project | null, docId: string): ProposalView {
  const stored = useProposeStore((s) => s.session);
  const session = stored && stored.docId === docId && (stored.status === "thinking" || stored.status === "ready") ? stored : null;
  const ready = session?.status === "ready" ? session : null;
  const shown = useMemo(() => {
    if (!project || !ready) return project;
    return addGhostCandidates(project, ready.targetId, ready.candidates, ready.gate ?? null);
  }, [project, ready]);
  return { session, ready, shown };
}

/** The layers without ghost instances (unchanged when there are none). */
export function withoutGhosts(layers: SceneLayer[], ready: ProposeSession | null): SceneLayer[] {
  if (!ready) return layers;
  return layers.map((l) => (l.instances.some((i) => isGhostId(i.nodeId)) ? { ...l, instances: l.instances.filter((i) => !isGhostId(i.nodeId)) } : l));
}
