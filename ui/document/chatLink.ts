// What the document side needs of the AI conversations, kept behind one
// small seam so that documents work before and without the assistant: the
// assistant's chat store installs its own link when it loads.
import { create } from "zustand";

export interface ChatLink {
  /** Stops a running AI exchange of the document. */
  stop(docId: string): void;
  /** Forgets the document's conversation. */
  clear(docId: string): void;
  /** Tells the conversation that node ids changed ([old, new] pairs). */
  noteIdChanges(docId: string, pairs: [string, string][]): void;
}

const idle: ChatLink = { stop() {}, clear() {}, noteIdChanges() {} };
let current: ChatLink = idle;

export function setChatLink(link: ChatLink | null): void {
  current = link ?? idle;
}

export function chatLink(): ChatLink {
  return current;
}

/** Documents whose AI exchange is running; the chat store keeps it current. */
export const useChatActivity = create<{ streaming: Record<string, boolean> }>()(() => ({ streaming: {} }));

export function setChatStreaming(docId: string, streaming: boolean): void {
  useChatActivity.setState((s) => ({ streaming: { ...s.streaming, [docId]: streaming } }));
}
