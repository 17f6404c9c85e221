// The AI settings of the web UI: the catalogue of chat services, the
// configuration store and its persistence. API keys live only in memory here
// (and, when the user saves one, in the system's credential store through the
// native side): the persisted record has exactly four fields and no key.
import { create } from "zustand";
import { Channel, invoke } from "../platform";

export interface AiProvider {
  id: string;
  name: string;
  baseUrl: string;
  custom: boolean;
}

const DASHSCOPE_NATIVE = "https://dashscope.aliyuncs.com/api/v1";
const DASHSCOPE_COMPATIBLE = "https://dashscope.aliyuncs.com/compatible-mode/v1";

const DEFAULT_PROVIDERS: readonly AiProvider[] = [
  { id: "deepseek", name: "DeepSeek", baseUrl: "https://api.deepseek.com/v1", custom: false },
  { id: "qwen", name: "通义千问", baseUrl: DASHSCOPE_NATIVE, custom: false },
  { id: "openai", name: "OpenAI", baseUrl: "https://api.openai.com/v1", custom: false },
  { id: "siliconflow", name: "硅基流动", baseUrl: "https://api.siliconflow.cn/v1", custom: false },
  { id: "custom", name: "自定义", baseUrl: "", custom: true },
];

let catalogue: readonly AiProvider[] = DEFAULT_PROVIDERS;

/** The chat services in display order. */
export function aiProviders(): readonly AiProvider[] {
  return catalogue;
}

/** Replaces the catalogue (tests point a service at a loopback server); null restores it. */
export function setAiProviders(entries: readonly AiProvider[] | null): void {
  catalogue = entries ?? DEFAULT_PROVIDERS;
}

export function providerById(id: string): AiProvider | undefined {
  return catalogue.find((p) => p.id === id);
}

/** Providers whose fetched model lists are cut down to these ids. */
const modelAllowList: Readonly<Record<string, readonly string[]>> = {
  qwen: ["qwen3.7-max", "qwen3.7-plus", "qwen3.6-plus", "qwen3.6-flash", "qwen3.5-omni-plus"],
  siliconflow: [
    "deepseek-ai/DeepSeek-V4-Pro",
    "deepseek-ai/DeepSeek-V4-Flash",
    "Qwen/Qwen3.6-35B-A3B",
    "Qwen/Qwen3.5-122B-A10B",
    "Qwen/Qwen3.5-27B",
    "zai-org/GLM-5.2",
    "moonshotai/Kimi-K2.7-Code",
    "MiniMaxAI/MiniMax-M2.5",
    "meituan-longcat/LongCat-2.0",
    "stepfun-ai/Step-3.5-Flash",
    "inclusionAI/Ling-flash-2.0",
  ],
};

export function filterAllowedModels(provider: string, list: readonly string[]): string[] {
  const allowed = Object.prototype.hasOwnProperty.call(modelAllowList, provider) ? modelAllowList[provider] : null;
  return allowed ? list.filter((id) => allowed.includes(id)) : [...list];
}

/** Stored base URLs that are replaced on load, per provider. */
const baseUrlRewrites: Readonly<Record<string, Readonly<Record<string, string>>>> = {
  qwen: { [DASHSCOPE_COMPATIBLE]: DASHSCOPE_NATIVE },
};

export function normalizeBaseUrl(provider: string, url: string): string {
  const table = Object.prototype.hasOwnProperty.call(baseUrlRewrites, provider) ? baseUrlRewrites[provider] : null;
  return table && Object.prototype.hasOwnProperty.call(table, url) ? table[url] : url;
}

/** Whether the model reasons before it answers (the "思考" switch is offered only then). */
export function isReasoningModel(model: string): boolean {
  const id = model.trim().toLowerCase();
  if (id === "") return false;
  const name = id.slice(id.lastIndexOf("/") + 1);
  return (
    /(?:^|[^a-z])o[1-9](?![a-z0-9])/.test(name) ||
    /^deepseek-(?:reasoner|r|v[4-9])/.test(name) ||
    /qwen3(?:[.-]|$)/.test(name) ||
    name.includes("thinking") ||
    name.includes("reasoner")
  );
}

// ---- persistence -----------------------------------------------------------

export const AI_CONFIG_KEY = "kolve.aiConfig";

interface StoredAiConfig {
  provider: string;
  model: string;
  baseUrl: string;
  proxy: string;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

function defaults(): StoredAiConfig {
  const first = catalogue[0];
  return { provider: first.id, model: "", baseUrl: first.baseUrl, proxy: "" };
}

export function loadAiConfig(): StoredAiConfig {
  let parsed: unknown;
  try {
    const text = storage()?.getItem(AI_CONFIG_KEY);
    if (text === null || text === undefined) return defaults();
    parsed = JSON.parse(text);
  } catch {
    return defaults();
  }
  if (parsed === null || typeof parsed !== "object" || typeof (parsed as StoredAiConfig).provider !== "string") {
    return defaults();
  }
  const raw = parsed as Record<string, unknown>;
  const str = (v: unknown) => (typeof v === "string" ? v : "");
  const provider = raw.provider as string;
  return { provider, model: str(raw.model), baseUrl: normalizeBaseUrl(provider, str(raw.baseUrl)), proxy: str(raw.proxy) };
}

function saveAiConfig(config: StoredAiConfig): void {
  const { provider, model, baseUrl, proxy } = config;
  try {
    storage()?.setItem(AI_CONFIG_KEY, JSON.stringify({ provider, model, baseUrl, proxy }));
  } catch {
    // A full or unavailable storage keeps the settings for this run only.
  }
}

// ---- the store -------------------------------------------------------------

interface AiConfigState extends StoredAiConfig {
  /** Provider id → API key typed or saved since the program started (memory only). */
  sessionKeys: Record<string, string>;
  /** Provider id → model ids fetched since the program started (memory only). */
  modelsByProvider: Record<string, string[]>;
  thinking: boolean;

  setThinking(flag: boolean): void;
  setSessionKey(provider: string, key: string): void;
  setModels(provider: string, list: readonly string[]): void;
  modelsOf(provider: string): string[];
  setProvider(id: string): void;
  setModel(id: string): void;
  setBaseUrl(url: string): void;
  setProxy(text: string): void;
}

export const useAiConfigStore = create<AiConfigState>()((set, get) => {
  const persist = (fields: Partial<StoredAiConfig>) => {
    set(fields);
    saveAiConfig(get());
  };
  return {
    ...loadAiConfig(),
    sessionKeys: {},
    modelsByProvider: {},
    thinking: false,

    setThinking: (thinking) => set({ thinking: thinking === true }),
    setSessionKey: (provider, key) => set((s) => ({ sessionKeys: { ...s.sessionKeys, [provider]: key } })),
    setModels: (provider, list) => set((s) => ({ modelsByProvider: { ...s.modelsByProvider, [provider]: [...list] } })),
    modelsOf: (provider) => {
      const lists = get().modelsByProvider;
      return Object.prototype.hasOwnProperty.call(lists, provider) ? lists[provider] : [];
    },
    setProvider: (id) => {
      const entry = providerById(id);
      if (!entry) return;
      if (entry.custom) persist({ provider: id });
      else persist({ provider: id, model: "", baseUrl: entry.baseUrl });
    },
    setModel: (model) => persist({ model }),
    setBaseUrl: (baseUrl) => persist({ baseUrl }),
    setProxy: (proxy) => persist({ proxy }),
  };
});

/** The proxy to send: the store's, or null when it is empty. */
function currentProxy(): string | null {
  const proxy = useAiConfigStore.getState().proxy;
  return proxy === "" ? null : proxy;
}

// ---- the native AI commands ------------------------------------------------

/** One stream event of `ai_chat`, tagged by `kind`. */
export type StreamEvent =
  | { kind: "delta"; text: string }
  | { kind: "reasoning"; text: string }
  | { kind: "tool_calls"; calls: WireStreamToolCall[] }
  | { kind: "usage"; prompt: number; completion: number; cached: number }
  | { kind: "sources"; sources: SearchSource[] }
  | { kind: "done"; finish_reason: string | null }
  | { kind: "error"; message: string };

/** A completed tool call as the stream delivers it (arguments as the model wrote them). */
export interface WireStreamToolCall {
  id: string;
  name: string;
  arguments: string;
}

export interface SearchSource {
  index: number;
  title: string;
  url: string;
  site_name: string;
}

/** A message of the `messages` argument of `ai_chat`. */
export interface ChatMessage {
  role: "system" | "user" | "assistant" | "tool";
  content: unknown;
  tool_calls?: unknown;
  tool_call_id?: string;
}

const keyOrNull = (key: string | null | undefined): string | null => (key ? key : null);

export function aiSetKey(provider: string, key: string): Promise<void> {
  return invoke<null>("ai_set_key", { provider, key }).then(() => undefined);
}

export function aiKeyStatus(provider: string): Promise<boolean> {
  return invoke<boolean>("ai_key_status", { provider });
}

export function aiTest(provider: string, model: string, baseUrl: string, key?: string | null): Promise<null> {
  return invoke<null>("ai_test", { provider, model, baseUrl, key: keyOrNull(key), proxy: currentProxy() });
}

export function aiListModels(provider: string, baseUrl: string, key?: string | null): Promise<string[]> {
  return invoke<string[]>("ai_list_models", { provider, baseUrl, key: keyOrNull(key), proxy: currentProxy() });
}

/**
 * Streams one chat request: every message of the call's own channel goes to
 * `onEvent`; resolves when the command has finished.
 */
export async function aiChatCall(
  docId: string,
  provider: string,
  model: string,
  baseUrl: string,
  messages: readonly ChatMessage[],
  key: string | null | undefined,
  thinking: boolean,
  json: boolean,
  onEvent: (event: StreamEvent) => void,
  tools?: readonly unknown[] | null,
  toolChoice?: string | null,
  search?: boolean,
): Promise<void> {
  const on = new Channel<StreamEvent>(onEvent);
  try {
    await invoke("ai_chat", {
      docId,
      provider,
      model,
      baseUrl,
      messages,
      key: keyOrNull(key),
      thinking,
      json,
      tools: tools ?? null,
      toolChoice: toolChoice ?? null,
      search: search ?? true,
      proxy: currentProxy(),
      on,
    });
  } finally {
    on.close();
  }
}

/** Asks the native side to cancel the document's running request; failures are swallowed. */
export async function aiCancel(docId: string): Promise<void> {
  try {
    await invoke("ai_cancel", { docId });
  } catch {
    // Nothing to cancel, or the bridge is gone: either way nothing runs.
  }
}
