// The report's AI conclusion speaks through the assistant's configuration and
// chat client: the configured provider and model, the key of this session or
// the one in the key store.
import { setConclusionChatService } from "../export/report/aiConclusion";
import { aiCancel, aiChatCall, useAiConfigStore } from "./aiConfig";

function current() {
  const s = useAiConfigStore.getState();
  return {
    provider: s.provider,
    model: s.model,
    baseUrl: s.baseUrl,
    key: Object.hasOwn(s.sessionKeys, s.provider) ? s.sessionKeys[s.provider] : null,
  };
}

export function installConclusionService(): void {
  setConclusionChatService({
    config: current,
    chat(conversationId, messages, onEvent) {
      const c = current();
      return aiChatCall(conversationId, c.provider, c.model, c.baseUrl, messages, c.key, false, false, onEvent);
    },
    cancel(conversationId) {
      void aiCancel(conversationId);
    },
  });
}
