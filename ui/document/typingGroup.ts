// Keystrokes in one field make one undo step: while a field's change runs, the edits it commits
// carry the key of the field's present visit, and the store folds an edit into the step before it
// when both carry the same key and nothing else changed the project in between.

let current: string | null = null;
let visitCount = 0;
const visits = new WeakMap<EventTarget, string>();

/** The typing group of the edit being committed, or null outside any field's change. */
export function currentTypingGroup(): string | null {
  return current;
}

/** Runs `run` with its edits in the typing group `key`. */
function inTypingGroup(key: string, run: () => void): void {
  const outer = current;
  current = key;
  try {
    run();
  } finally {
    current = outer;
  }
}

/** The key of the field's present visit: a new one after each time the field loses the focus. */
function visitKey(field: EventTarget): string {
  let key = visits.get(field);
  if (key === undefined) {
    key = "field-" + ++visitCount;
    visits.set(field, key);
    field.addEventListener("blur", () => visits.delete(field), { once: true });
  }
  return key;
}

/** Runs the store actions of one change in a field, merged with the field visit's earlier changes. */
export function typeInField(field: EventTarget, run: () => void): void {
  inTypingGroup(visitKey(field), run);
}

/** Marks a field whose typing is document edits: Ctrl+Z and Ctrl+Shift+Z there undo and redo them. */
export const DOCUMENT_FIELD = { "data-kolve-undo": "document" } as const;

export function isDocumentField(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && typeof el.getAttribute === "function" && el.getAttribute("data-kolve-undo") === "document";
}
