// What the frame shows of the assistant (status bar, tab spinners). The
// assistant's configuration and proposal stores keep these values current
// once they are loaded; until then the assistant counts as not configured.
import { create } from "zustand";

export interface AiReadiness {
  /** A key is known for the configured provider and a model is chosen. */
  ready: boolean;
  /** Display name of the configured provider (its id when it has none). */
  providerName: string;
  /** Documents with an active proposal session. */
  proposing: Record<string, boolean>;
}

export const useAiReadiness = create<AiReadiness>()(() => ({ ready: false, providerName: "", proposing: {} }));

export type AiStatus = "streaming" | "ready" | "unconfigured";

export function aiStatusOf(streaming: boolean, ready: boolean): AiStatus {
  if (streaming) return "streaming";
  return ready ? "ready" : "unconfigured";
}
