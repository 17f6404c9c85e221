// Keeps the frame's AI readiness (the status bar's mark) in step with the
// configuration: ready once a model is chosen and a key is known for the
// provider, typed in this run or stored in the credential store.
import { useAiReadiness } from "../shell/aiStatus";
import { aiKeyStatus, providerById, useAiConfigStore } from "./aiConfig";

export function watchAiReadiness(): () => void {
  const stored = new Map<string, boolean>();
  let stopped = false;

  const publish = () => {
    const s = useAiConfigStore.getState();
    const hasKey = (s.sessionKeys[s.provider] ?? "") !== "" || stored.get(s.provider) === true;
    useAiReadiness.setState({ ready: hasKey && s.model.trim() !== "", providerName: providerById(s.provider)?.name ?? s.provider });
  };
  const ask = (provider: string) => {
    aiKeyStatus(provider)
      .then((has) => {
        if (stopped) return;
        stored.set(provider, has === true);
        publish();
      })
      .catch(() => {});
  };

  ask(useAiConfigStore.getState().provider);
  publish();
  const unsubscribe = useAiConfigStore.subscribe((s, prev) => {
    if (s.provider !== prev.provider || s.sessionKeys !== prev.sessionKeys) ask(s.provider);
    publish();
  });
  return () => {
    stopped = true;
    unsubscribe();
  };
}
