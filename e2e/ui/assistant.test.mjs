// End-to-end test of the assistant's core in the real program: one turn of
// the agent loop runs in the page through the real bridge and the native
// ai_chat against the loopback AI test server, whose scripted replies add
// three children, compute, and answer in text. A screenshot of the built tree
// goes to $KOLVE_E2E_SHOTS (default: the scratch folder).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { sse, streamReply } from "../host/ai-server.mjs";
import { scratch } from "../host/rig.mjs";
import { sessionHelpers, startAssistantRig } from "./page-rig.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });

const KEY = "sk-e2e-never-stored-4f1c";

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

const chunk = (delta, extra = {}) => ({ choices: [{ delta, finish_reason: null, ...extra }] });
const finish = (reason) => sse({ choices: [{ delta: {}, finish_reason: reason }] }) + sse("[DONE]");
const callPiece = (index, fields) => sse(chunk({ tool_calls: [{ index, ...fields }] }));

/** Whether every object in the JSON text has its keys in ascending byte order. */
function keysSorted(value) {
  if (Array.isArray(value)) return value.every(keysSorted);
  if (value === null || typeof value !== "object") return true;
  const keys = Object.keys(value);
  const sorted = [...keys].sort((a, b) => (Buffer.from(a) < Buffer.from(b) ? -1 : Buffer.from(a) > Buffer.from(b) ? 1 : 0));
  return keys.every((k, i) => k === sorted[i]) && keys.every((k) => keysSorted(value[k]));
}

test("a scripted turn builds and computes a tree through the native client", async () => {
  await server.reset();
  const add = (label, prob) => JSON.stringify({ parent: "T", label, kind: "basic", prob });
  // Round 0: three add_child calls whose fragments arrive over several
  // chunks with their indexes out of order; the second call has no id.
  const first = [
    sse(chunk({ content: "先搭三个原因。" })),
    callPiece(2, { id: "call_c", type: "function", function: { name: "add_child", arguments: add("接地失效", 0.002).slice(0, 9) } }),
    callPiece(0, { id: "call_a", type: "function", function: { name: "add_child", arguments: "" } }),
    callPiece(1, { id: "", type: "function", function: { name: "add_child", arguments: add("绝缘破损", 0.01).slice(0, 5) } }),
    callPiece(0, { function: { arguments: add("人体接触带电体", 0.05) } }),
    callPiece(2, { function: { arguments: add("接地失效", 0.002).slice(9) } }),
    callPiece(1, { function: { arguments: add("绝缘破损", 0.01).slice(5) } }),
    finish("tool_calls"),
  ];
  const second = [callPiece(0, { id: "call_d", type: "function", function: { name: "compute", arguments: "{}" } }), finish("tool_calls")];
  const third = [sse(chunk({ content: "顶事件概率约 6.1e-2，" })), sse(chunk({ content: "人体接触带电体是最大的贡献。" })), finish("stop")];
  await server.script([streamReply(first), streamReply(second), streamReply(third)]);

  const outcome = await page(
    async (baseUrl, key) => {
      const A = __kolveAssistant;
      const docs = __kolveStores.useDocumentStore;
      docs.getState().newTab();
      const docId = docs.getState().activeId;
      const turnProject = docs.getState().docs[docId].project;
      A.aiDebugLog.setEnabled(true);
      A.aiDebugLog.clear();
      const config = A.useAiConfigStore.getState();
      config.setProvider("deepseek");
      config.setBaseUrl(baseUrl);
      config.setModel("deepseek-chat");
      config.setSessionKey("deepseek", key);
      const steps = [];
      const replies = [];
      const profile = A.chatProfile;
      const messages = [
        { role: "system", content: profile.system(turnProject, null) },
        { role: "user", content: "画一棵触电事故树并计算" },
      ];
      await A.runAgentLoop(messages, {
        callModel: (sent, r) =>
          new Promise((resolve, reject) => {
            let reply = "";
            let calls = [];
            const s = A.useAiConfigStore.getState();
            A.aiChatCall(
              docId, s.provider, s.model, s.baseUrl, sent, s.sessionKeys[s.provider], false, false,
              (e) => {
                if (e.kind === "delta") reply += e.text;
                else if (e.kind === "tool_calls") calls = e.calls;
                else if (e.kind === "done" || e.kind === "error") resolve({ reply, toolCalls: A.roundToolCalls(calls, `tc_1_${r}_`) });
              },
              profile.tools, profile.toolChoice, profile.search,
            ).then(() => resolve({ reply, toolCalls: [] }), reject);
          }),
        onReply: (reply) => replies.push(reply),
        onStep: (step) => steps.push(step),
        isMajor: (name) => A.isMajorTool(name, docs.getState().docs[docId].project),
        confirm: async () => true,
        runTool: (call) => A.runDocumentTool(call, { docId, turnProject, isCurrent: () => true, askUser: async () => "" }),
        maxRounds: profile.maxRounds,
        paceMs: 180,
      });
      const doc = docs.getState().docs[docId];
      const storage = Object.keys(localStorage).map((k) => localStorage.getItem(k)).join("\n");
      const log = A.aiDebugLog.snapshot().map((e) => e.text).join("\n");
      return {
        project: doc.project,
        past: doc.past.length,
        top: doc.result?.quantitative?.top_probability ?? null,
        computeError: doc.computeError,
        replies,
        steps: steps.filter((s) => s.status === "done" || s.status === "error").map((s) => [s.id, s.status, s.summary]),
        keyInStorage: storage.includes(key),
        keyInLog: log.includes(key),
        aiConfig: localStorage.getItem("kolve.aiConfig"),
        logHasRounds: A.aiDebugLog.snapshot().filter((e) => e.kind === "round").length,
      };
    },
    server.url("/v1"),
    KEY,
  );

  // The document: three children under T with their probabilities, computed.
  const nodes = outcome.project.tree.nodes;
  assert.deepEqual(nodes.T.children, ["X1", "X2", "X3"]);
  assert.deepEqual(
    ["X1", "X2", "X3"].map((id) => [nodes[id].label, nodes[id].prob]),
    [["人体接触带电体", 0.05], ["绝缘破损", 0.01], ["接地失效", 0.002]],
  );
  assert.equal(outcome.computeError, null);
  assert.ok(Math.abs(outcome.top - (1 - 0.95 * 0.99 * 0.998)) < 1e-12, `top ${outcome.top}`);
  assert.deepEqual(outcome.replies, ["先搭三个原因。", "", "顶事件概率约 6.1e-2，人体接触带电体是最大的贡献。"]);
  assert.deepEqual(outcome.steps, [
    ["call_a", "done", "加子事件「人体接触带电体」→ X1"],
    ["tc_1_0_1", "done", "加子事件「绝缘破损」→ X2"],
    ["call_c", "done", "加子事件「接地失效」→ X3"],
    ["call_d", "done", "顶事件概率 ≈ 6.14e-2；最小割集 3 组、最小径集 1 组"],
  ]);
  assert.equal(outcome.logHasRounds, 3);

  // Undo: one step per edit, back to the empty project; compute added none.
  assert.equal(outcome.past, 3);
  const undone = await page(() => {
    const s = __kolveStores.useDocumentStore;
    const counts = [];
    for (let i = 0; i < 3; i++) {
      s.getState().undo();
      const d = s.getState().docs[s.getState().activeId];
      counts.push(d.project.tree.nodes.T.children.length);
    }
    const d = s.getState().docs[s.getState().activeId];
    for (let i = 0; i < 3; i++) s.getState().redo();
    return { counts, past: d.past.length };
  });
  assert.deepEqual(undone, { counts: [2, 1, 0], past: 0 });

  // What the server received: three chat requests, keys sorted, the system
  // message first, the 20 chat tools in order, tool messages answering the calls.
  const requests = (await server.requests()).filter((r) => r.method === "POST");
  assert.equal(requests.length, 3);
  const bodies = requests.map((r) => JSON.parse(r.body));
  for (const [i, r] of requests.entries()) {
    assert.equal(r.path, "/v1/chat/completions");
    assert.ok(keysSorted(bodies[i]), `request ${i} has its keys in ascending order`);
    assert.equal(bodies[i].messages[0].role, "system");
    assert.ok(bodies[i].messages[0].content.startsWith("你是资深的安全评价与事故树（FTA）分析专家。"));
    assert.deepEqual(
      bodies[i].tools.map((t) => t.function.name),
      ["add_child", "set_gate", "set_prob", "set_house_state", "rename", "set_id", "renumber", "move", "link_existing", "add_condition", "delete", "clear_tree", "compute", "ask_user", "get_node", "get_tree", "set_rate", "set_task_time", "set_dormancy", "reorder_children"],
    );
    assert.equal(bodies[i].stream, true);
    assert.ok(!r.body.includes(KEY), `request ${i} carries the key only in its header`);
  }
  const header = (r, name) => r.headers.find(([k]) => k.toLowerCase() === name)?.[1];
  assert.equal(header(requests[0], "authorization"), `Bearer ${KEY}`);
  assert.ok(bodies[0].messages.at(-1).content === "画一棵触电事故树并计算");
  const afterFirst = bodies[1].messages.slice(2);
  assert.deepEqual(afterFirst[0].tool_calls.map((c) => [c.id, c.function.name]), [
    ["call_a", "add_child"],
    ["tc_1_0_1", "add_child"],
    ["call_c", "add_child"],
  ]);
  assert.deepEqual(afterFirst.slice(1).map((m) => [m.role, m.tool_call_id, JSON.parse(m.content).id]), [
    ["tool", "call_a", "X1"],
    ["tool", "tc_1_0_1", "X2"],
    ["tool", "call_c", "X3"],
  ]);
  const computeAnswer = bodies[2].messages.at(-1);
  assert.equal(computeAnswer.tool_call_id, "call_d");
  const computed = JSON.parse(computeAnswer.content);
  assert.equal(computed.ok, true);
  assert.deepEqual(computed.data.min_cut_sets, [["X1"], ["X2"], ["X3"]]);

  // The key reached neither local storage nor the debug log nor the stored configuration.
  assert.equal(outcome.keyInStorage, false);
  assert.equal(outcome.keyInLog, false);
  assert.deepEqual(Object.keys(JSON.parse(outcome.aiConfig)), ["provider", "model", "baseUrl", "proxy"]);

  await page(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => r(true), 400)))));
  const b64 = await session.request("GET", "/screenshot");
  fs.writeFileSync(path.join(shots, "assistant-turn.png"), Buffer.from(b64, "base64"));
});
