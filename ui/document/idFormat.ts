// Ids for display: natural order, subscript numbers, TeX.

const SUBSCRIPT_DIGITS = "₀₁₂₃₄₅₆₇₈₉";

/** [prefix, trailing digits]; [id, ""] when the id does not end in a digit. */
export function splitId(id: string): [string, string] {
  const match = /^(.*?)([0-9]+)$/s.exec(id);
  return match ? [match[1], match[2]] : [id, ""];
}

export function subscriptId(id: string): string {
  const [prefix, digits] = splitId(id);
  return prefix + [...digits].map((d) => SUBSCRIPT_DIGITS[Number(d)]).join("");
}

// Ids come from files and may hold any character: each one that TeX reads as
// markup is written as the symbol itself, so an id never becomes a command.
const TEX_SAFE: Record<string, string> = {
  "\\": "\\backslash{}",
  "{": "\\{",
  "}": "\\}",
  $: "\\$",
  "&": "\\&",
  "#": "\\#",
  "%": "\\%",
  _: "\\_",
  "^": "\\text{\\textasciicircum}",
  "~": "\\text{\\textasciitilde}",
};

/** The id as literal text inside a TeX formula. */
function texEscape(text: string): string {
  return text.replace(/[\\{}$&#%_^~]/g, (c) => TEX_SAFE[c]);
}

export function texId(id: string): string {
  const [prefix, digits] = splitId(id);
  return digits ? "\\mathrm{" + texEscape(prefix) + "}_{" + digits + "}" : "\\mathrm{" + texEscape(id) + "}";
}

function compareDigits(a: string, b: string): number {
  // numeric comparison of arbitrarily long digit runs
  const x = a.replace(/^0+(?=.)/, "");
  const y = b.replace(/^0+(?=.)/, "");
  if (x.length !== y.length) return x.length < y.length ? -1 : 1;
  return x < y ? -1 : x > y ? 1 : 0;
}

/** Natural id order: prefix, then number (X2 before X10). */
export function compareIds(a: string, b: string): number {
  const [pa, da] = splitId(a);
  const [pb, db] = splitId(b);
  if (pa !== pb) return pa.localeCompare(pb);
  if (!da || !db) return da ? 1 : db ? -1 : 0;
  return compareDigits(da, db);
}

export function sortIds(ids: readonly string[]): string[] {
  return [...ids].sort(compareIds);
}

export function formatIdList(ids: readonly string[], separator = ", "): string {
  return sortIds(ids).map(subscriptId).join(separator);
}
