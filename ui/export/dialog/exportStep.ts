// The step a workbook or report build is at, kept apart from the dialog's
// state: a new step redraws the one line that says it, not the whole dialog
// (a report says some fifty steps while its figures are drawn).
import { useSyncExternalStore } from "react";

export interface StepStore {
  get(): string | null;
  set(step: string | null): void;
  subscribe(listener: () => void): () => void;
}

export function createStepStore(): StepStore {
  let step: string | null = null;
  const listeners = new Set<() => void>();
  return {
    get: () => step,
    set(next) {
      if (next === step) return;
      step = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The step as it is now, redrawn when it changes. */
export function useStep(store: StepStore): string | null {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
