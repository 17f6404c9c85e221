import {
  AI_CONFIG_KEY,
  aiCancel,
  aiChatCall,
  aiKeyStatus,
  aiListModels,
  aiProviders,
  aiSetKey,
  aiTest,
  filterAllowedModels,
  isReasoningModel,
  loadAiConfig,
  normalizeBaseUrl,
  providerById,
  setAiProviders,
  useAiConfigStore,
  type StreamEvent,
} from "./aiConfig";
import { installStorage, MemoryStorage } from "../shell/testing/memoryStorage";
import { installMockTransport } from "../platform/mock";

const COMPAT = "https://dashscope.aliyuncs.com/compatible-mode/v1";
const NATIVE = "https://dashscope.aliyuncs.com/api/v1";

let storage: MemoryStorage;
function reset(seed?: unknown) {
  storage = new MemoryStorage();
  if (seed !== undefined) storage.seed(AI_CONFIG_KEY, typeof seed === "string" ? seed : JSON.stringify(seed));
  installStorage(storage);
  useAiConfigStore.setState({ ...loadAiConfig(), sessionKeys: {}, modelsByProvider: {}, thinking: false });
}
const stored = () => JSON.parse(storage.getItem(AI_CONFIG_KEY)!);
const s = () => useAiConfigStore.getState();

beforeEach(() => reset());

test("the catalogue in display order, and a table tests can replace", () => {
  const builtIn = aiProviders();
  expect(builtIn.map((p) => [p.id, p.name, p.custom])).toEqual([
    ["deepseek", "DeepSeek", false],
    ["qwen", "通义千问", false],
    ["openai", "OpenAI", false],
    ["siliconflow", "硅基流动", false],
    ["custom", "自定义", true],
  ]);
  expect(providerById("qwen")!.baseUrl).toBe(NATIVE);
  expect(providerById("custom")!.baseUrl).toBe("");
  expect(providerById("nope")).toBeUndefined();
  setAiProviders([{ id: "deepseek", name: "DeepSeek", baseUrl: "http://127.0.0.1:1/v1", custom: false }]);
  try {
    expect(loadAiConfig().baseUrl).toBe("http://127.0.0.1:1/v1");
  } finally {
    setAiProviders(null);
  }
  // null puts the built-in catalogue back, whole
  expect(aiProviders()).toEqual(builtIn);
});

describe("loading", () => {
  const cases: [string, unknown, object][] = [
    ["nothing stored", undefined, { provider: "deepseek", model: "", baseUrl: "https://api.deepseek.com/v1", proxy: "" }],
    ["not JSON", "{", { provider: "deepseek", model: "" }],
    ["provider not a string", { provider: 3, model: "m" }, { provider: "deepseek", model: "" }],
    ["fields of the wrong type", { provider: "openai", model: 1, baseUrl: null }, { provider: "openai", model: "", baseUrl: "", proxy: "" }],
    ["an unknown provider is kept", { provider: "acme", model: "m", baseUrl: "u", proxy: "p" }, { provider: "acme", model: "m", baseUrl: "u", proxy: "p" }],
    ["qwen at the compatible endpoint", { provider: "qwen", model: "qwen3.7-max", baseUrl: COMPAT, proxy: "" }, { baseUrl: NATIVE }],
    ["the same URL for another provider", { provider: "custom", baseUrl: COMPAT }, { baseUrl: COMPAT }],
  ];
  test.each(cases)("%s", (_name, seed, expected) => {
    reset(seed);
    expect(loadAiConfig()).toMatchObject(expected);
  });

  test("an unreadable storage gives the defaults and a failing write is ignored", () => {
    storage = new MemoryStorage("all");
    installStorage(storage);
    expect(loadAiConfig().provider).toBe("deepseek");
    expect(() => s().setModel("x")).not.toThrow();
    expect(s().model).toBe("x");
  });
});

describe("the store", () => {
  test("switching to custom keeps model and URL; back to a catalogue entry restores its URL and clears the model", () => {
    s().setProvider("openai");
    s().setModel("gpt-4o");
    s().setProxy("http://127.0.0.1:8080");
    s().setProvider("custom");
    expect(stored()).toEqual({ provider: "custom", model: "gpt-4o", baseUrl: "https://api.openai.com/v1", proxy: "http://127.0.0.1:8080" });
    s().setProvider("openai");
    expect(stored()).toEqual({ provider: "openai", model: "", baseUrl: "https://api.openai.com/v1", proxy: "http://127.0.0.1:8080" });
    s().setProvider("nope");
    expect(s().provider).toBe("openai");
    s().setBaseUrl("http://x/v1");
    expect(stored().baseUrl).toBe("http://x/v1");
  });

  test("keys, model lists and the thinking switch stay in memory: the stored record never holds more than its four fields", () => {
    const key = "sk-secret-123";
    const actions: (() => void)[] = [
      () => s().setSessionKey("deepseek", key),
      () => s().setModels("deepseek", ["deepseek-chat"]),
      () => s().setThinking(true),
      () => s().setProvider("qwen"),
      () => s().setModel("qwen3.7-max"),
      () => s().setSessionKey("qwen", key),
      () => s().setBaseUrl("http://127.0.0.1/v1"),
      () => s().setProxy(""),
      () => s().setProvider("custom"),
    ];
    for (const act of actions) {
      act();
      const text = storage.getItem(AI_CONFIG_KEY) ?? "{}";
      expect(text).not.toContain(key);
      expect(Object.keys(JSON.parse(text)).every((k) => ["provider", "model", "baseUrl", "proxy"].includes(k))).toBe(true);
      for (let i = 0; i < storage.length; i++) expect(storage.getItem(storage.key(i)!)).not.toContain(key);
    }
    expect(s().sessionKeys).toEqual({ deepseek: key, qwen: key });
    expect(s().modelsOf("deepseek")).toEqual(["deepseek-chat"]);
    expect(s().modelsOf("openai")).toEqual([]);
    expect(s().thinking).toBe(true);
  });
});

test("allow-lists keep the list's own order; other providers keep their whole list", () => {
  expect(filterAllowedModels("qwen", ["qwen-max", "qwen3.6-plus", "qwen3.7-max"])).toEqual(["qwen3.6-plus", "qwen3.7-max"]);
  expect(filterAllowedModels("siliconflow", ["x", "zai-org/GLM-5.2"])).toEqual(["zai-org/GLM-5.2"]);
  expect(filterAllowedModels("deepseek", ["a", "b"])).toEqual(["a", "b"]);
  expect(normalizeBaseUrl("qwen", COMPAT)).toBe(NATIVE);
  expect(normalizeBaseUrl("qwen", COMPAT + "/")).toBe(COMPAT + "/");
});

describe("isReasoningModel", () => {
  const yes = [
    "deepseek-reasoner",
    "deepseek-r1",
    "Qwen/Qwen3-32B",
    "o3-mini",
    "gpt-o1",
    "deepseek-v4-flash",
    "o1",
    " O4 ",
    "qwen3",
    "qwen3.7-max",
    "deepseek-ai/DeepSeek-V4-Pro",
    "kimi-thinking",
    "x/my-reasoner",
    "gpt-o4.5",
  ];
  const no = [
    "deepseek-chat",
    "qwen-max",
    "gpt-4o",
    "qwen2.5-72b",
    "deepseek-v3",
    "",
    "   ",
    "pro1",
    "o10",
    "o3x",
    "o1/gpt-4o",
    "qwen30",
    "deepseek-v3.2",
    "deepseek-v10",
  ];
  test.each([...yes.map((m): [string, boolean] => [m, true]), ...no.map((m): [string, boolean] => [m, false])])("%j → %s", (model, expected) => {
    expect(isReasoningModel(model)).toBe(expected);
  });
});

describe("the command wrappers", () => {
  test("each sends its command with one object; empty keys and proxies go as null", async () => {
    const mock = installMockTransport();
    mock
      .on("ai_set_key", () => null)
      .on("ai_key_status", () => true)
      .on("ai_test", () => null)
      .on("ai_list_models", () => ["m1"])
      .on("ai_cancel", () => {
        throw "无此会话";
      });
    s().setProxy("");
    await aiSetKey("qwen", "sk-1");
    expect(await aiKeyStatus("qwen")).toBe(true);
    await aiTest("qwen", "m", "u", "");
    s().setProxy("socks5://127.0.0.1:1080");
    expect(await aiListModels("qwen", "u", "sk-2")).toEqual(["m1"]);
    await expect(aiCancel("d1")).resolves.toBeUndefined();
    expect(mock.calls).toEqual([
      { cmd: "ai_set_key", args: { provider: "qwen", key: "sk-1" } },
      { cmd: "ai_key_status", args: { provider: "qwen" } },
      { cmd: "ai_test", args: { provider: "qwen", model: "m", baseUrl: "u", key: null, proxy: null } },
      { cmd: "ai_list_models", args: { provider: "qwen", baseUrl: "u", key: "sk-2", proxy: "socks5://127.0.0.1:1080" } },
      { cmd: "ai_cancel", args: { docId: "d1" } },
    ]);
  });

  test("rejections pass their text on", async () => {
    installMockTransport().on("ai_set_key", () => {
      throw "密钥库不可用";
    });
    await expect(aiSetKey("qwen", "k")).rejects.toBe("密钥库不可用");
  });

  test("aiChatCall: a new channel per call, every message to onEvent, defaults for the optional arguments", async () => {
    const mock = installMockTransport();
    mock.on("ai_chat", (args, send) => {
      send(args.on, { kind: "delta", text: "你" });
      send(args.on, { kind: "done", finish_reason: "stop" });
      return null;
    });
    const events: StreamEvent[] = [];
    await aiChatCall("d", "deepseek", "deepseek-chat", "u", [{ role: "user", content: "hi" }], undefined, false, false, (e) => events.push(e));
    await aiChatCall("d", "deepseek", "deepseek-chat", "u", [], "sk", true, true, () => {}, [{ type: "function" }], "required", false);
    expect(events).toEqual([
      { kind: "delta", text: "你" },
      { kind: "done", finish_reason: "stop" },
    ]);
    const [first, second] = mock.calls.map((c) => c.args);
    expect(first).toEqual({
      docId: "d",
      provider: "deepseek",
      model: "deepseek-chat",
      baseUrl: "u",
      messages: [{ role: "user", content: "hi" }],
      key: null,
      thinking: false,
      json: false,
      tools: null,
      toolChoice: null,
      search: true,
      proxy: null,
      on: { __channel__: 1 },
    });
    expect(second).toMatchObject({
      key: "sk",
      thinking: true,
      json: true,
      tools: [{ type: "function" }],
      toolChoice: "required",
      search: false,
      on: { __channel__: 2 },
    });
    mock.on("ai_chat", () => {
      throw "请先配置 API Key";
    });
    await expect(aiChatCall("d", "p", "m", "u", [], null, false, false, () => {})).rejects.toBe("请先配置 API Key");
  });
});
