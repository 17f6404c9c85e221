// The full text of tables that draw only some of their rows (folded or
// windowed): a section's copy takes every row from here, not from the page.
const sources = new WeakMap<Element, () => readonly (readonly string[])[]>();

/** Registers the rows (header first) that a copy of `table` holds; returns the unregistration. */
export function registerTableRows(table: Element, rows: () => readonly (readonly string[])[]): () => void {
  sources.set(table, rows);
  return () => {
    if (sources.get(table) === rows) sources.delete(table);
  };
}

/** Every row of `table` as cell texts, or null when it draws all its rows itself. */
export function tableRowsOf(table: Element): readonly (readonly string[])[] | null {
  return sources.get(table)?.() ?? null;
}
