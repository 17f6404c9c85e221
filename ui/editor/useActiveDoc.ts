// Selects a value of the active document; components re-render when it changes.
import { useDocumentStore, type DocState } from "../document/documentStore";

export function useActiveDoc<T>(selector: (doc: DocState | null) => T): T {
  return useDocumentStore((s) => selector(s.docs[s.activeId] ?? null));
}
