// Shows the AI settings dialog while the UI store has it open.
import { useCallback } from "react";
import { useUiStore } from "../shell/uiStore";
import { AiSettingsDialog } from "./AiSettingsDialog";

export function AiSettingsHost() {
  const open = useUiStore((s) => s.aiSettingsOpen);
  const close = useCallback(() => useUiStore.getState().setAiSettingsOpen(false), []);
  return open ? <AiSettingsDialog onClose={close} /> : null;
}
