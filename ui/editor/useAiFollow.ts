// While the active document's assistant turn streams, a wheel or a pan by the
// user frees the camera: the assistant's edits stop moving the view until a
// new message is sent or the follow button is pressed.
import { type RefObject, useEffect } from "react";
import { useChatActivity } from "../document/chatLink";
import { useUiStore } from "../shell/uiStore";

export function useAiFollow(host: RefObject<HTMLDivElement | null>, panning: boolean, docId: string): { showFollow: boolean } {
  const streaming = useChatActivity((s) => s.streaming[docId] === true);
  const free = useUiStore((s) => s.aiCameraFree);

  useEffect(() => {
    if (panning && streaming && !useUiStore.getState().aiCameraFree) useUiStore.getState().setAiCameraFree(true);
  }, [panning, streaming]);

  useEffect(() => {
    const el = host.current;
    if (!el || !streaming) return;
    const onWheel = () => {
      if (!useUiStore.getState().aiCameraFree) useUiStore.getState().setAiCameraFree(true);
    };
    el.addEventListener("wheel", onWheel, { passive: true });
    return () => el.removeEventListener("wheel", onWheel);
  }, [host, streaming]);

  return { showFollow: streaming && free };
}

/** The follow button: follow the assistant again, repeating its last focus request. */
export function resumeAiFollow(): void {
  const ui = useUiStore.getState();
  ui.setAiCameraFree(false);
  const last = ui.focusRequest;
  if (last) ui.requestFocusNode(last.nodeId, { select: false, withTop: last.withTop });
}
