// Text from the model that becomes project data (node names, candidate
// causes) is cleaned of control characters and of the characters that
// change the direction of text: a name such as "阀门\u202E漏泄" would show
// reversed on the canvas and go into the saved file as it is.
import type { AgentToolCall } from "./toolTypes";

// C0 controls but tab and line feed, DEL, C1 controls; the bidirectional
// marks, embeddings, overrides and isolates.
// eslint-disable-next-line no-control-regex
const UNSAFE = /[\u0000-\u0008\u000B-\u001F\u007F-\u009F\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;

export const CLEANED_NOTE = "已去掉名称里的控制字符和文字方向控制符（如 U+202E、U+0000），名称按清理后的文字保存";

/** The text without control and direction characters. */
function cleanModelText(text: string): string {
  return text.replace(UNSAFE, "");
}

/** The arguments of each tool whose strings become names or texts of the project. */
const TEXT_ARGUMENTS: Record<string, readonly string[]> = {
  add_child: ["label"],
  rename: ["label"],
  clear_tree: ["top_label"],
  propose_children: ["rename"],
};

function cleanString(value: unknown, changed: { any: boolean }): unknown {
  if (typeof value !== "string") return value;
  const clean = cleanModelText(value);
  if (clean !== value) changed.any = true;
  return clean;
}

/** The call with its project texts cleaned, and whether anything was taken out. */
export function cleanToolCall<T extends Pick<AgentToolCall, "name" | "args">>(call: T): { call: T; cleaned: boolean } {
  const keys = TEXT_ARGUMENTS[call.name];
  if (!keys && call.name !== "propose_children") return { call, cleaned: false };
  const changed = { any: false };
  const args: Record<string, unknown> = { ...call.args };
  for (const key of keys ?? []) if (key in args) args[key] = cleanString(args[key], changed);
  if (call.name === "propose_children" && Array.isArray(args.children)) {
    args.children = args.children.map((entry: unknown) => {
      if (entry === null || typeof entry !== "object" || Array.isArray(entry)) return entry;
      const raw = entry as Record<string, unknown>;
      return { ...raw, label: cleanString(raw.label, changed), rationale: cleanString(raw.rationale, changed) };
    });
  }
  return changed.any ? { call: { ...call, args }, cleaned: true } : { call, cleaned: false };
}
