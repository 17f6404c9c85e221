import { expect, test } from "vitest";
import { keySaveFailureText } from "./keyStoreText";

const linux = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15";
const store = "系统钥匙串（Secret Service，如 GNOME 钥匙串 / KWallet）";
const sessionOnly = "这次运行期间仍可使用它，重启程序后需要重新输入。";

test.each([
  [
    "a store that cannot be reached",
    { code: "key_store_unreachable", message: "Couldn't access platform secure storage: Could not connect" },
    "未能保存 API Key：连接不上" + store + "，请确认它已安装并在运行。" + sessionOnly,
  ],
  [
    "a store left locked",
    { code: "key_store_locked", message: "Platform secure storage stayed locked: locked collection" },
    "未能保存 API Key：" + store + "的解锁提示被取消，钥匙串仍是锁定的。" + sessionOnly,
  ],
  [
    "a store that refused the write",
    { code: "key_store_failed", message: "Platform secure storage failure: the entry was not written" },
    "未能保存 API Key：" + store + "拒绝了写入。" + sessionOnly,
  ],
  // The code decides, never the wording: the same English text without a code is only shown.
  [
    "the store's words without a code",
    "Couldn't access platform secure storage: Could not connect",
    "未能保存 API Key：Couldn't access platform secure storage: Could not connect",
  ],
  ["a refusal of the key itself", " API Key 含有控制字符，未保存 ", "未能保存 API Key：API Key 含有控制字符，未保存"],
  ["a coded refusal of another kind", { code: "internal", message: "command ai_set_key failed" }, "未能保存 API Key：command ai_set_key failed"],
  ["an error of the page", new Error("bridge gone"), "未能保存 API Key：bridge gone"],
])("%s", (_, error, text) => {
  expect(keySaveFailureText(error, linux)).toBe(text);
});
