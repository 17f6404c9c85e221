// Which chat services have a key, found when the model menu opens; their
// model lists are fetched on the way (failures leave a list as it was).
import { useCallback, useRef, useState } from "react";
import { aiKeyStatus, aiProviders, useAiConfigStore, type AiProvider } from "../aiConfig";
import { fetchProviderModels } from "../useAiSettings";

function listUrlOf(p: AiProvider): string {
  return p.custom ? useAiConfigStore.getState().baseUrl : p.baseUrl;
}

function fetchQuietly(p: AiProvider, key: string | null): void {
  const url = listUrlOf(p);
  if (url.trim() === "") return;
  fetchProviderModels(p.id, url, key).catch(() => {});
}

export function useProvidersWithKey(): { withKey: readonly string[]; scan: () => void } {
  const [withKey, setWithKey] = useState<readonly string[]>([]);
  const scanId = useRef(0);

  const scan = useCallback(() => {
    const id = ++scanId.current;
    const config = useAiConfigStore.getState();
    const found = new Set<string>();
    const publish = () => {
      if (scanId.current === id)
        setWithKey(
          aiProviders()
            .filter((p) => found.has(p.id))
            .map((p) => p.id),
        );
    };
    for (const p of aiProviders()) {
      const session = config.sessionKeys[p.id] ?? "";
      if (session !== "") {
        found.add(p.id);
        if (config.modelsOf(p.id).length === 0) fetchQuietly(p, session);
        continue;
      }
      aiKeyStatus(p.id)
        .then((stored) => {
          if (stored !== true) return;
          found.add(p.id);
          publish();
          fetchQuietly(p, null);
        })
        .catch(() => {});
    }
    publish();
  }, []);

  return { withKey, scan };
}
