// End-to-end tests of the assistant's chat store and node proposals in the
// real program: turns run through `useChatStore` and the real native
// ai_chat against the loopback AI server, whose scripted streams play the
// model; a proposal starts from a real long press on the canvas. Screenshots
// go to $KOLVE_E2E_SHOTS (default: the scratch folder).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, beforeEach, test } from "node:test";
import { dashscopeReply, dashscopeStreamError, longLineReply, modelsReply, on, openaiReply, statusReply } from "../host/ai-responders.mjs";
import { sleep, waitFor } from "../host/webdriver.mjs";
import { scratch } from "../host/rig.mjs";
import { saveScreenshot, sessionHelpers, startAssistantRig } from "./page-rig.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });

const KEY = "sk-e2e-chat-7d2a";
const FAILED = "**请求失败**：";

let server;
let driver;
let session;

const { page } = sessionHelpers(() => session);

let rig;
before(async () => {
  rig = await startAssistantRig();
  ({ server, driver, session } = rig);
});

after(() => rig?.stop());

beforeEach(() => server.reset());

/** Opens a new tab configured for the provider at the loopback server; resolves with its document id. */
function newDocument(provider = "deepseek", baseUrl = server.url("/v1"), model = "deepseek-chat") {
  return page(
    (provider, baseUrl, model, key) => {
      const A = __kolveAssistant;
      const docs = __kolveStores.useDocumentStore;
      docs.getState().newTab();
      const config = A.useAiConfigStore.getState();
      config.setProvider(provider);
      config.setBaseUrl(baseUrl);
      config.setModel(model);
      config.setSessionKey(provider, key);
      globalThis.__turns ??= {};
      return docs.getState().activeId;
    },
    provider,
    baseUrl,
    model,
    KEY,
  );
}

/** Starts a turn in the page without waiting for it. */
const send = (docId, text) =>
  page(
    (docId, text) => {
      globalThis.__turns[docId] = __kolveAssistant.useChatStore.getState().sendAgent(docId, text);
      return true;
    },
    docId,
    text,
  );

const turnEnd = (docId) => page((docId) => globalThis.__turns[docId].then(() => true), docId);

/** The document's conversation and pending entries, its project and undo depth. */
const state = (docId) =>
  page((docId) => {
    const c = __kolveAssistant.useChatStore.getState();
    const d = __kolveStores.useDocumentStore.getState().docs[docId];
    return {
      messages: c.messagesOf(docId).map(({ role, content, steps, hidden }) => ({ role, content, steps: steps?.map((s) => [s.tool, s.status]), hidden })),
      streaming: c.isStreaming(docId),
      pendingConfirm: c.pendingConfirm[docId] ?? null,
      pendingChoice: c.pendingChoice[docId] ?? null,
      project: d?.project ?? null,
      past: d?.past.length ?? 0,
    };
  }, docId);

const chatRequests = async () => (await server.requests()).filter((r) => r.method === "POST");
const bodies = async () => (await chatRequests()).map((r) => JSON.parse(r.body));
const header = (r, name) => r.headers.find(([k]) => k.toLowerCase() === name)?.[1];
const lastAssistant = (s) => s.messages.filter((m) => m.role === "assistant").at(-1);

test("a turn adds three children and computes: one undo step per edit, one request per round", async () => {
  const docId = await newDocument();
  const add = (label, prob) => ({ parent: "T", label, kind: "basic", prob });
  await server.script([
    openaiReply([
      { text: "先搭三个原因。" },
      { call: { index: 0, id: "call_a", name: "add_child", args: add("人体接触带电体", 0.05), split: 3 } },
      { call: { index: 1, id: "", name: "add_child", args: add("绝缘破损", 0.01), split: 2 } },
      { call: { index: 2, id: "call_a", name: "add_child", args: add("接地失效", 0.002) } },
    ]),
    openaiReply([{ call: { index: 0, id: "call_d", name: "compute", args: {} } }, { usage: { prompt: 900, completion: 12, cached: 300 } }]),
    openaiReply([{ reasoning: "看结果" }, { text: "顶事件概率约 6.1e-2。" }]),
  ]);
  await send(docId, "画一棵触电事故树并计算");
  await turnEnd(docId);
  const s = await state(docId);
  const nodes = s.project.tree.nodes;
  assert.deepEqual(nodes.T.children.map((id) => [nodes[id].label, nodes[id].prob]), [["人体接触带电体", 0.05], ["绝缘破损", 0.01], ["接地失效", 0.002]]);
  assert.equal(s.past, 3);
  assert.equal(s.streaming, false);
  assert.deepEqual(s.messages.map((m) => [m.role, m.content]), [
    ["user", "画一棵触电事故树并计算"],
    ["assistant", "先搭三个原因。"],
    ["assistant", ""],
    ["assistant", "顶事件概率约 6.1e-2。"],
  ]);
  assert.deepEqual(s.messages[1].steps, [["add_child", "done"], ["add_child", "done"], ["add_child", "done"]]);
  assert.deepEqual(s.messages[2].steps, [["compute", "done"]]);
  const computed = await page((docId) => __kolveStores.useDocumentStore.getState().docs[docId].result?.quantitative?.top_probability ?? null, docId);
  assert.ok(Math.abs(computed - (1 - 0.95 * 0.99 * 0.998)) < 1e-12);

  const requests = await chatRequests();
  assert.equal(requests.length, 3);
  assert.ok(requests.every((r) => r.path === "/v1/chat/completions" && header(r, "authorization") === `Bearer ${KEY}`));
  const sent = requests.map((r) => JSON.parse(r.body));
  // The repeated id and the empty one were renamed for the turn, and the tool answers follow them.
  const calls = sent[1].messages.find((m) => m.role === "assistant" && m.tool_calls).tool_calls.map((c) => c.id);
  assert.equal(calls[0], "call_a");
  assert.match(calls[1], /^tc_\d+_0_1$/);
  assert.match(calls[2], /^tc_\d+_0_2$/);
  assert.deepEqual(sent[1].messages.filter((m) => m.role === "tool").map((m) => m.tool_call_id), calls);
  assert.equal(sent[0].messages.length, 2);
  assert.equal(sent[0].tool_choice, undefined);
});

test("a delete waits for the card: skip answers the model, confirm deletes", async () => {
  const docId = await newDocument();
  await page((docId) => __kolveStores.useDocumentStore.getState().addChild("T", "basic") && docId, docId);
  const before = await state(docId);
  const child = before.project.tree.nodes.T.children[0];
  await server.script([
    openaiReply([{ call: { id: "del1", name: "delete", args: { id: child } } }]),
    openaiReply([{ text: "好的，保留。" }]),
    openaiReply([{ call: { id: "del2", name: "delete", args: { id: child } } }]),
    openaiReply([{ text: "已删除。" }]),
  ]);
  await send(docId, "删掉它");
  const card = await waitFor(async () => (await state(docId)).pendingConfirm, { what: "the confirmation card" });
  assert.match(card.summary, new RegExp(child));
  await page((docId) => __kolveAssistant.useChatStore.getState().resolveConfirm(docId, false), docId);
  await turnEnd(docId);
  let s = await state(docId);
  assert.deepEqual(s.messages[1].steps, [["delete", "skipped"]]);
  assert.ok(s.project.tree.nodes[child]);
  const skipped = (await bodies())[1].messages.at(-1);
  assert.deepEqual([skipped.role, JSON.parse(skipped.content)], ["tool", { ok: false, error: "用户已跳过该操作" }]);

  await send(docId, "还是删掉");
  await waitFor(async () => (await state(docId)).pendingConfirm, { what: "the second card" });
  await page((docId) => __kolveAssistant.useChatStore.getState().resolveConfirm(docId, true), docId);
  await turnEnd(docId);
  s = await state(docId);
  assert.equal(s.project.tree.nodes[child], undefined);
  assert.equal(s.past, before.past + 1);
  assert.equal(lastAssistant(s).content, "已删除。");
  assert.equal(s.pendingConfirm, null);
});

test("stop mid-stream keeps the partial text, ends streaming and sends nothing more", async () => {
  const docId = await newDocument();
  await server.script([openaiReply([{ text: "第一段。" }, { hold: "stop-1" }, { text: "第二段。" }, { call: { id: "x", name: "get_tree" } }])]);
  await send(docId, "写点东西");
  await waitFor(async () => lastAssistant(await state(docId))?.content === "第一段。", { what: "the first part" });
  await page((docId) => __kolveAssistant.useChatStore.getState().stop(docId), docId);
  assert.equal((await state(docId)).streaming, false);
  await server.release("stop-1");
  await turnEnd(docId);
  await sleep(500);
  const s = await state(docId);
  assert.equal((await chatRequests()).length, 1);
  assert.equal(lastAssistant(s).content, "第一段。");
  assert.equal(s.streaming, false);
});

test("ask_user late in a long turn: reminders before rounds 5, the answer reaches the model", async () => {
  const docId = await newDocument();
  const look = (i) => openaiReply([{ call: { id: "look" + i, name: "get_tree" } }]);
  await server.script([
    ...[0, 1, 2, 3, 4, 5].map(look),
    openaiReply([{ call: { id: "ask", name: "ask_user", args: { question: "用哪种门？", options: ["与门", "或门"] } } }]),
    openaiReply([{ text: "按或门来。" }]),
  ]);
  await send(docId, "先看看再问我");
  const choice = await waitFor(async () => (await state(docId)).pendingChoice, { what: "the question", timeout: 30000 });
  assert.deepEqual(choice, { question: "用哪种门？", options: ["与门", "或门"], multi: false });
  await page((docId) => __kolveAssistant.useChatStore.getState().resolveChoice(docId, "或门"), docId);
  await turnEnd(docId);
  const sent = await bodies();
  assert.equal(sent.length, 8);
  const reminders = sent.map((b) => b.messages.filter((m) => m.role === "user" && String(m.content).startsWith("<system-reminder>")).length);
  assert.deepEqual(reminders, [0, 0, 0, 0, 0, 1, 1, 1]);
  assert.ok(String(sent[5].messages.at(-1).content).startsWith("<system-reminder>"));
  assert.deepEqual(JSON.parse(sent[7].messages.at(-1).content), { ok: true, summary: "用户选择：或门", data: "或门" });
  assert.equal(lastAssistant(await state(docId)).content, "按或门来。");
});

test("failures show in the round's message: a 401, an over-long line, finish_reason length", async () => {
  const docId = await newDocument();
  await server.script([
    statusReply(401, { error: { message: "invalid api key" } }),
    longLineReply(),
    openaiReply([{ text: "写到一半" }], { finish: "length" }),
  ]);
  const contents = [];
  for (const text of ["一", "二", "三"]) {
    await send(docId, text);
    await turnEnd(docId);
    contents.push(lastAssistant(await state(docId)).content);
  }
  assert.ok(contents[0].startsWith(FAILED + "接口 401"), contents[0]);
  assert.ok(contents[0].includes("invalid api key"));
  assert.equal(contents[1], FAILED + "响应流异常（单行过长），已中止");
  assert.equal(contents[2], "写到一半\n\n> ⚠️ 输出过长被截断，内容可能不完整。可回复「继续」让我接着写。");
  assert.equal((await chatRequests()).length, 3);
  assert.equal((await state(docId)).streaming, false);
});

test("DashScope: the endpoint fallback after a url error, and an error inside the stream", async () => {
  // The native protocol is chosen by "dashscope." in the address; the program reaches *.localhost on the loopback.
  const docId = await newDocument("qwen", `http://dashscope.localhost:${server.ports.http}/api/v1`, "qwen-plus");
  await server.script([
    on(statusReply(400, { code: "InvalidParameter", message: "url error, please check url!" }), { path: "/api/v1/services/aigc/text-generation/" }),
    on(dashscopeReply([{ text: "千问" }, { text: "答复" }]), { path: "/api/v1/services/aigc/multimodal-generation/" }),
    on(dashscopeStreamError("Throttling", "请求过多", [{ text: "前文" }]), { path: "/api/v1/services/aigc/text-generation/" }),
  ]);
  await send(docId, "你好");
  await turnEnd(docId);
  assert.equal(lastAssistant(await state(docId)).content, "千问答复");
  await send(docId, "再说");
  await turnEnd(docId);
  assert.equal(lastAssistant(await state(docId)).content, FAILED + "接口报错：Throttling：请求过多");
  const requests = await chatRequests();
  assert.deepEqual(requests.map((r) => r.path), [
    "/api/v1/services/aigc/text-generation/generation",
    "/api/v1/services/aigc/multimodal-generation/generation",
    "/api/v1/services/aigc/text-generation/generation",
  ]);
  assert.ok(requests.every((r) => header(r, "x-dashscope-sse") === "enable" && header(r, "authorization") === `Bearer ${KEY}`));
  assert.equal(JSON.parse(requests[0].body).parameters.incremental_output, true);
});

test("the model list comes from the service's /models", async () => {
  await server.script([on(modelsReply(["deepseek-chat", "deepseek-reasoner"]), { path: "/v1/models" })]);
  const ids = await page(
    (baseUrl, key) => __kolve.invoke("ai_list_models", { provider: "deepseek", baseUrl, key, proxy: null }),
    server.url("/v1"),
    KEY,
  );
  assert.deepEqual(ids, ["deepseek-chat", "deepseek-reasoner"]);
  const [request] = await server.requests();
  assert.deepEqual([request.method, request.path, header(request, "authorization")], ["GET", "/v1/models", `Bearer ${KEY}`]);
});

test("two documents stream at once; stopping one leaves the other to finish", async () => {
  const a = await newDocument();
  const b = await newDocument();
  await server.script([
    on(openaiReply([{ text: "甲的开头" }, { hold: "two-a" }, { text: "甲的结尾" }]), { match: "甲文档" }),
    on(openaiReply([{ text: "乙的开头" }, { hold: "two-b" }, { text: "乙的结尾" }]), { match: "乙文档" }),
  ]);
  await send(a, "甲文档");
  await send(b, "乙文档");
  await waitFor(async () => lastAssistant(await state(a))?.content === "甲的开头" && lastAssistant(await state(b))?.content === "乙的开头", { what: "both streams" });
  await page((a) => __kolveAssistant.useChatStore.getState().stop(a), a);
  const during = await Promise.all([state(a), state(b)]);
  assert.deepEqual(during.map((s) => s.streaming), [false, true]);
  await server.release("two-a");
  await server.release("two-b");
  await Promise.all([turnEnd(a), turnEnd(b)]);
  const [sa, sb] = await Promise.all([state(a), state(b)]);
  assert.equal(lastAssistant(sa).content, "甲的开头");
  assert.equal(lastAssistant(sb).content, "乙的开头乙的结尾");
  assert.equal(sb.streaming, false);
  assert.equal((await chatRequests()).length, 2);
});

// ---- a proposal from a long press ------------------------------------------------

async function pointer(steps) {
  await session.request("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: steps }],
  });
  await session.request("DELETE", "/actions");
}
const move = (x, y) => ({ type: "pointerMove", x: Math.round(x), y: Math.round(y), duration: 0, origin: "viewport" });
const centreOf = (selector) =>
  page((s) => {
    const el = document.querySelector(s);
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, selector);

/** The element's centre once it has stopped moving (the camera frames new candidates). */
async function settledCentre(selector) {
  let last = null;
  let steady = 0;
  return waitFor(
    async () => {
      await sleep(300);
      const now = await centreOf(selector);
      steady = now && last && Math.abs(now.x - last.x) < 0.5 && Math.abs(now.y - last.y) < 0.5 ? steady + 1 : 0;
      last = now;
      return steady >= 2 ? now : null;
    },
    { what: `${selector} at rest` },
  );
}

test("a long press on a node proposes causes as ghosts; accepting adds them as children in one undo step", async () => {
  const docId = await newDocument();
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    s.rename("T", "配电柜电气火灾");
    return true;
  });
  const before = await state(docId);
  await server.script([
    openaiReply([
      { text: "这几条比较直接：" },
      { hold: "thinking" },
      {
        call: {
          id: "p1",
          name: "propose_children",
          args: { target_id: "T", gate: "or", children: [{ label: "线路过载发热" }, { label: "接头松动打火" }, { label: "绝缘老化击穿" }] },
          split: 4,
        },
      },
    ]),
  ]);
  const node = await waitFor(() => centreOf('[data-testid="tree-canvas"] [data-node-id="T"] rect'), { what: "the top node" });
  // Released before 700 ms: nothing starts.
  await pointer([move(node.x, node.y), { type: "pointerDown", button: 0 }, { type: "pause", duration: 400 }, { type: "pointerUp", button: 0 }]);
  await sleep(600);
  assert.equal((await chatRequests()).length, 0);
  assert.equal(await page(() => __kolveAssistant.useProposeStore.getState().session), null);

  await pointer([move(node.x, node.y), { type: "pointerDown", button: 0 }, { type: "pause", duration: 1000 }, { type: "pointerUp", button: 0 }]);
  // While the model thinks, the comet circles the node.
  await waitFor(() => page(() => (document.querySelector("[data-comet] .kolve-comet path")?.getAttribute("d") ?? "").length > 100), { what: "the comet" });
  await saveScreenshot(session, shots, "proposal-thinking");
  await server.release("thinking");
  await waitFor(async () => (await page(() => document.querySelectorAll("[data-ghost]").length)) === 3, { what: "three ghost candidates", timeout: 20000 });
  assert.equal(await page(() => document.querySelector("[data-comet]")), null);
  const request = JSON.parse((await chatRequests())[0].body);
  assert.equal(request.tool_choice, "required");
  assert.deepEqual(request.tools.map((t) => t.function.name), ["ask_user", "propose_children", "get_node", "get_tree"]);
  assert.equal(request.messages.length, 2);
  assert.ok(request.messages[1].content.startsWith("为「配电柜电气火灾」(T) 补一层直接原因\n\n目标：T「配电柜电气火灾」（顶事件，或门，已有 0 个子节点）"));
  const ghosts = await page(() => [...document.querySelectorAll("[data-ghost]")].map((g) => g.getAttribute("data-ghost-state")));
  assert.deepEqual(ghosts, ["pending", "pending", "pending"]);
  // The tree itself is untouched while the candidates show.
  assert.equal((await state(docId)).past, before.past);

  // Mark the second as unwanted with its chip, then look at the canvas.
  const second = await settledCentre("[data-ghost]:nth-of-type(2) polygon");
  await pointer([move(second.x, second.y)]);
  const chip = await waitFor(() => centreOf('[data-chip="不要这条"] circle'), { what: "the drop chip" });
  await pointer([move(chip.x, chip.y), { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }]);
  await waitFor(async () => (await page(() => document.querySelector("[data-ghost-state=dropped]") !== null)), { what: "the dropped mark" });
  await saveScreenshot(session, shots, "proposal-ghosts");

  const accept = await page(() => {
    const b = [...document.querySelectorAll('[data-testid="proposal-bar"] button')].find((x) => x.textContent.startsWith("采纳"));
    const r = b.getBoundingClientRect();
    return { text: b.textContent, x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  assert.equal(accept.text, "采纳全部 2 个");
  await pointer([move(accept.x, accept.y), { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }]);
  await waitFor(async () => (await state(docId)).project.tree.nodes.T.children.length === 2, { what: "the accepted children" });
  const s = await state(docId);
  const nodes = s.project.tree.nodes;
  assert.deepEqual(nodes.T.children.map((id) => [nodes[id].kind, nodes[id].label]), [["undeveloped", "线路过载发热"], ["undeveloped", "绝缘老化击穿"]]);
  assert.equal(s.past, before.past + 1);
  assert.equal(await page(() => __kolveAssistant.useProposeStore.getState().session), null);
  assert.equal(await page(() => document.querySelectorAll("[data-ghost]").length), 0);
  await saveScreenshot(session, shots, "proposal-accepted");
});
