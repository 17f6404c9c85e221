// The text of a streamed reply in the parts it arrived in (one part per
// display update). The panel draws a growing reply from its parts, so an
// update costs what arrived: reading the joined text of a long reply at all
// (even its head, or a trim) makes the engine copy every character of it
// into one flat string again, update after update.
//
// Parts hang off the message object itself (a weak map), so they go with it
// and a message changed any other way simply has none.

const partsOf = new WeakMap<object, readonly string[]>();

/** `message`, known to have `content` equal to `parts` joined. */
export function withParts<T extends { content: string }>(message: T, parts: readonly string[]): T {
  partsOf.set(message, parts);
  return message;
}

/** The parts the content of `message` arrived in (joined they are its content), when known. */
export function replyParts(message: object): readonly string[] | undefined {
  return partsOf.get(message);
}

/** `next` keeps the parts of `prev` when it has the same content (the same string, not a copy). */
export function carryParts<T extends { content: string }>(prev: T, next: T): T {
  const parts = partsOf.get(prev);
  if (parts && next !== prev && !partsOf.has(next) && next.content === prev.content) partsOf.set(next, parts);
  return next;
}

/** Whether `text` (arriving as `parts`, when known) is empty or white space only. */
export function isBlankText(text: string, parts?: readonly string[]): boolean {
  if (!parts) return text.trim() === "";
  // A part that is not blank ends the search: mostly the first.
  return !parts.some((p) => p.trim() !== "");
}

/** The first `count` characters of `text` (all of it when shorter), read from as few of its parts as needed. */
export function textHead(text: string, parts: readonly string[] | undefined, count: number): string {
  if (text.length <= count) return text;
  if (!parts) return text.slice(0, count);
  let head = "";
  for (const p of parts) {
    if (head.length >= count) break;
    head += p.length > count - head.length ? p.slice(0, count - head.length) : p;
  }
  return head;
}
