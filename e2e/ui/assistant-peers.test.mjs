// End-to-end tests of the assistant against heavy, broken and odd peers in
// the real program: a 5 MB reply streamed into the panel (the page keeps
// answering, the reply shows as plain text, the stop button works), a 200
// answer that is no event stream, a refused clear whose round is not run,
// node names carrying control and direction characters, and a proposal that
// fails while the panel is collapsed. The loopback AI server plays the
// model. Screenshots go to $KOLVE_E2E_SHOTS (default: the scratch folder).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, beforeEach, test } from "node:test";
import { on, openaiReply, statusReply } from "../host/ai-responders.mjs";
import { hold, sse, streamReply } from "../host/ai-server.mjs";
import { waitFor } from "../host/webdriver.mjs";
import { scratch } from "../host/rig.mjs";
import { clickOn, sessionHelpers, startAssistantRig } from "./page-rig.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });

const KEY = "sk-e2e-peers-51c3";
const FAILED = "**请求失败**：";
// Every page call is a WebDriver request that gives up after 30 s: a page
// blocked by a long task fails these waits rather than passing late.
const WAIT = { timeout: 60000 };

let rig;
let server;
let session;
const { page, screenshot } = sessionHelpers(() => session, shots);

before(async () => {
  rig = await startAssistantRig();
  ({ server, session } = rig);
});
after(() => rig?.stop());
beforeEach(() => server.reset());

function newDocument() {
  return page(
    (baseUrl, key) => {
      const A = __kolveAssistant;
      const docs = __kolveStores.useDocumentStore;
      docs.getState().newTab();
      const config = A.useAiConfigStore.getState();
      config.setProvider("deepseek");
      config.setBaseUrl(baseUrl);
      config.setModel("deepseek-chat");
      config.setSessionKey("deepseek", key);
      __kolveStores.useUiStore.getState().setAiCollapsed(false);
      globalThis.__turns ??= {};
      return docs.getState().activeId;
    },
    server.url("/v1"),
    KEY,
  );
}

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
const state = (docId) =>
  page((docId) => {
    const c = __kolveAssistant.useChatStore.getState();
    const d = __kolveStores.useDocumentStore.getState().docs[docId];
    return {
      messages: c.messagesOf(docId).map(({ role, content, steps, stopped }) => ({ role, length: content.length, content: content.slice(0, 400), steps: steps?.map((s) => [s.tool, s.status]), stopped })),
      streaming: c.isStreaming(docId),
      pendingConfirm: c.pendingConfirm[docId] ?? null,
      project: d?.project ?? null,
      past: d?.past.length ?? 0,
    };
  }, docId);
const lastAssistant = (s) => s.messages.filter((m) => m.role === "assistant").at(-1);
const chatBodies = async () => (await server.requests()).filter((r) => r.method === "POST").map((r) => JSON.parse(r.body));

/** Records the gaps between animation frames in the page until `stopFrames`. */
const startFrames = () =>
  page(() => {
    globalThis.__frames = { gaps: [], stop: false };
    let last = performance.now();
    const tick = (t) => {
      __frames.gaps.push(t - last);
      last = t;
      if (!__frames.stop) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return true;
  });
const stopFrames = () =>
  page(() => {
    __frames.stop = true;
    const gaps = __frames.gaps.slice(1).sort((a, b) => a - b);
    return { frames: gaps.length, max: gaps.at(-1) ?? 0, p99: gaps[Math.floor(gaps.length * 0.99)] ?? 0, over50: gaps.filter((g) => g > 50).length };
  });

test("a 5 MB reply streams into the panel as plain text; the page keeps answering and 停止 works", async (t) => {
  const docId = await newDocument();
  // Lines of about a thousand characters, sent a hundred lines per chunk.
  const line = sse({ choices: [{ index: 0, delta: { content: "## 段落 **粗体** " + "事故树分析的长回复".repeat(110) + "\n\n" }, finish_reason: null }] });
  const chunk = { b64: Buffer.from(line.repeat(100)).toString("base64"), delay: 0.02 };
  const pieces = [sse({ choices: [{ index: 0, delta: { content: "开头。\n\n" }, finish_reason: null }] })];
  for (let i = 0; i < 17; i++) pieces.push(chunk);
  pieces.push(hold("big-rest"));
  pieces.push(line, sse({ choices: [{ index: 0, delta: {}, finish_reason: "stop" }] }), sse("[DONE]"));
  await server.script([streamReply(pieces)]);
  await startFrames();
  await send(docId, "写一份很长的报告");
  await waitFor(async () => (lastAssistant(await state(docId))?.length ?? 0) > 1_700_000, { ...WAIT, what: "most of the reply", interval: 200 });
  await waitFor(() => page(() => document.querySelector("[data-message=assistant] [data-reply-plain]") !== null), { ...WAIT, what: "the plain-text reply" });
  const note = await page(() => document.querySelector("[data-reply-note]").textContent);
  assert.match(note, /按纯文本显示/);
  await screenshot("assistant-5mb-reply");
  // The stop button answers while the rest of the reply is held back.
  await clickOn(session, '[aria-label="停止"]');
  await waitFor(async () => !(await state(docId)).streaming, { ...WAIT, what: "the stop" });
  await server.release("big-rest");
  await turnEnd(docId);
  const s = await state(docId);
  assert.equal(lastAssistant(s).stopped, true);
  await waitFor(() => page(() => document.querySelector("[data-message=assistant] [data-stopped]")?.textContent === "已停止"), { ...WAIT, what: "已停止" });
  // Shown again after a tab switch: drawn from its plain head, not parsed whole.
  const other = await page(() => {
    const docs = __kolveStores.useDocumentStore.getState();
    const id = docs.activeId;
    docs.newTab();
    return id;
  });
  await page((id) => __kolveStores.useDocumentStore.getState().switchTab(id), other);
  await waitFor(() => page(() => document.querySelector("[data-reply-plain] [data-plain-text]") !== null), { ...WAIT, what: "the reply shown again" });
  const frames = await stopFrames();
  t.diagnostic(`frames while streaming 5 MB: ${JSON.stringify(frames)}`);
  assert.ok(frames.frames > 10, `frames drawn: ${frames.frames}`);
});

test("a 200 answer that is no event stream fails the round with its likely cause", async () => {
  const docId = await newDocument();
  await server.script([
    { status: 200, headers: { "Content-Type": "text/html; charset=utf-8" }, body: "<!DOCTYPE html><html><body>欢迎</body></html>" },
    statusReply(200, { choices: [{ message: { role: "assistant", content: "一次性回复" } }] }),
  ]);
  const shown = [];
  for (const text of ["一", "二"]) {
    await send(docId, text);
    await turnEnd(docId);
    shown.push(lastAssistant(await state(docId)).content);
  }
  assert.ok(shown[0].startsWith(FAILED) && shown[0].includes("网页（HTML）") && shown[0].includes("接口地址"), shown[0]);
  assert.ok(shown[1].startsWith(FAILED) && shown[1].includes("stream"), shown[1]);
  await waitFor(() => page(() => document.querySelectorAll("[data-message=assistant] .ai-md").length >= 2), { ...WAIT, what: "the failure texts" });
  await screenshot("assistant-not-a-stream");
});

test("a refused clear: the rest of its round is not run and the tree stays as it was", async () => {
  const docId = await newDocument();
  await page((docId) => {
    const s = __kolveStores.useDocumentStore.getState();
    s.addChild("T", "basic");
    s.addChild("T", "basic");
    return docId;
  }, docId);
  const before = await state(docId);
  await server.script([
    openaiReply([
      { call: { index: 0, id: "c1", name: "clear_tree", args: { top_label: "新树" } } },
      { call: { index: 1, id: "a1", name: "add_child", args: { parent: "T", label: "新原因一", kind: "basic" } } },
      { call: { index: 2, id: "a2", name: "add_child", args: { parent: "T", label: "新原因二", kind: "basic" } } },
    ]),
    openaiReply([{ text: "好的，保留原来的树。" }]),
  ]);
  await send(docId, "重画");
  await waitFor(async () => (await state(docId)).pendingConfirm, { ...WAIT, what: "the confirm card" });
  await clickOn(session, "[data-confirm-card] button", "跳过");
  await turnEnd(docId);
  const s = await state(docId);
  assert.deepEqual(s.project.tree, before.project.tree);
  assert.equal(s.past, before.past);
  const round = s.messages.find((m) => m.steps?.length === 3);
  assert.deepEqual(round.steps, [["clear_tree", "skipped"], ["add_child", "skipped"], ["add_child", "skipped"]]);
  const tools = (await chatBodies())[1].messages.filter((m) => m.role === "tool").map((m) => [m.tool_call_id, JSON.parse(m.content).error]);
  assert.equal(tools[0][1], "用户已跳过该操作");
  for (const [, error] of tools.slice(1)) assert.match(error, /用户拒绝了本轮前面的「清空并重建为「新树」」/);
  await screenshot("assistant-refused-clear");
});

test("node names from the model lose control and direction characters, and the model is told", async () => {
  const docId = await newDocument();
  await server.script([
    openaiReply([{ call: { index: 0, id: "n1", name: "add_child", args: { parent: "T", label: "阀门\u202E漏泄\u0000\u0007甲", kind: "basic", prob: 0.01 } } }]),
    openaiReply([{ text: "加好了。" }]),
  ]);
  await send(docId, "加一个原因");
  await turnEnd(docId);
  const s = await state(docId);
  const labels = s.project.tree.nodes.T.children.map((id) => s.project.tree.nodes[id].label);
  assert.deepEqual(labels, ["阀门漏泄甲"]);
  const tool = (await chatBodies())[1].messages.find((m) => m.role === "tool");
  assert.match(JSON.parse(tool.content).note, /控制字符/);
  await waitFor(() => page(() => document.body.textContent.includes("阀门漏泄甲")), { ...WAIT, what: "the name on the page" });
  assert.equal(await page(() => /[\u202e\u0000\u0007]/.test(document.body.textContent)), false);
  await screenshot("assistant-cleaned-name");
});

test("a proposal against a service that is down says why in a toast with the panel collapsed", async () => {
  const docId = await newDocument();
  const target = await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    s.addChild("T", "intermediate");
    const p = __kolveStores.useDocumentStore.getState().docs[s.activeId].project;
    const id = p.tree.nodes.T.children[0];
    // A named target: a node without a name only gets the naming hint.
    __kolveStores.useDocumentStore.getState().rename(id, "泵房失火");
    __kolveStores.useUiStore.getState().setAiCollapsed(true);
    return id;
  });
  await server.script([on(statusReply(503, { error: { message: "service unavailable" } }), { path: "/v1/chat" })]);
  await page((docId, id) => __kolveAssistant.startProposeSession(docId, id).then(() => true), docId, target);
  const toast = await waitFor(() => page(() => [...document.querySelectorAll('[role="status"]')].map((e) => e.textContent).find((t) => t.includes("这一轮没有给出候选")) ?? null), { ...WAIT, what: "the toast" });
  assert.match(toast, /503/);
  assert.equal(await page(() => __kolveStores.useUiStore.getState().aiCollapsed), true);
  assert.equal((await server.requests()).filter((r) => r.method === "POST").length, 1);
  await screenshot("assistant-proposal-failed");
});

/** Whether the node's shape lies inside the canvas, once the camera has come to rest. */
const nodeInCanvas = (id) =>
  page((id) => {
    const canvas = document.querySelector('[data-testid="tree-canvas"]').getBoundingClientRect();
    const shape = document.querySelector(`[data-testid="tree-canvas"] [data-node-id="${id}"]`);
    if (!shape) return null;
    const r = shape.getBoundingClientRect();
    return r.top >= canvas.top - 1 && r.bottom <= canvas.bottom + 1 && r.left >= canvas.left - 1 && r.right <= canvas.right + 1;
  }, id);

test("after the assistant builds a deep branch the top event is still in view", async () => {
  const docId = await newDocument();
  const chain = [];
  let parent = "T";
  for (let i = 1; i <= 2; i++) {
    chain.push({ call: { index: i - 1, id: "d" + i, name: "add_child", args: { parent, label: "第 " + i + " 层原因", kind: "intermediate", gate: "or" } } });
    parent = "M" + i;
  }
  chain.push({ call: { index: 2, id: "d3", name: "add_child", args: { parent: "M2", label: "最底层", kind: "basic", prob: 0.01 } } });
  await server.script([openaiReply(chain), openaiReply([{ text: "建好了。" }])]);
  await send(docId, "建一条深的分支");
  await turnEnd(docId);
  const s = await state(docId);
  assert.equal(Object.keys(s.project.tree.nodes).length, 4);
  const leaf = s.project.tree.nodes.M2.children[0];
  // The camera follows the newest node and keeps the top event in the picture.
  let last = null;
  await waitFor(
    async () => {
      const now = JSON.stringify([await nodeInCanvas("T"), await nodeInCanvas(leaf)]);
      const rest = now === last;
      last = now;
      return rest && now === "[true,true]";
    },
    { ...WAIT, interval: 300, what: "the top event and the newest node in view" },
  ).catch(async (e) => {
    await screenshot("assistant-deep-branch-failed");
    throw new Error(e.message + " " + last);
  });
  await screenshot("assistant-deep-branch");
});

/** Screen boxes of the canvas, of node shapes by id, of the ghost candidates and of the proposal bar. */
const canvasBoxes = () =>
  page(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    const canvas = document.querySelector('[data-testid="tree-canvas"]');
    const nodes = {};
    for (const el of canvas.querySelectorAll("[data-node-id]")) nodes[el.getAttribute("data-node-id")] = box(el);
    const bar = document.querySelector('[data-testid="proposal-bar"]');
    // Where the bar and the zoom controls meet, the bar is the one drawn on top.
    const zoom = canvas.querySelector('button[aria-label="缩小"]')?.parentElement;
    let barOnTop = true;
    if (bar && zoom) {
      const a = box(bar);
      const z = box(zoom);
      const x = (Math.max(a.left, z.left) + Math.min(a.right, z.right)) / 2;
      const y = (Math.max(a.top, z.top) + Math.min(a.bottom, z.bottom)) / 2;
      if (a.left < z.right && z.left < a.right && a.top < z.bottom && z.top < a.bottom) barOnTop = bar.contains(document.elementFromPoint(x, y));
    }
    return { canvas: box(canvas), nodes, ghosts: [...canvas.querySelectorAll("[data-ghost]")].map(box), bar: bar ? box(bar) : null, barOnTop };
  });
const inside = (b, c) => !!b && b.top >= c.top - 1 && b.bottom <= c.bottom + 1 && b.left >= c.left - 1 && b.right <= c.right + 1;

/** The boxes once the camera has come to rest. */
async function restingBoxes() {
  let last = null;
  return waitFor(
    async () => {
      const now = await canvasBoxes();
      const same = last && JSON.stringify(now) === JSON.stringify(last);
      last = now;
      return same ? now : null;
    },
    { ...WAIT, interval: 300, what: "the camera at rest" },
  );
}

// A chain of intermediate events built by the assistant one add_child at a
// time, then causes proposed for its deepest event. A branch that fits the
// view at a zoom where labels still show is framed with its top event; a
// branch too deep for that keeps the change in view with the branch above
// it (the events it hangs from), at the default window and at full HD.
async function windowSize(width, height) {
  await session.request("POST", "/window/rect", { width, height });
  await waitFor(() => page((w, h) => window.innerWidth === w && window.innerHeight === h, width, height), { what: `a ${width} × ${height} window`, timeout: 10000 });
}

for (const { depth, topFits } of [
  { depth: 3, topFits: true },
  { depth: 12, topFits: false },
]) {
  test(`a branch ${depth} levels deep built by the assistant, then proposals under it: the change in view, the top event kept when both fit`, async (t) => {
    const sizes = [[1100, 720]];
    if (await page(() => screen.width >= 1920 && screen.height >= 1080)) sizes.push([1920, 1080]);
    else t.diagnostic("the screen is smaller than 1920 × 1080: only the default window is checked");
    try {
      for (const [width, height] of sizes) await branchAndProposals(depth, topFits, `${width}x${height}`, () => windowSize(width, height));
    } finally {
      await windowSize(1100, 720);
    }
  });
}

/** Builds the branch and proposes under it in a window sized by `resize`, looking at the canvas after each. */
async function branchAndProposals(depth, topFits, screen, resize) {
  await resize();
  const docId = await newDocument();
  const chain = [];
  let parent = "T";
  for (let i = 1; i <= depth; i++) {
    chain.push({ call: { index: i - 1, id: "d" + i, name: "add_child", args: { parent, label: "第 " + i + " 层原因", kind: "intermediate", gate: "or" } } });
    parent = "M" + i;
  }
  chain.push({ call: { index: depth, id: "dz", name: "add_child", args: { parent, label: "最底层", kind: "basic", prob: 0.01 } } });
  await server.script([openaiReply(chain), openaiReply([{ text: "建好了。" }])]);
  await send(docId, "建一条深的分支");
  await turnEnd(docId);
  const leaf = (await state(docId)).project.tree.nodes[parent].children[0];
  const look = async (name, check) => {
    const b = await restingBoxes();
    const shot = await screenshot(`assistant-branch-${depth}-${name}-${screen}`);
    try {
      check(b);
    } catch (e) {
      e.message += ` (screenshot ${shot}; ${JSON.stringify(b)})`;
      throw e;
    }
  };
  const above = "M" + (depth - 1);
  await look("built", (b) => {
    assert.ok(inside(b.nodes[leaf], b.canvas), "the newest node is out of view");
    assert.ok(inside(b.nodes[parent], b.canvas) && inside(b.nodes[above], b.canvas), "the events the newest node hangs from are out of view");
    if (topFits) assert.ok(inside(b.nodes.T, b.canvas), "the top event is out of view");
  });

  await server.script([openaiReply([{ call: { id: "p1", name: "propose_children", args: { target_id: parent, gate: "or", children: [{ label: "甲原因" }, { label: "乙原因" }, { label: "丙原因" }] } } }])]);
  await page((docId, id) => __kolveAssistant.startProposeSession(docId, id).then(() => true), docId, parent);
  await waitFor(async () => (await page(() => document.querySelectorAll("[data-ghost]").length)) === 3, { ...WAIT, what: "three ghost candidates" });
  await look("proposed", (b) => {
    for (const g of b.ghosts) assert.ok(inside(g, b.canvas), "a candidate is out of view");
    assert.ok(inside(b.nodes[parent], b.canvas), "the proposal's target is out of view");
    assert.ok(inside(b.bar, b.canvas), "the proposal bar is out of view");
    assert.ok(b.barOnTop, "the zoom controls cover the proposal bar");
    assert.ok(inside(b.nodes[above], b.canvas), "the event above the target is out of view");
    if (topFits) assert.ok(inside(b.nodes.T, b.canvas), "the top event is out of view");
  });
  await page(() => (__kolveAssistant.useProposeStore.getState().cancel(), true));
}

// Proposals under a node that has children already, at the default window and at full HD: the
// framing keeps those children in view beside the candidates, the keep and drop chips leave a
// candidate's label clear, and the bar stays off the zoom controls with its key hint whole.
test("proposals beside a node's own children: the children in view, the chips clear of the labels, the bar whole and off the zoom controls", async (t) => {
  const sizes = [[1100, 720]];
  if (await page(() => screen.width >= 1920 && screen.height >= 1080)) sizes.push([1920, 1080]);
  else t.diagnostic("the screen is smaller than 1920 × 1080: only the default window is checked");
  try {
    for (const [width, height] of sizes) {
      await windowSize(width, height);
      await proposalsBesideChildren(`${width}x${height}`);
    }
  } finally {
    await windowSize(1100, 720);
  }
});

async function proposalsBesideChildren(screen) {
  const docId = await newDocument();
  const own = await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    s.rename("T", "供水泵站停止供水");
    const ids = [];
    for (const label of ["主泵电机烧毁", "进口滤网堵塞", "出口阀门卡死"]) {
      const id = s.addChild("T", "basic");
      __kolveStores.useDocumentStore.getState().rename(id, label);
      ids.push(id);
    }
    return ids;
  });
  await server.script([
    openaiReply([{ call: { id: "p1", name: "propose_children", args: { target_id: "T", gate: "or", children: [{ label: "控制柜断电跳闸" }, { label: "管路严重泄漏" }, { label: "操作人员误关阀门" }] } } }]),
  ]);
  await page((docId) => __kolveAssistant.startProposeSession(docId, "T").then(() => true), docId);
  await waitFor(async () => (await page(() => document.querySelectorAll("[data-ghost]").length)) === 3, { ...WAIT, what: "three ghost candidates" }).catch(async (e) => {
    const s = await page(() => JSON.stringify([__kolveAssistant.useProposeStore.getState().session, __kolveStores.useUiStore.getState().toast, document.querySelectorAll("[data-ghost]").length]));
    throw new Error(e.message + " " + s + " requests " + (await server.requests()).length);
  });
  const b = await restingBoxes();
  const shot = await screenshot(`assistant-proposals-beside-children-${screen}`);
  const where = ` (screenshot ${shot}; ${JSON.stringify(b)})`;
  for (const id of own) assert.ok(inside(b.nodes[id], b.canvas), `the node's own child ${id} is out of view` + where);
  for (const g of b.ghosts) assert.ok(inside(g, b.canvas), "a candidate is out of view" + where);
  const bar = await page(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    const el = document.querySelector('[data-testid="proposal-bar"]');
    const hint = [...el.querySelectorAll("div")].at(-1);
    const zoom = document.querySelector('[data-testid="tree-canvas"] button[aria-label="缩小"]').parentElement;
    return { bar: box(el), hint: box(hint), hintWhole: hint.scrollWidth <= hint.clientWidth + 1, hintLines: Math.round(hint.getBoundingClientRect().height / 14), zoom: box(zoom) };
  });
  const apart = (a, z) => a.right <= z.left || z.right <= a.left || a.bottom <= z.top || z.bottom <= a.top;
  assert.ok(inside(bar.bar, b.canvas), "the proposal bar is out of view" + where);
  assert.ok(apart(bar.bar, bar.zoom), `the proposal bar overlaps the zoom controls ${JSON.stringify(bar)}`);
  assert.ok(bar.hintWhole && bar.hintLines === 1 && inside(bar.hint, bar.bar), `the key hint is cut ${JSON.stringify(bar)}`);

  // The chips of a hovered candidate leave its label clear.
  const ghost = await page(() => {
    const g = document.querySelector("[data-ghost]");
    const r = g.querySelector("polygon, circle, path:not([fill=none])").getBoundingClientRect();
    return { x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2, id: g.getAttribute("data-ghost") };
  });
  await session.request("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", x: Math.round(ghost.x), y: Math.round(ghost.y - 4), origin: "viewport" }] }],
  });
  await session.request("DELETE", "/actions");
  const chips = await waitFor(
    () =>
      page((id) => {
        const g = document.querySelector(`[data-ghost="${id}"]`);
        const chips = [...g.querySelectorAll("[data-chip] circle")].map((c) => c.getBoundingClientRect());
        if (chips.length === 0) return null;
        const labels = [...g.querySelectorAll("text")].filter((t) => t.textContent.length > 1).map((t) => t.getBoundingClientRect());
        const box = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
        return { chips: chips.map(box), labels: labels.map(box) };
      }, ghost.id),
    { ...WAIT, what: "the chips of a hovered candidate" },
  );
  await screenshot(`assistant-proposal-chips-${screen}`);
  for (const c of chips.chips) for (const l of chips.labels) assert.ok(apart(c, l), `a chip covers the candidate's label ${JSON.stringify(chips)}`);
  assert.ok(chips.labels.length > 0, "the candidate's label is drawn");
  await page(() => (__kolveAssistant.useProposeStore.getState().cancel(), true));
}
