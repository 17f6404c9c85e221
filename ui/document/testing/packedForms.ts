// The packed forms of analyze_tree's lists as the native side writes them,
// made independently of the page's reader, for its tests and the readers'.
import type { PackedRows, PackedSets } from "../packedAnalysis";

/** The packed form as the native side writes it, made independently here: ids in order of first use. */
export function pack(sets: string[][]): PackedSets {
  const ids: string[] = [];
  const at = new Map<string, number>();
  const runs = sets.map((s) =>
    s
      .map((id) => {
        if (!at.has(id)) {
          at.set(id, ids.length);
          ids.push(id);
        }
        return at.get(id)!;
      })
      .join(","),
  );
  return { kind: "packed_sets", count: sets.length, ids, sets: runs.join(" ") };
}

/** The rows form as the native side writes it, made independently here: sets of positions in `table`, ascending. */
export function packRows(table: string[], sets: string[][], words = Math.max(1, Math.ceil(table.length / 64))): PackedRows {
  let binary = "";
  for (const set of sets) {
    const row = new Uint8Array(words * 8);
    for (const id of set) {
      const p = table.indexOf(id);
      row[p >> 3] |= 0x80 >> (p & 7);
    }
    for (const b of row) binary += String.fromCharCode(b);
  }
  return { kind: "packed_rows", count: sets.length, ids: table, words, rows: btoa(binary) };
}
