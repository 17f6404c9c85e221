// The state and actions of the AI settings dialog: the stored-key flag, the
// model list fetch (on open, on a typed key after a pause, on refresh), the
// connection test and saving the key. The key lives in this component's state
// and the configuration store's session keys only; it is handed to the native
// side and never logged.
import { useCallback, useEffect, useRef, useState } from "react";
import { aiKeyStatus, aiListModels, aiSetKey, aiTest, filterAllowedModels, useAiConfigStore } from "./aiConfig";
import { KEY_STATUS_SLOW, KEY_STATUS_WAIT_MS, keySaveFailureText } from "./keyStoreText";
import { rejectionText } from "../platform/commandError";

export const KEY_FETCH_DELAY_MS = 500;

type TestResult = { ok: true } | { ok: false; error: string } | null;

function errorText(e: unknown): string {
  const text = rejectionText(e);
  if (text !== null) return text;
  if (e instanceof Error) return e.message;
  return String(e);
}

/** Fetches the provider's models with the given key (null: the stored one) and keeps a non-empty list. */
export async function fetchProviderModels(provider: string, baseUrl: string, key: string | null): Promise<string[]> {
  const list = filterAllowedModels(provider, await aiListModels(provider, baseUrl, key));
  if (list.length > 0) useAiConfigStore.getState().setModels(provider, list);
  return list;
}

export function useAiSettings(onClose: () => void) {
  const provider = useAiConfigStore((s) => s.provider);
  const [keyInput, setKeyInput] = useState("");
  const [stored, setStored] = useState(false);
  const [showKey, setShowKey] = useState(false);
  const [loading, setLoading] = useState(false);
  const [testing, setTesting] = useState(false);
  const [saving, setSaving] = useState(false);
  const [testResult, setTestResult] = useState<TestResult>(null);
  const [statusNote, setStatusNote] = useState<string | null>(null);
  // The key did not reach the system store: it works for this run only.
  const [saveFailed, setSaveFailed] = useState(false);
  const rememberedKey = useRef("");
  const liveProvider = useRef(provider);
  liveProvider.current = provider;
  const keyInputRef = useRef(keyInput);
  keyInputRef.current = keyInput;

  const fetchModels = useCallback(async (key?: string) => {
    const config = useAiConfigStore.getState();
    const forProvider = config.provider;
    const chosen = key || keyInputRef.current.trim() || config.sessionKeys[forProvider] || null;
    setLoading(true);
    try {
      const list = await fetchProviderModels(forProvider, config.baseUrl, chosen);
      const now = useAiConfigStore.getState();
      if (list.length > 0 && now.provider === forProvider && (now.model === "" || !list.includes(now.model))) now.setModel(list[0]);
    } catch {
      // the list simply stays as it was
    } finally {
      setLoading(false);
    }
  }, []);

  // On open and on every change of the provider.
  useEffect(() => {
    setStored(false);
    setStatusNote(null);
    setSaveFailed(false);
    let live = true;
    // A keyring prompt may hold the check: say so after a while, and take
    // its answer whenever it comes.
    const slow = setTimeout(() => live && setStatusNote(KEY_STATUS_SLOW), KEY_STATUS_WAIT_MS);
    aiKeyStatus(provider)
      .then((has) => {
        clearTimeout(slow);
        if (!live) return;
        setStatusNote(null);
        setStored(has === true);
        if (has === true && useAiConfigStore.getState().modelsOf(provider).length === 0) void fetchModels();
      })
      .catch(() => clearTimeout(slow));
    setTestResult(null);
    const session = useAiConfigStore.getState().sessionKeys[provider] ?? "";
    setKeyInput(session);
    keyInputRef.current = session;
    rememberedKey.current = session;
    return () => {
      live = false;
      clearTimeout(slow);
    };
  }, [provider, fetchModels]);

  // A typed key fetches the models once it rests, once per distinct key.
  useEffect(() => {
    const key = keyInput.trim();
    if (key === "" || key === rememberedKey.current) return;
    const timer = setTimeout(() => {
      if (key === rememberedKey.current) return;
      rememberedKey.current = key;
      void fetchModels(key);
    }, KEY_FETCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [keyInput, fetchModels]);

  const test = async () => {
    const { provider: p, model, baseUrl } = useAiConfigStore.getState();
    setTestResult(null);
    setTesting(true);
    try {
      await aiTest(p, model, baseUrl, keyInput.trim() || null);
      if (liveProvider.current === p) setTestResult({ ok: true });
    } catch (e) {
      if (liveProvider.current === p) setTestResult({ ok: false, error: errorText(e) });
    } finally {
      setTesting(false);
    }
  };

  const save = async () => {
    const p = useAiConfigStore.getState().provider;
    const key = keyInput.trim();
    setSaving(true);
    try {
      if (key !== "") {
        useAiConfigStore.getState().setSessionKey(p, key);
        await aiSetKey(p, key);
        setSaveFailed(false);
        void fetchModels(key);
        setKeyInput("");
      }
      setSaving(false);
      onClose();
    } catch (e) {
      setSaving(false);
      setSaveFailed(true);
      setTestResult({ ok: false, error: keySaveFailureText(e) });
    }
  };

  const hasSessionKey = useAiConfigStore((s) => (s.sessionKeys[provider] ?? "") !== "");

  return {
    provider,
    keyInput,
    setKeyInput,
    configured: stored || (hasSessionKey && !saveFailed),
    /** A key of this run that the system store did not take. */
    sessionOnly: !stored && hasSessionKey && saveFailed,
    statusNote,
    showKey,
    toggleShowKey: () => setShowKey((v) => !v),
    loading,
    testing,
    saving,
    testResult,
    refreshModels: () => void fetchModels(),
    test,
    save,
  };
}

const PROXY_SCHEMES = ["http://", "https://", "socks5://"];

/** Whether a proxy text is acceptable as typed (empty means none). */
export function proxyLooksValid(text: string): boolean {
  const t = text.trim();
  return t === "" || PROXY_SCHEMES.some((s) => t.startsWith(s));
}

const LOOPBACK_HOST = /^(localhost|127(?:\.\d{1,3}){3}|\[::1\])$/i;

/** An http:// address off this machine: the key would cross the network unencrypted. */
export function sendsKeyInClear(baseUrl: string): boolean {
  const text = baseUrl.trim();
  if (!/^http:\/\//i.test(text)) return false;
  try {
    return !LOOPBACK_HOST.test(new URL(text).hostname);
  } catch {
    return true;
  }
}
