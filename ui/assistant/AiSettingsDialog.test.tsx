// @vitest-environment jsdom
import { act } from "react";
import { vi } from "vitest";
import { installMockTransport, type MockTransport } from "../platform/mock";
import { installStorage, MemoryStorage } from "../shell/testing/memoryStorage";
import { byLabel, byText, cleanup, click, key, render, settle, typeInto } from "../shell/testing/render";
import { providerById, useAiConfigStore } from "./aiConfig";
import { AiSettingsDialog } from "./AiSettingsDialog";
import { KeyGuideDialog } from "./KeyGuideDialog";
import { keyGuides } from "./keyGuides";
import { KEY_STATUS_WAIT_MS, keyStoreNote } from "./keyStoreText";
import { KEY_FETCH_DELAY_MS, proxyLooksValid, sendsKeyInClear } from "./useAiSettings";

let mock: MockTransport;
let storage: MemoryStorage;

function resetConfig(provider = "deepseek", model = "") {
  useAiConfigStore.setState({ provider, model, baseUrl: providerById(provider)!.baseUrl, proxy: "", sessionKeys: {}, modelsByProvider: {}, thinking: false });
}

beforeEach(() => {
  storage = new MemoryStorage();
  installStorage(storage);
  mock = installMockTransport();
  mock.on("ai_key_status", () => false);
  mock.on("ai_list_models", () => ["m1", "m2"]);
  mock.on("ai_set_key", () => null);
  mock.on("ai_test", () => null);
  mock.on("open_url", () => null);
  resetConfig();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const calls = (cmd: string) => mock.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

function open(onClose = () => {}) {
  const view = render(<AiSettingsDialog onClose={onClose} />);
  return { ...view, dialog: () => document.querySelector('[role="dialog"][aria-label="AI 设置"]') };
}

function chooseProvider(name: string) {
  click(document.querySelector("[data-provider-select]")!);
  click(byText(name, document, "[role=option] span"));
}

test("the key note follows the platform", () => {
  expect(keyStoreNote("Mozilla/5.0 (Windows NT 10.0; Win64; x64)")).toBe("仅存本机 Windows 凭据管理器，绝不写入 .kolve 项目文件或代码库。");
  expect(keyStoreNote("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)")).toContain("macOS 钥匙串");
  expect(keyStoreNote("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15")).toContain("Secret Service");
});

describe("AI settings dialog", { timeout: 30000 }, () => {
  test("choosing 自定义 keeps the model and base URL and makes both editable; back to OpenAI clears the model", async () => {
    resetConfig("openai", "gpt-4o");
    open();
    await settle();
    expect((byLabel("接口地址") as HTMLInputElement).readOnly).toBe(true);
    expect(byLabel("模型").tagName).toBe("SELECT");
    chooseProvider("自定义");
    await settle();
    const model = byLabel("模型") as HTMLInputElement;
    expect([model.tagName, model.value, model.placeholder]).toEqual(["INPUT", "gpt-4o", "填写模型名称，如 gpt-4o"]);
    const url = byLabel("接口地址") as HTMLInputElement;
    expect([url.readOnly, url.value]).toEqual([false, "https://api.openai.com/v1"]);
    typeInto(url, "http://127.0.0.1:9000/v1");
    expect(useAiConfigStore.getState().baseUrl).toBe("http://127.0.0.1:9000/v1");
    expect(document.querySelector("[data-base-url-warning]")).toBeNull();
    typeInto(url, "http://192.0.2.7/v1");
    expect(document.querySelector("[data-base-url-warning]")!.textContent).toContain("明文");
    chooseProvider("OpenAI");
    expect(useAiConfigStore.getState()).toMatchObject({ provider: "openai", model: "", baseUrl: "https://api.openai.com/v1" });
    expect(document.querySelector("[data-provider-badge=openai] svg")).not.toBeNull();
  });

  test("a typed key fetches the models 500 ms after the last keystroke, once per distinct key; the first becomes the model", async () => {
    vi.useFakeTimers();
    open();
    await act(async () => {});
    const field = byLabel("API Key") as HTMLInputElement;
    expect([field.type, field.getAttribute("autocomplete"), field.getAttribute("spellcheck")]).toEqual(["password", "off", "false"]);
    expect(byLabel("模型").textContent).toBe("配置密钥后点右侧刷新获取模型");
    typeInto(field, "sk-a");
    act(() => vi.advanceTimersByTime(300));
    typeInto(field, "sk-ab");
    act(() => vi.advanceTimersByTime(KEY_FETCH_DELAY_MS - 1));
    expect(calls("ai_list_models")).toEqual([]);
    await act(async () => vi.advanceTimersByTime(1));
    expect(calls("ai_list_models")).toEqual([{ provider: "deepseek", baseUrl: "https://api.deepseek.com/v1", key: "sk-ab", proxy: null }]);
    expect(useAiConfigStore.getState().model).toBe("m1");
    expect(useAiConfigStore.getState().modelsByProvider.deepseek).toEqual(["m1", "m2"]);
    typeInto(field, " sk-ab ");
    await act(async () => vi.advanceTimersByTime(KEY_FETCH_DELAY_MS * 2));
    typeInto(field, "sk-abc");
    await act(async () => vi.advanceTimersByTime(KEY_FETCH_DELAY_MS));
    expect(calls("ai_list_models").map((c) => c.key)).toEqual(["sk-ab", "sk-abc"]);
    click(byLabel("显示 Key"));
    expect(field.type).toBe("text");
    expect(storage.getItem("kolve.aiConfig")).not.toContain("sk-");
  });

  test("a stored key shows （已配置） and fetches the models with the stored key when none are known", async () => {
    mock.on("ai_key_status", () => true);
    open();
    await settle();
    await settle();
    expect(document.body.textContent).toContain("API Key（已配置）");
    expect((byLabel("API Key") as HTMLInputElement).placeholder).toBe("已配置，如需更换请重新输入");
    expect(calls("ai_list_models")).toEqual([{ provider: "deepseek", baseUrl: "https://api.deepseek.com/v1", key: null, proxy: null }]);
    expect([...byLabel("模型").querySelectorAll("option")].map((o) => o.textContent)).toEqual(["m1", "m2"]);
  });

  test("the proxy hint table", () => {
    open();
    const table: [string, boolean][] = [
      ["", true],
      ["127.0.0.1:7890", false],
      ["socks5://127.0.0.1:1080", true],
      ["  http://127.0.0.1:7890", true],
      ["https://proxy.example:443", true],
      ["ftp://proxy.example", false],
      ["SOCKS5://x", false],
    ];
    for (const [text, ok] of table) {
      expect(proxyLooksValid(text)).toBe(ok);
      typeInto(byLabel("代理（可选）"), text);
      expect(useAiConfigStore.getState().proxy).toBe(text);
      expect(document.querySelector("[data-proxy-hint]")!.textContent).toBe(
        ok ? "OpenAI 等海外服务直连不通时，填 Clash/V2Ray 的代理端口（支持 http/https/socks5）。" : "代理地址须以 http://、https:// 或 socks5:// 开头",
      );
    }
  });

  test("the clear-text warning: http:// off this machine only", () => {
    const table: [string, boolean][] = [
      ["http://api.example.com/v1", true],
      ["http://10.0.0.2:8000/v1", true],
      ["http://127.0.0.1:8080/v1", false],
      ["http://127.9.9.9/v1", false],
      ["http://localhost:11434/v1", false],
      ["http://[::1]:8000/v1", false],
      ["HTTP://Example.com", true],
      ["https://api.example.com/v1", false],
      ["", false],
    ];
    expect(table.map(([url]) => sendsKeyInClear(url))).toEqual(table.map(([, warn]) => warn));
  });

  test("测试连接 shows 测试中… while running, then 连接正常 or the error text", async () => {
    let answer: (v: unknown) => void = () => {};
    mock.on("ai_test", () => new Promise((r) => (answer = r)));
    open();
    typeInto(byLabel("API Key"), "sk-t");
    click(byText("测试连接", document, "button"));
    expect(byText("测试中…", document, "button").hasAttribute("disabled")).toBe(true);
    await act(async () => answer(null));
    expect(document.querySelector("[data-test-result=ok]")!.textContent).toBe("●连接正常");
    expect(calls("ai_test")[0]).toMatchObject({ provider: "deepseek", key: "sk-t", proxy: null });
    mock.on("ai_test", () => {
      throw "未配置 API Key";
    });
    typeInto(byLabel("API Key"), "");
    await act(async () => click(byText("测试连接", document, "button")));
    await settle();
    expect(document.querySelector("[data-test-result=error]")!.textContent).toBe("●未配置 API Key");
    expect(calls("ai_test")[1].key).toBeNull();
  });

  test("保存 stores the key in the credential store and closes; an empty key only closes; a failure keeps the dialog open", async () => {
    const onClose = vi.fn();
    open(onClose);
    await act(async () => click(byText("保存", document, "button")));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(calls("ai_set_key")).toEqual([]);

    typeInto(byLabel("API Key"), "  sk-save  ");
    await act(async () => click(byText("保存", document, "button")));
    await settle();
    expect(calls("ai_set_key")).toEqual([{ provider: "deepseek", key: "sk-save" }]);
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(calls("ai_list_models").at(-1)!.key).toBe("sk-save");
    expect(useAiConfigStore.getState().sessionKeys.deepseek).toBe("sk-save");

    mock.on("ai_set_key", () => {
      throw "无法写入系统钥匙串：Secret Service 不可用";
    });
    typeInto(byLabel("API Key"), "sk-fail");
    await act(async () => click(byText("保存", document, "button")));
    await settle();
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(document.querySelector("[data-test-result=error]")!.textContent).toBe("●未能保存 API Key：无法写入系统钥匙串：Secret Service 不可用");
    expect(useAiConfigStore.getState().sessionKeys.deepseek).toBe("sk-fail");
    expect(byText("保存", document, "button").hasAttribute("disabled")).toBe(false);
    expect(JSON.stringify([...Array(storage.length).keys()].map((i) => storage.getItem(storage.key(i)!)))).not.toContain("sk-");
  });

  test("without a Secret Service the save says so in the dialog's words and the field does not claim 已配置", async () => {
    mock.on("ai_set_key", () => {
      throw { code: "key_store_unreachable", message: "Couldn't access platform secure storage: Could not connect: No such file or directory" };
    });
    const onClose = vi.fn();
    open(onClose);
    await settle();
    typeInto(byLabel("API Key"), "sk-nostore");
    await act(async () => click(byText("保存", document, "button")));
    await settle();
    expect(onClose).not.toHaveBeenCalled();
    const shown = document.querySelector("[data-test-result=error]")!.textContent!;
    expect(shown).toContain("未能保存 API Key：连接不上系统钥匙串（Secret Service");
    expect(shown).not.toMatch(/Couldn't|Could not/);
    expect(document.body.textContent).not.toContain("（已配置）");
    expect(document.body.textContent).toContain("（未存入钥匙串，仅本次运行有效）");
    expect(useAiConfigStore.getState().sessionKeys.deepseek).toBe("sk-nostore");
  });

  test("a cancelled unlock prompt is told as cancelled, not as a store that cannot be reached", async () => {
    mock.on("ai_set_key", () => {
      throw { code: "key_store_locked", message: "Platform secure storage stayed locked: Cannot create an item in a locked collection" };
    });
    open();
    await settle();
    typeInto(byLabel("API Key"), "sk-locked");
    await act(async () => click(byText("保存", document, "button")));
    await settle();
    const shown = document.querySelector("[data-test-result=error]")!.textContent!;
    expect(shown).toContain("的解锁提示被取消");
    expect(shown).not.toContain("连接不上");
    expect(shown).not.toMatch(/locked collection/);
  });

  test("the key note names this platform's store; a status check held by a keyring prompt says so and still answers", async () => {
    vi.useFakeTimers();
    let answer!: (v: boolean) => void;
    mock.on("ai_key_status", () => new Promise<boolean>((r) => (answer = r)));
    open();
    await act(async () => {});
    expect(document.body.textContent).toContain("仅存本机系统钥匙串（Secret Service");
    expect(document.body.textContent).not.toContain("Windows 凭据管理器");
    expect(document.querySelector("[data-key-status-note]")).toBeNull();
    await act(async () => vi.advanceTimersByTime(KEY_STATUS_WAIT_MS));
    expect(document.querySelector("[data-key-status-note]")!.textContent).toContain("没有应答");
    await act(async () => answer(true));
    expect(document.querySelector("[data-key-status-note]")).toBeNull();
    expect(document.body.textContent).toContain("API Key（已配置）");
  });

  test("如何获取？ opens the provider's guide above the dialog; 自定义 has none", async () => {
    open();
    click(byText("如何获取？", document, "button"));
    expect(document.querySelector('[role="dialog"][aria-label="获取 DeepSeek API Key"]')).not.toBeNull();
    key({ key: "Escape" });
    expect(document.querySelector("[data-key-guide]")).toBeNull();
    expect(document.querySelector('[role="dialog"][aria-label="AI 设置"]')).not.toBeNull();
    chooseProvider("自定义");
    expect(document.body.textContent).not.toContain("如何获取？");
  });
});

describe("key guides", { timeout: 30000 }, () => {
  test("four steps per guide, titles and links as listed", () => {
    const titles = Object.fromEntries(Object.entries(keyGuides).map(([id, g]) => [id, [g.brand, ...g.steps.map((s) => s.title), g.steps[0].link?.label]]));
    expect(titles).toEqual({
      deepseek: ["DeepSeek", "打开 DeepSeek 开放平台", "进入 API keys 页面", "创建一个新的 API Key", "复制，粘回 Kolve", "打开 DeepSeek 官网"],
      qwen: ["通义千问", "打开阿里云百炼平台", "进入 API-KEY 管理", "创建一个新的 API Key", "复制，粘回 Kolve", "打开阿里云百炼"],
      siliconflow: ["硅基流动", "打开硅基流动控制台", "进入 API 密钥页面", "新建一个密钥", "复制，粘回 Kolve", "打开硅基流动"],
      openai: ["OpenAI", "打开 OpenAI 平台", "进入 API keys 页面", "创建新的 Secret Key", "复制，粘回 Kolve", "打开 OpenAI 平台"],
    });
    for (const g of Object.values(keyGuides)) {
      expect(g.steps.map((s) => s.icon)).toEqual(["globe", "key", "plus", "copy"]);
      expect(g.steps[0].link!.url).toMatch(/^https:\/\//);
      expect(g.steps.slice(1).every((s) => !s.link)).toBe(true);
    }
    expect(render(<KeyGuideDialog provider="custom" onClose={() => {}} />).container.innerHTML).toBe("");
  });

  test("openai: arrows move within the steps, the fourth step ends with 完成, the link opens outside", () => {
    const onClose = vi.fn();
    render(<KeyGuideDialog provider="openai" onClose={onClose} />);
    const counter = () => document.querySelector("[data-guide-step]")!.textContent!;
    expect(counter()).toContain("第 1 步 / 共 4 步");
    expect(byText("上一步", document, "button").hasAttribute("disabled")).toBe(true);
    click(byText("打开 OpenAI 平台", document, "button"));
    expect(calls("open_url")).toEqual([{ url: "https://platform.openai.com/api-keys" }]);
    key({ key: "ArrowLeft" });
    expect(counter()).toContain("第 1 步");
    key({ key: "ArrowRight" });
    click(byText("下一步", document, "button"));
    key({ key: "ArrowRight" });
    expect(counter()).toContain("第 4 步 / 共 4 步");
    expect(document.querySelector("[data-guide-step] b")).not.toBeNull();
    key({ key: "ArrowRight" });
    expect(counter()).toContain("第 4 步");
    expect(document.querySelectorAll("[data-guide-dot=current]").length).toBe(1);
    expect(document.body.textContent).not.toContain("下一步");
    key({ key: "ArrowLeft" });
    expect(counter()).toContain("第 3 步");
    key({ key: "ArrowRight" });
    click(byText("完成", document, "button"));
    expect(onClose).toHaveBeenCalledTimes(1);
    click(document.querySelector("[data-key-guide]")!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
