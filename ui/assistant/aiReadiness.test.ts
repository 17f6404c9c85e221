import { installMockTransport } from "../platform/mock";
import { useAiReadiness } from "../shell/aiStatus";
import { providerById, useAiConfigStore } from "./aiConfig";
import { watchAiReadiness } from "./aiReadiness";

const settle = () => new Promise((r) => setTimeout(r, 0));

test("ready once a model is chosen and a key is typed or stored for the provider", async () => {
  const mock = installMockTransport();
  mock.on("ai_key_status", ({ provider }) => provider === "qwen");
  useAiConfigStore.setState({ provider: "deepseek", model: "", baseUrl: providerById("deepseek")!.baseUrl, sessionKeys: {} });
  const stop = watchAiReadiness();
  await settle();
  expect(useAiReadiness.getState()).toMatchObject({ ready: false, providerName: "DeepSeek" });
  useAiConfigStore.getState().setModel("deepseek-chat");
  expect(useAiReadiness.getState().ready).toBe(false);
  useAiConfigStore.getState().setSessionKey("deepseek", "sk-1");
  expect(useAiReadiness.getState().ready).toBe(true);
  useAiConfigStore.getState().setProvider("qwen");
  expect(useAiReadiness.getState()).toMatchObject({ ready: false, providerName: "通义千问" });
  useAiConfigStore.getState().setModel("qwen3.6-plus");
  await settle();
  expect(useAiReadiness.getState().ready).toBe(true);
  stop();
  useAiConfigStore.getState().setModel("");
  expect(useAiReadiness.getState().ready).toBe(true);
});
