// The key a keyboard event names, for shortcuts. WebKitGTK reports some keys as "Unidentified"
// (Shift+Tab arrives as ISO_Left_Tab with `code` "Tab"), and an input method may report "Process":
// there the physical key's `code` names it. Letters come back in lower case.

interface KeyEventLike {
  key: string;
  code?: string;
}

const UNRELIABLE = new Set(["", "Unidentified", "Process", "Dead"]);

function keyOfCode(code: string): string {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1].toLowerCase();
  const digit = /^(?:Digit|Numpad)([0-9])$/.exec(code);
  if (digit) return digit[1];
  if (code === "NumpadEnter") return "Enter";
  return code;
}

/** The event's key: `key` where it is reliable, else what `code` names; letters in lower case. */
export function keyOf(e: KeyEventLike): string {
  const key = typeof e.key === "string" ? e.key : "";
  if (!UNRELIABLE.has(key)) return key.length === 1 ? key.toLowerCase() : key;
  return keyOfCode(typeof e.code === "string" ? e.code : "");
}
