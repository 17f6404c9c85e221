// Pure helpers of the AI panel: model capabilities and names, mentions, the
// message a send builds, and which pasted or chosen files become images.
import { nodesInOrder, type Project } from "../../document/projectModel";

/** Whether images can be attached for the model. */
export function isVisionModel(model: string): boolean {
  const id = model.trim().toLowerCase();
  if (id === "") return false;
  if (id.startsWith("deepseek-chat") || id.startsWith("deepseek-reasoner") || id.startsWith("deepseek-coder")) return false;
  return !id.includes("gpt-3.5");
}

/** The part of a model id after its last "/". */
export function modelShortName(id: string): string {
  return id.slice(id.lastIndexOf("/") + 1);
}

export interface Mention {
  id: string;
  label: string;
}

export interface MentionQuery {
  query: string;
  start: number;
  end: number;
}

/**
 * The "@…" being typed just before the caret, if any: an "@" at the start, after white space or
 * after any character that cannot end the name part of an e-mail address ("给@M" as much as
 * "给 @M"; Chinese text puts no blank before it), followed by neither white space nor "@".
 */
export function mentionQueryAt(text: string, caret: number): MentionQuery | null {
  const before = text.slice(0, caret);
  const m = /(?:^|[^A-Za-z0-9._%+-])@([^\s@]*)$/.exec(before);
  if (!m) return null;
  const query = m[1];
  return { query, start: caret - query.length - 1, end: caret };
}

const MENTION_LIMIT = 8;

/** Nodes whose id or label contains the query (case ignored), at most 8, in the node table's order. */
export function mentionCandidates(project: Project, query: string): Mention[] {
  const q = query.toLowerCase();
  const out: Mention[] = [];
  for (const node of nodesInOrder(project.tree)) {
    if (out.length >= MENTION_LIMIT) break;
    if (node.id.toLowerCase().includes(q) || node.label.toLowerCase().includes(q)) out.push({ id: node.id, label: node.label });
  }
  return out;
}

/** The text with the mention query taken out and runs of white space folded into one blank. */
export function withoutMentionQuery(text: string, q: MentionQuery): string {
  return (text.slice(0, q.start) + text.slice(q.end)).replace(/\s{2,}/g, " ");
}

export const mentionChipText = (m: Mention) => m.id + "「" + m.label + "」";

/** What a send hands to the chat store: the trimmed text and the mention suffix, joined by a blank. */
export function composeMessage(text: string, mentions: readonly Mention[]): string {
  const suffix = mentions.length > 0 ? "（涉及节点：" + mentions.map(mentionChipText).join("、") + "）" : "";
  return [text.trim(), suffix].filter((p) => p !== "").join(" ");
}

export const MAX_IMAGES = 5;
export const MAX_IMAGE_BYTES = 5 * 1024 * 1024;

/** The files that fit into the free places: images of at most 5 MiB, in order. */
export function imageFilesToAttach<F extends { type: string; size: number }>(files: readonly F[], attached: number): F[] {
  const free = Math.max(0, MAX_IMAGES - attached);
  return files.filter((f) => f.type.startsWith("image/") && f.size <= MAX_IMAGE_BYTES).slice(0, free);
}
