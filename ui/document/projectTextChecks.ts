// Checks of a parsed project file before the loader reads it: how deep its
// values nest (a value nested too deep cannot be written back, and walking it
// would exhaust the stack) and whether its texts are valid Unicode (a lone
// UTF-16 surrogate cannot cross to the native side).

/** Deepest nesting of arrays and objects a project file may hold (the project's own members need five). */
export const MAX_NESTING = 200;

/** Longest node id, in characters: the drawing lays out an id's text whole. */
export const MAX_ID_LENGTH = 100;

/** A file refused because it is past one of the program's limits, not because it is damaged. */
export class ProjectLimitError extends Error {}

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
const LONE_SURROGATES = new RegExp(LONE_SURROGATE.source, "g");

function hasLoneSurrogate(text: string): boolean {
  return LONE_SURROGATE.test(text);
}

/** The text with each lone surrogate replaced by U+FFFD. */
export function withoutLoneSurrogates(text: string): string {
  return text.replace(LONE_SURROGATES, "\uFFFD");
}

/**
 * Walks the parsed value with a stack of its own. Fails with a
 * `ProjectLimitError` when arrays and objects nest deeper than `MAX_NESTING`;
 * otherwise tells whether some text or member name holds a lone surrogate.
 */
export function inspectParsed(value: unknown): { loneSurrogates: boolean } {
  let loneSurrogates = false;
  const pending: [unknown, number][] = [[value, 1]];
  while (pending.length > 0) {
    const [v, depth] = pending.pop()!;
    if (typeof v === "string") {
      if (!loneSurrogates && hasLoneSurrogate(v)) loneSurrogates = true;
      continue;
    }
    if (v === null || typeof v !== "object") continue;
    if (depth > MAX_NESTING) throw new ProjectLimitError("文件中的数据嵌套过深（超过 " + MAX_NESTING + " 层）");
    if (Array.isArray(v)) {
      for (const item of v) pending.push([item, depth + 1]);
      continue;
    }
    for (const [key, item] of Object.entries(v)) {
      if (!loneSurrogates && hasLoneSurrogate(key)) loneSurrogates = true;
      pending.push([item, depth + 1]);
    }
  }
  return { loneSurrogates };
}

/**
 * A copy of the value (nested at most `MAX_NESTING` deep) with each lone
 * surrogate in its texts and member names replaced by U+FFFD. Fails when two
 * member names of one object would become the same.
 */
export function repairLoneSurrogates(value: unknown): unknown {
  if (typeof value === "string") return withoutLoneSurrogates(value);
  if (value === null || typeof value !== "object") return value;
  if (Array.isArray(value)) return value.map(repairLoneSurrogates);
  const out: Record<string, unknown> = {};
  for (const [key, item] of Object.entries(value)) {
    const name = withoutLoneSurrogates(key);
    if (Object.prototype.hasOwnProperty.call(out, name)) {
      throw new Error("文件中有只差无效字符的同名成员：" + JSON.stringify(key));
    }
    Object.defineProperty(out, name, { value: repairLoneSurrogates(item), enumerable: true, writable: true, configurable: true });
  }
  return out;
}

/** The first characters of a long text, for a message. */
export function preview(text: string, length = 16): string {
  const chars = Array.from(text);
  return chars.length <= length ? text : chars.slice(0, length).join("") + "…";
}
