// The numbered reference list of the manual, read from the rows of its
// reference chapter: "| [n] | citation |", where the citation is plain text or
// a Markdown link.

export interface Reference {
  text: string;
  link: string | null;
}

/** A row of the reference list: a bar, a bracketed number of one or two digits, a bar. */
export const REFERENCE_ROW = /^\|\s*\[(\d{1,2})\]\s*\|/;

/** The index just past the bracket that closes the one at `open`, or -1. */
function matching(text: string, open: number, opener: string, closer: string): number {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    if (text[i] === opener) depth++;
    else if (text[i] === closer && --depth === 0) return i + 1;
  }
  return -1;
}

/** A citation cell: a Markdown link "[text](target)" or plain text. */
export function readCitationCell(cell: string): Reference {
  const text = cell.trim();
  if (!text.startsWith("[")) return { text, link: null };
  const textEnd = matching(text, 0, "[", "]");
  if (textEnd < 0 || text[textEnd] !== "(") return { text, link: null };
  const linkEnd = matching(text, textEnd, "(", ")");
  if (linkEnd < 0) return { text, link: null };
  let link = text.slice(textEnd + 1, linkEnd - 1).trim();
  if (link.startsWith("<") && link.endsWith(">")) link = link.slice(1, -1).trim();
  return { text: text.slice(1, textEnd - 1), link: link === "" ? null : link };
}

/** Number → reference, from every reference row of the text; the first row of a number wins. */
export function parseReferenceTable(chapter: string): Map<number, Reference> {
  const table = new Map<number, Reference>();
  for (const line of chapter.split("\n")) {
    const row = REFERENCE_ROW.exec(line);
    if (!row) continue;
    const n = Number(row[1]);
    if (table.has(n)) continue;
    const rest = line.slice(row[0].length);
    const end = rest.lastIndexOf("|");
    table.set(n, readCitationCell(end >= 0 ? rest.slice(0, end) : rest));
  }
  return table;
}
