// The one proposal session of the program: the candidate causes the model
// proposed for one node, and the user's marks on them. Pure state; the turns
// that fill it live in `propose`.
import { create } from "zustand";
import { useAiReadiness } from "../shell/aiStatus";

export type ProposeStatus = "thinking" | "ready" | "error";

export interface ProposalCandidate {
  id: string;
  label: string;
  rationale?: string;
  batch: number;
}

export interface ProposeSession {
  docId: string;
  targetId: string;
  status: ProposeStatus;
  batch: number;
  candidates: ProposalCandidate[];
  dropped: string[];
  locked: string[];
  gate?: "and" | "or";
  rename?: string;
  error?: string;
}

/** A proposed cause as the tool hands it over (before it gets an id). */
export interface ProposedCause {
  label: string;
  rationale?: string;
}

export interface ProposeState {
  session: ProposeSession | null;
  begin(docId: string, targetId: string): void;
  ready(candidates: readonly ProposedCause[], gate?: "and" | "or", rename?: string): void;
  refill(candidates: readonly ProposedCause[], gate?: "and" | "or", rename?: string): void;
  fail(text: string): void;
  drop(id: string): void;
  restore(id: string): void;
  lock(id: string): void;
  unlock(id: string): void;
  cancel(): void;
}

let candidateCounter = 0;

function withIds(causes: readonly ProposedCause[], batch: number): ProposalCandidate[] {
  return causes.map((c) => ({
    id: "g" + ++candidateCounter,
    label: c.label,
    ...(c.rationale !== undefined ? { rationale: c.rationale } : {}),
    batch,
  }));
}

const without = (list: readonly string[], id: string) => list.filter((x) => x !== id);
const adding = (list: readonly string[], id: string) => (list.includes(id) ? [...list] : [...list, id]);

function marks(gate: "and" | "or" | undefined, rename: string | undefined) {
  return { ...(gate !== undefined ? { gate } : {}), ...(rename !== undefined ? { rename } : {}) };
}

export const useProposeStore = create<ProposeState>()((set, get) => {
  const update = (change: (s: ProposeSession) => ProposeSession) => {
    const session = get().session;
    if (session) set({ session: change(session) });
  };
  return {
    session: null,
    begin(docId, targetId) {
      const s = get().session;
      if (s && isProposeActive(s) && s.docId === docId && s.targetId === targetId) return;
      set({ session: { docId, targetId, status: "thinking", batch: 0, candidates: [], dropped: [], locked: [] } });
    },
    ready(candidates, gate, rename) {
      update((s) => {
        const batch = s.batch + 1;
        const { error: _error, ...rest } = s;
        return { ...rest, ...marks(gate, rename), status: "ready", batch, candidates: withIds(candidates, batch), dropped: [], locked: [] };
      });
    },
    refill(candidates, gate, rename) {
      if (candidates.length === 0) return;
      update((s) => {
        const batch = s.batch + 1;
        const kept = s.candidates.filter((c) => s.locked.includes(c.id));
        return {
          ...s,
          ...marks(gate, rename),
          status: "ready",
          batch,
          candidates: [...kept, ...withIds(candidates, batch)],
          dropped: [],
          locked: kept.map((c) => c.id),
        };
      });
    },
    fail(text) {
      update((s) => ({ ...s, status: "error", candidates: [], error: text }));
    },
    drop: (id) => update((s) => ({ ...s, dropped: adding(s.dropped, id), locked: without(s.locked, id) })),
    restore: (id) => update((s) => ({ ...s, dropped: without(s.dropped, id) })),
    lock: (id) => update((s) => ({ ...s, locked: adding(s.locked, id), dropped: without(s.dropped, id) })),
    unlock: (id) => update((s) => ({ ...s, locked: without(s.locked, id) })),
    cancel: () => set({ session: null }),
  };
});

/** A session waiting for the model or showing candidates. */
export function isProposeActive(session: ProposeSession | null | undefined): session is ProposeSession {
  return !!session && (session.status === "thinking" || session.status === "ready");
}

/** Some candidate of the newest batch is locked. */
export function hasLockedInBatch(session: ProposeSession): boolean {
  return session.candidates.some((c) => c.batch === session.batch && session.locked.includes(c.id));
}

/**
 * The candidates an accept adds: not dropped, and either locked or — when
 * nothing of the newest batch is locked — unmarked.
 */
export function keptCandidates(session: ProposeSession): ProposalCandidate[] {
  const picking = hasLockedInBatch(session);
  return session.candidates.filter((c) => !session.dropped.includes(c.id) && (session.locked.includes(c.id) || !picking));
}

export type CandidateState = "dropped" | "locked" | "passed" | "pending";

export function candidateState(session: ProposeSession, id: string): CandidateState {
  if (session.dropped.includes(id)) return "dropped";
  if (session.locked.includes(id)) return "locked";
  return hasLockedInBatch(session) ? "passed" : "pending";
}

// The status bar's immersive-mode mark follows the active session.
useProposeStore.subscribe((state) => {
  const s = state.session;
  const proposing = isProposeActive(s) ? { [s.docId]: true } : {};
  const shown = useAiReadiness.getState().proposing;
  const same = Object.keys(shown).length === Object.keys(proposing).length && Object.keys(proposing).every((k) => shown[k]);
  if (!same) useAiReadiness.setState({ proposing });
});
