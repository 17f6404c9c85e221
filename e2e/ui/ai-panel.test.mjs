// End-to-end tests of the AI panel in the real program: requests typed into
// the panel's composer with real keys, replies streamed by the loopback AI
// server, the steps and the tree growing on the canvas, stop, the confirm
// card, the rail, and the settings dialog storing a key in a real Secret
// Service (gnome-keyring on a private bus) and testing the connection.
// Screenshots go to $KOLVE_E2E_SHOTS (default: the scratch folder).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, beforeEach, test } from "node:test";
import { openaiReply } from "../host/ai-responders.mjs";
import { sse, streamReply } from "../host/ai-server.mjs";
import { TestKeyring } from "../host/keyring.mjs";
import { waitFor } from "../host/webdriver.mjs";
import { scratch } from "../host/rig.mjs";
import { actions as actionsOf, clickOn as clickOnOf, sessionHelpers, startAssistantRig, typeKeys as typeKeysOf } from "./page-rig.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });

const KEY = "sk-e2e-panel-51c9";
const WAIT = { timeout: 30000 };
const ENTER = "\uE007";
const ESCAPE = "\uE00C";

let server;
let keyring;
let session;
let rig;

const { page, screenshot } = sessionHelpers(() => session, shots);

const actions = (list) => actionsOf(session, list);
const typeKeys = (text) => typeKeysOf(session, text);

const clickOn = (selector, text = null) => clickOnOf(session, selector, text, WAIT);

/** Clicks the field, empties it and types the text with real keys. */
async function fillField(selector, text) {
  await clickOn(selector);
  await page((s) => {
    const el = document.querySelector(s);
    el.select?.();
    return true;
  }, selector);
  await typeKeys("\uE003" + text);
}

before(async () => {
  keyring = await TestKeyring.start();
  // The program (started by WebDriver) reaches only this keyring.
  process.env.DBUS_SESSION_BUS_ADDRESS = keyring.address;
  rig = await startAssistantRig();
  ({ server, session } = rig);
});

after(async () => {
  if (rig) await rig.stop();
  if (keyring) await keyring.stop();
});

beforeEach(() => server.reset());

/** A new tab with the custom provider pointed at the loopback server; resolves with its document id. */
function newDocument() {
  return page(
    (baseUrl, key) => {
      const A = __kolveAssistant;
      const S = __kolveStores;
      S.useDocumentStore.getState().newTab();
      S.useUiStore.getState().setAiCollapsed(false);
      const config = A.useAiConfigStore.getState();
      config.setProvider("custom");
      config.setBaseUrl(baseUrl);
      config.setModel("deepseek-chat");
      config.setSessionKey("custom", key);
      return S.useDocumentStore.getState().activeId;
    },
    server.url("/v1"),
    KEY,
  );
}

const panelState = (docId) =>
  page((docId) => {
    const c = __kolveAssistant.useChatStore.getState();
    const d = __kolveStores.useDocumentStore.getState().docs[docId];
    const shown = [...document.querySelectorAll("[data-message]")].map((m) => [m.getAttribute("data-message"), m.textContent]);
    return {
      streaming: c.isStreaming(docId),
      shown,
      steps: [...document.querySelectorAll("[data-step-status]")].map((s) => [s.getAttribute("data-step-status"), s.textContent]),
      nodes: d.project.tree.nodes,
      top: d.project.tree.topEventId,
      canvasLabels: [...document.querySelectorAll("svg text")].map((t) => t.textContent),
    };
  }, docId);

async function sendFromComposer(text) {
  await clickOn('textarea[aria-label="消息"]');
  await typeKeys(text + ENTER);
}

test("a request typed in the panel streams its reply, shows the steps and grows the tree on the canvas", async () => {
  const docId = await newDocument();
  const top = await page((id) => __kolveStores.useDocumentStore.getState().docs[id].project.tree.topEventId, docId);
  const add = (label, prob) => ({ parent: top, label, kind: "basic", prob });
  await server.script([
    openaiReply([
      { reasoning: "先拆成两个原因" },
      { text: "先搭**两个**原因，" },
      { hold: "grow" },
      { text: "马上加上。" },
      { call: { index: 0, id: "c1", name: "add_child", args: add("绝缘破损", 0.01) } },
      { call: { index: 1, id: "c2", name: "add_child", args: add("接地失效", 0.002) } },
    ]),
    openaiReply([{ text: "已加上两个原因：$P \\approx 0.012$。" }]),
  ]);
  await page(() => {
    __kolveAssistant.aiDebugLog.clear();
    __kolveAssistant.aiDebugLog.setEnabled(true);
    return true;
  });
  await sendFromComposer("draw two causes");
  const streaming = await waitFor(async () => {
    const s = await panelState(docId);
    return s.shown.some(([role, text]) => role === "assistant" && text.includes("先搭两个原因")) ? s : null;
  }, { ...WAIT, what: "the streamed text" });
  assert.equal(streaming.streaming, true);
  assert.deepEqual(streaming.shown[0], ["user", "draw two causes你"]);
  assert.ok(await page(() => document.querySelector('[aria-label="停止"]') !== null));
  await server.release("grow");
  const done = await waitFor(async () => {
    const s = await panelState(docId);
    return !s.streaming && s.shown.length === 3 ? s : null;
  }, { ...WAIT, what: "the end of the turn" });
  assert.deepEqual(done.steps.map(([status]) => status), ["done", "done"]);
  const kids = done.nodes[done.top].children.map((id) => done.nodes[id].label);
  assert.deepEqual(kids.slice(-2), ["绝缘破损", "接地失效"]);
  assert.ok(done.canvasLabels.includes("绝缘破损") && done.canvasLabels.includes("接地失效"), "the canvas draws the new nodes");
  assert.ok(await page(() => document.querySelector("[data-message=assistant] .katex") !== null), "the formula is typeset");
  assert.ok(await page(() => document.querySelector("[data-message=assistant] strong")?.textContent === "两个"));
  const requests = (await server.requests()).filter((r) => r.method === "POST");
  assert.equal(requests.length, 2);
  assert.equal(requests[0].headers.find(([k]) => k.toLowerCase() === "authorization")[1], "Bearer " + KEY);
  await screenshot("ai-panel-turn");

  // The results panel's AI 调试 tab shows the exchange live.
  const debug = await page(() => ({
    tab: document.querySelector('[data-results-panel] [role="tab"][aria-selected="true"]')?.textContent,
    kinds: [...document.querySelectorAll("[data-debug-entry]")].map((e) => e.getAttribute("data-debug-entry")),
    text: document.querySelector("[data-ai-debug]")?.textContent ?? "",
  }));
  assert.equal(debug.tab, "AI 调试");
  assert.deepEqual(debug.kinds.slice(0, 2), ["user", "round"]);
  assert.ok(debug.kinds.includes("tool_call") && debug.kinds.includes("tool_result"));
  assert.ok(debug.text.includes("draw two causes") && debug.text.includes("add_child"));
  assert.ok(!debug.text.includes(KEY), "the key is not in the debug log");
  await screenshot("ai-debug-view");
  await page(() => {
    __kolveAssistant.aiDebugLog.setEnabled(false);
    return true;
  });
});

/** A reply of numbered paragraphs streamed in deltas cut anywhere (mid-line, mid-mark), a few per chunk. */
function numberedReply(count, filler) {
  const text = Array.from({ length: count }, (_, i) => `第 ${i} 段 **要点${i}** ` + filler.repeat(40)).join("\n\n");
  const chunks = [];
  for (let at = 0, n = 0; at < text.length; n++) {
    const deltas = [];
    for (let d = 0; d < 4 && at < text.length; d++) {
      const size = 700 + ((n * 4 + d) * 137) % 900;
      deltas.push(sse({ choices: [{ index: 0, delta: { content: text.slice(at, at + size) }, finish_reason: null }] }));
      at += size;
    }
    chunks.push({ b64: Buffer.from(deltas.join("")).toString("base64"), delay: 0.02 });
  }
  chunks.push(sse({ choices: [{ index: 0, delta: {}, finish_reason: "stop" }] }), sse("[DONE]"));
  return { text, reply: streamReply(chunks) };
}

async function windowSize(width, height) {
  await session.request("POST", "/window/rect", { width, height });
  await waitFor(() => page((w, h) => window.innerWidth === w && window.innerHeight === h, width, height), { what: `a ${width} × ${height} window`, timeout: 10000 });
}

test("a long reply streamed in many parts reads in order and selects whole, as Markdown and as plain text", async (t) => {
  const sizes = [[1100, 720]];
  if (await page(() => screen.width >= 1920 && screen.height >= 1080)) sizes.push([1920, 1080]);
  else t.diagnostic("the screen is smaller than 1920 × 1080: only the default window is checked");
  try {
    for (const [width, height] of sizes) {
      await windowSize(width, height);
      await longReplies(`${width}x${height}`);
    }
  } finally {
    await windowSize(1100, 720);
  }
});

async function longReplies(size) {
  const numbers = (text) => [...text.matchAll(/第 (\d+) 段/g)].map((m) => Number(m[1]));
  for (const [what, count, filler] of [
    ["markdown", 60, "事故树分析"],
    ["plain text", 480, "事故树分析的长回复说明"],
  ]) {
    const docId = await newDocument();
    const { text, reply } = numberedReply(count, filler);
    await server.script([reply]);
    await sendFromComposer("long " + what);
    await waitFor(async () => !(await panelState(docId)).streaming, { ...WAIT, what: "the end of the stream" });
    await waitFor(
      () => page(() => [...document.querySelectorAll("[data-reply-pieces]")].every((el) => el.getAttribute("data-reply-pieces") === el.getAttribute("data-reply-shown"))),
      { ...WAIT, what: "every piece drawn" },
    );
    const content = await page((id) => __kolveAssistant.useChatStore.getState().messagesOf(id).at(-1).content, docId);
    assert.equal(content, text, what + ": the stored reply");
    // The reply as drawn and as a selection over all of it: every paragraph once, in order.
    const drawn = await page(() => {
      const reply = [...document.querySelectorAll("[data-message=assistant]")].at(-1);
      const range = document.createRange();
      range.selectNodeContents(reply);
      const selection = getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      const selected = selection.toString();
      selection.removeAllRanges();
      return { text: reply.textContent, selected, plain: reply.querySelector("[data-reply-plain]") !== null, bold: reply.querySelectorAll("strong").length };
    });
    const expected = what === "markdown" ? numbers(text) : numbers(text.slice(0, 8000));
    assert.equal(drawn.plain, what === "plain text");
    assert.deepEqual(numbers(drawn.text), expected, what + ": drawn in order");
    assert.deepEqual(numbers(drawn.selected), expected, what + ": selected in order");
    if (what === "markdown") assert.equal(drawn.bold, count);
    await page(() => {
      const list = document.querySelector("[data-message-list]");
      list.scrollTop = list.scrollHeight / 2;
      return true;
    });
    await screenshot(`ai-panel-long-${what.replace(" ", "-")}-${size}`);
  }
}

test("the stop button ends a stream: the partial text stays and nothing more is sent", async () => {
  const docId = await newDocument();
  await server.script([openaiReply([{ text: "第一段。" }, { hold: "stop" }, { text: "第二段。" }, { call: { id: "x", name: "get_tree" } }])]);
  await sendFromComposer("tell me");
  await waitFor(async () => (await panelState(docId)).shown.some(([, t]) => t.includes("第一段。")), { ...WAIT, what: "the first part" });
  await clickOn('[aria-label="停止"]');
  const s = await waitFor(async () => {
    const now = await panelState(docId);
    return now.streaming ? null : now;
  }, { ...WAIT, what: "the stop" });
  assert.ok(s.shown.at(-1)[1].includes("第一段。"));
  await server.release("stop");
  await waitFor(() => page(() => document.querySelector('[aria-label="发送"]') !== null), { ...WAIT, what: "the send button" });
  const later = await panelState(docId);
  assert.ok(!later.shown.at(-1)[1].includes("第二段。"));
  assert.equal((await server.requests()).filter((r) => r.method === "POST").length, 1);
});

test("a deletion waits on the confirm card; 确认 deletes the node; the rail folds and unfolds the panel", async () => {
  const docId = await newDocument();
  const { top, child } = await page((id) => {
    const st = __kolveStores.useDocumentStore.getState();
    const top = st.docs[id].project.tree.topEventId;
    const child = st.addChild(top, "basic");
    st.rename(child, "误操作");
    return { top, child };
  }, docId);
  await server.script([
    openaiReply([{ text: "我先看一下，然后删掉它。" }, { call: { index: 0, id: "g1", name: "get_node", args: { id: top } } }, { call: { index: 1, id: "d1", name: "delete", args: { id: child } } }]),
    openaiReply([{ text: "已删除。" }]),
  ]);
  await sendFromComposer("delete the first cause");
  await waitFor(() => page(() => document.querySelector("[data-confirm-card]") !== null), { ...WAIT, what: "the confirm card" });
  const card = await page(() => document.querySelector("[data-confirm-card]").textContent);
  assert.match(card, /？跳过确认$/);
  await screenshot("ai-panel-confirm-card");
  await clickOn("[data-confirm-card] button", "确认");
  const s = await waitFor(async () => {
    const now = await panelState(docId);
    return !now.streaming && now.shown.length === 3 ? now : null;
  }, { ...WAIT, what: "the end of the turn" });
  assert.equal(s.nodes[child], undefined);
  assert.deepEqual(s.steps.map(([status]) => status), ["done", "done"]);

  await clickOn('[data-ai-panel] [aria-label="收起"]');
  await waitFor(() => page(() => document.querySelector("[data-ai-rail]") !== null), { ...WAIT, what: "the rail" });
  await screenshot("ai-rail");
  await clickOn("[data-ai-rail]");
  await waitFor(() => page(() => document.querySelector("[data-ai-panel]") !== null), { ...WAIT, what: "the panel" });
});

test("the settings dialog stores a key in the Secret Service and tests the connection with it", async () => {
  await newDocument();
  await page(() => {
    const config = __kolveAssistant.useAiConfigStore.getState();
    config.setSessionKey("custom", "");
    return true;
  });
  await server.script([
    { path: "/v1/models", status: 200, headers: { "Content-Type": "application/json" }, body: JSON.stringify({ data: [{ id: "loop-chat" }, { id: "loop-reasoner" }] }) },
    { path: "/v1/chat", status: 200, headers: { "Content-Type": "application/json" }, body: "{}" },
    { path: "/v1/chat", status: 200, headers: { "Content-Type": "application/json" }, body: "{}" },
  ]);
  await clickOn('[data-ai-panel] [aria-label="AI 设置"]');
  await waitFor(() => page(() => document.querySelector('[role="dialog"][aria-label="AI 设置"]') !== null), { ...WAIT, what: "the dialog" });
  const field = await page(() => {
    const f = document.querySelector('input[aria-label="API Key"]');
    return [f.type, f.getAttribute("autocomplete"), f.getAttribute("spellcheck")];
  });
  assert.deepEqual(field, ["password", "off", "false"]);
  await fillField('input[aria-label="API Key"]', KEY);
  await waitFor(async () => (await server.requests()).some((r) => r.path === "/v1/models"), { ...WAIT, what: "the model list request" });
  await clickOn("button", "测试连接");
  await waitFor(() => page(() => document.querySelector("[data-test-result=ok]") !== null), { ...WAIT, what: "连接正常" });
  await screenshot("ai-settings-dialog");
  await clickOn("button", "保存");
  await waitFor(() => page(() => document.querySelector('[role="dialog"][aria-label="AI 设置"]') === null), { ...WAIT, what: "the dialog to close" });

  const stored = await page(() => __kolve.invoke("ai_key_status", { provider: "custom" }));
  assert.equal(stored, true);
  const persisted = await page(() => JSON.stringify({ ...localStorage }));
  assert.ok(!persisted.includes(KEY), "no key in local storage");

  // As after a restart: no session key, the stored one serves the test.
  await page(() => {
    __kolveAssistant.useAiConfigStore.getState().setSessionKey("custom", "");
    __kolveStores.useUiStore.getState().setAiSettingsOpen(true);
    return true;
  });
  await waitFor(() => page(() => document.body.textContent.includes("API Key（已配置）")), { ...WAIT, what: "（已配置）" });
  await clickOn("button", "测试连接");
  await waitFor(() => page(() => document.querySelector("[data-test-result=ok]") !== null), { ...WAIT, what: "连接正常 with the stored key" });
  const tests = (await server.requests()).filter((r) => r.method === "POST" && r.path.startsWith("/v1/chat"));
  assert.deepEqual(tests.map((r) => r.headers.find(([k]) => k.toLowerCase() === "authorization")[1]), ["Bearer " + KEY, "Bearer " + KEY]);

  // The guide of a provider, above the dialog.
  await page(() => {
    __kolveAssistant.useAiConfigStore.getState().setProvider("deepseek");
    return true;
  });
  await waitFor(() => page(() => document.querySelector('select[aria-label="模型"]') !== null), { ...WAIT, what: "the DeepSeek fields" });
  await clickOn("button", "如何获取？");
  await waitFor(() => page(() => document.querySelector("[data-key-guide]") !== null), { ...WAIT, what: "the guide" });
  await actions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE014" }, { type: "keyUp", value: "\uE014" }] }]);
  await waitFor(() => page(() => document.querySelector("[data-guide-step]").textContent.includes("第 2 步 / 共 4 步")), { ...WAIT, what: "step 2" });
  await screenshot("ai-key-guide");
  await actions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: ESCAPE }, { type: "keyUp", value: ESCAPE }] }]);
  await waitFor(() => page(() => document.querySelector("[data-key-guide]") === null), { ...WAIT, what: "the guide to close" });
  await clickOn('[role="dialog"][aria-label="AI 设置"] [aria-label="关闭"]');
  await page(() => {
    const config = __kolveAssistant.useAiConfigStore.getState();
    config.setProvider("custom");
    return true;
  });
});

test("an @ typed right after Chinese text opens the mention list; Enter takes the node as a chip", async () => {
  const docId = await newDocument();
  const gate = await page((id) => {
    const st = __kolveStores.useDocumentStore.getState();
    const m = st.addChild(st.docs[id].project.tree.topEventId, "intermediate");
    st.rename(m, "冷却失效");
    return m;
  }, docId);
  await clickOn('textarea[aria-label="消息"]');
  await typeKeys("给@M");
  const list = await waitFor(() => page(() => document.querySelector('[aria-label="提及节点"]')?.textContent ?? null), { ...WAIT, what: "the mention list" });
  assert.match(list, new RegExp(gate));
  await screenshot("ai-panel-mention-after-chinese");
  await typeKeys(ENTER);
  const after = await page(() => ({
    text: document.querySelector('textarea[aria-label="消息"]').value,
    chips: [...document.querySelectorAll("[data-mention-chip]")].map((c) => c.textContent),
    list: document.querySelector('[aria-label="提及节点"]') !== null,
  }));
  assert.deepEqual(after, { text: "给", chips: [`@${gate}「冷却失效」`], list: false });
  await page(() => {
    document.querySelector('[aria-label^="移除 "]').click();
    return true;
  });
  await fillField('textarea[aria-label="消息"]', "");
});
