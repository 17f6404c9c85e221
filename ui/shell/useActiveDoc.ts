// The active document's state, for components that draw or edit it.
import { useDocumentStore, type DocState } from "../document/documentStore";

/** The active document, or null when no tab is open; re-renders when it changes. */
export function useActiveDoc(): DocState | null {
  return useDocumentStore((s) => s.docs[s.activeId] ?? null);
}

/** The active document's id ("" when none). */
export function useActiveDocId(): string {
  return useDocumentStore((s) => s.activeId);
}
