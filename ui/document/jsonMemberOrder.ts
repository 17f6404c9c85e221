// The order in which an object's members stand in a JSON text. A parsed
// object cannot tell it: integer-like keys ("9", "1") are listed first, in
// numeric order, whatever the text says.

const WHITESPACE = new Set([" ", "\t", "\n", "\r"]);
const VALUE_END = new Set([",", "}", "]", " ", "\t", "\n", "\r"]);

interface Container {
  isObject: boolean;
  /** How many steps of the path lead to this container; -1 when it is off the path. */
  depth: number;
}

/**
 * The member names of the object found at `path` (member names from the
 * root), in the order of the text, each name once, where it first stands.
 * When the path occurs more than once (repeated members), the last one
 * counts, as in `JSON.parse`. Null when the path names no object. The text
 * must be valid JSON (parse it first); the scan keeps its own stack, so deep
 * nesting cannot exhaust the call stack.
 */
export function memberOrderAt(text: string, path: readonly string[]): string[] | null {
  const stack: Container[] = [];
  let found: string[] | null = null;
  let names: string[] | null = null;
  let nameSeen: Set<string> | null = null;
  let nextDepth = 0;
  let expectName = false;
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (WHITESPACE.has(c) || c === ":") {
      i++;
    } else if (c === "{" || c === "[") {
      const depth = c === "{" ? nextDepth : -1;
      stack.push({ isObject: c === "{", depth });
      if (c === "{" && depth === path.length) {
        names = [];
        nameSeen = new Set();
        found = names;
      }
      expectName = c === "{";
      nextDepth = -1;
      i++;
    } else if (c === "}" || c === "]") {
      stack.pop();
      i++;
    } else if (c === ",") {
      expectName = stack[stack.length - 1]?.isObject ?? false;
      i++;
    } else if (c === '"') {
      const start = i++;
      while (text[i] !== '"') i += text[i] === "\\" ? 2 : 1;
      i++;
      const top = stack[stack.length - 1];
      if (top?.isObject && expectName) {
        const name = JSON.parse(text.slice(start, i)) as string;
        expectName = false;
        if (top.depth === path.length && names && nameSeen && !nameSeen.has(name)) {
          nameSeen.add(name);
          names.push(name);
        }
        nextDepth = top.depth >= 0 && top.depth < path.length && name === path[top.depth] ? top.depth + 1 : -1;
      } else {
        nextDepth = -1;
      }
    } else {
      while (i < text.length && !VALUE_END.has(text[i])) i++;
      nextDepth = -1;
    }
  }
  return found;
}
