// One value of the active document; components re-render only when it changes.
import { useDocumentStore, type DocState } from "../document/documentStore";

export function useActiveDocSelect<T>(selector: (doc: DocState | null) => T): T {
  return useDocumentStore((s) => selector(s.docs[s.activeId] ?? null));
}
