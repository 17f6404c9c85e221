// When a WebDriver session drives the page (the end-to-end tests), the
// assistant's core is reachable as `__kolveAssistant`, so a test can run a
// turn through the real bridge before and without the panel.
import { aiChatCall, useAiConfigStore } from "./aiConfig";
import { aiDebugLog } from "./aiDebugLog";
import { roundToolCalls, runAgentLoop } from "./agentLoop";
import { chatProfile } from "./profiles";
import { useChatStore } from "./chatStore";
import { acceptProposals, refillProposals, startProposeSession, useProposeStore } from "./propose";
import { isMajorTool, runDocumentTool, toolStepLabel } from "./tools";

export function exposeAssistantToAutomation(): void {
  if (typeof navigator === "undefined" || !navigator.webdriver) return;
  (globalThis as Record<string, unknown>).__kolveAssistant = {
    aiChatCall,
    aiDebugLog,
    chatProfile,
    isMajorTool,
    roundToolCalls,
    runAgentLoop,
    runDocumentTool,
    toolStepLabel,
    useAiConfigStore,
    useChatStore,
    useProposeStore,
    startProposeSession,
    refillProposals,
    acceptProposals,
  };
}
