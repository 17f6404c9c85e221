// One message of a document's conversation with the assistant, as the chat
// keeps and shows it. Its own file: the store and a round both name it.
import type { AgentStep } from "./agentLoop";
import type { SearchSource } from "./aiConfig";

export interface ConversationMessage {
  /** Stable within the program run: a round's updates find their message by it. */
  key: string;
  role: "user" | "assistant";
  content: string;
  // user messages
  images?: string[];
  apiText?: string;
  immersive?: boolean;
  hidden?: boolean;
  // assistant messages
  steps?: AgentStep[];
  reasoning?: string;
  sources?: SearchSource[];
  /** The user stopped the turn while this round ran. */
  stopped?: boolean;
  /** The round's request failed with this text (the content shows it after the failure heading). */
  failure?: string;
}
