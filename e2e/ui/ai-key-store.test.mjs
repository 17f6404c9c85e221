// End-to-end test of the AI settings dialog in the real program when the
// Secret Service cannot be reached (the session bus address names a socket
// that does not exist): saving a key tells the user in the dialog's words,
// the key stays usable for this run, and the field does not claim 已配置.
// Screenshots go to $KOLVE_E2E_SHOTS (default: the scratch folder).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { waitFor } from "../host/webdriver.mjs";
import { scratch } from "../host/rig.mjs";
import { clickOn as clickOnOf, sessionHelpers, startAssistantRig, typeKeys as typeKeysOf } from "./page-rig.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });

const KEY = "sk-e2e-nostore-7d21";
const WAIT = { timeout: 30000 };
const DIALOG = '[role="dialog"][aria-label="AI 设置"]';

let rig;
let session;

const { page, screenshot } = sessionHelpers(() => session, shots);
const clickOn = (selector, text = null) => clickOnOf(session, selector, text, WAIT);

before(async () => {
  // The program (started by WebDriver) finds no bus at this address.
  process.env.DBUS_SESSION_BUS_ADDRESS = "unix:path=" + path.join(scratch, "no-such-bus");
  rig = await startAssistantRig();
  ({ session } = rig);
});

after(async () => {
  if (rig) await rig.stop();
});

test("saving a key without a reachable Secret Service says so in the dialog and keeps the key for this run", async () => {
  await page(
    (baseUrl) => {
      const A = __kolveAssistant;
      const S = __kolveStores;
      S.useDocumentStore.getState().newTab();
      S.useUiStore.getState().setAiCollapsed(false);
      const config = A.useAiConfigStore.getState();
      config.setProvider("custom");
      config.setBaseUrl(baseUrl);
      config.setModel("deepseek-chat");
      config.setSessionKey("custom", "");
      return true;
    },
    rig.server.url("/v1"),
  );
  await clickOn('[data-ai-panel] [aria-label="AI 设置"]');
  await waitFor(() => page((d) => document.querySelector(d) !== null, DIALOG), { ...WAIT, what: "the dialog" });
  await clickOn('input[aria-label="API Key"]');
  await typeKeysOf(session, KEY);
  await clickOn("button", "保存");

  const shown = await waitFor(() => page(() => document.querySelector("[data-test-result=error]")?.textContent ?? null), {
    ...WAIT,
    what: "the save failure",
  });
  assert.match(shown, /^●未能保存 API Key：连接不上系统钥匙串（Secret Service/);
  assert.match(shown, /请确认它已安装并在运行。这次运行期间仍可使用它，重启程序后需要重新输入。$/);
  assert.doesNotMatch(shown, /Couldn't|Could not|secure storage/);
  const state = await page((d) => ({
    open: document.querySelector(d) !== null,
    text: document.querySelector(d).textContent,
    sessionKey: __kolveAssistant.useAiConfigStore.getState().sessionKeys.custom,
  }), DIALOG);
  assert.equal(state.open, true, "the dialog stays open");
  assert.ok(!state.text.includes("（已配置）"), "the field does not claim a stored key");
  assert.ok(state.text.includes("（未存入钥匙串，仅本次运行有效）"), state.text);
  assert.equal(state.sessionKey, KEY);
  assert.equal(await page(() => __kolve.invoke("ai_key_status", { provider: "custom" })), false);
  const refusal = await page(() =>
    __kolve.invoke("ai_set_key", { provider: "custom", key: "sk-direct" }).then(
      () => null,
      (e) => e,
    ),
  );
  assert.equal(refusal?.code, "key_store_unreachable", JSON.stringify(refusal));
  await screenshot("ai-settings-no-key-store");
});
