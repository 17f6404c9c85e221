// Default names of exported files.

const FORBIDDEN_CHARS = /[/\\:*?"<>|]/g;
// eslint-disable-next-line no-control-regex
const CONTROL_CHARS = /[\u0000-\u001f]/g;
const MAX_UNITS = 100;

/** Cuts to at most `max` UTF-16 units without splitting a surrogate pair. */
function cutAtCodePoint(text: string, max: number): string {
  if (text.length <= max) return text;
  const last = text.charCodeAt(max - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? max - 1 : max);
}

/**
 * A file name made from free text: characters that no file system accepts,
 * control characters, runs of dots and leading dots removed, at most 100
 * UTF-16 units; the fallback when nothing is left.
 */
export function sanitizeFileName(text: string | null | undefined, fallback = "未命名"): string {
  let name = (text ?? "").trim();
  name = name.replace(FORBIDDEN_CHARS, "").replace(CONTROL_CHARS, "");
  name = name
    .replace(/\.{2,}/g, "")
    .replace(/^\.+/, "")
    .trim();
  name = cutAtCodePoint(name, MAX_UNITS);
  return name === "" ? fallback : name;
}
