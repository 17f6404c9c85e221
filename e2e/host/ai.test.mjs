// End-to-end tests of the AI commands through the real bridge: the page of the
// real program (under Xvfb, driven by WebKitWebDriver) calls ai_chat with a
// channel, the program streams from the loopback AI test server, and the
// stream events come back over the channel into the page.
//
// The program runs with folders of its own and a private session bus that can
// start no service, so no Secret Service (and no real keyring) is reachable,
// and without proxy variables, so its requests go straight to the loopback
// server.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { AiServer, cutBytes, sse, streamReply } from "./ai-server.mjs";
import { PrivateSessionBus } from "./session-bus.mjs";
import { Driver, ready } from "./webdriver.mjs";

let server;
let bus;
let driver;
let session;
let folders;

before(async () => {
  server = await AiServer.start();
  bus = await PrivateSessionBus.start();
  folders = fs.mkdtempSync(path.join(os.tmpdir(), "kolve-e2e-ai-"));
  for (const [name, sub] of [
    ["XDG_RUNTIME_DIR", "run"],
    ["XDG_DATA_HOME", "data"],
    ["XDG_CACHE_HOME", "cache"],
    ["XDG_CONFIG_HOME", "config"],
  ]) {
    const dir = path.join(folders, sub);
    fs.mkdirSync(dir, { mode: 0o700 });
    process.env[name] = dir;
  }
  process.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  for (const name of Object.keys(process.env)) {
    if (/^(http|https|all|no)_proxy$/i.test(name)) delete process.env[name];
  }
  driver = await Driver.start();
  session = await driver.session();
  await ready(session);
});

after(async () => {
  if (session) await session.close();
  if (driver) await driver.stop();
  if (bus) await bus.stop();
  if (server) await server.stop();
  if (folders) fs.rmSync(folders, { recursive: true, force: true });
});

/** Runs `fn` in the page and returns its value; throws with the rejection. */
async function page(fn, ...args) {
  const r = await session.execute(fn, ...args);
  if (!r.ok) throw Object.assign(new Error(`page rejected: ${JSON.stringify(r.v)}`), { value: r.v });
  return r.v;
}

let conversation = 0;
/** Arguments of ai_chat as the web UI sends them (without the channel). */
function chatArgs(extra = {}) {
  return {
    docId: `e2e-doc-${++conversation}`,
    provider: "deepseek",
    model: "deepseek-chat",
    baseUrl: server.url("/v1"),
    messages: [
      { role: "system", content: "你是事故树助手" },
      { role: "user", content: "画一棵树" },
    ],
    key: "sk-e2e",
    thinking: false,
    json: false,
    ...extra,
  };
}

/**
 * In the page: calls ai_chat with `args` and a fresh channel, then waits
 * `settleMs` more. Every channel message is kept as the page's own JSON text
 * (WebDriver's transfer would sort the keys) with its arrival time; `answer`
 * is the call's outcome and `beforeAnswer` the number of messages that had
 * arrived when it came.
 */
function chatInPage(args, { settleMs = 300 } = {}) {
  return page(
    async (a, settle) => {
      const t0 = performance.now();
      const events = [];
      const on = new __kolve.Channel((m) => events.push({ at: performance.now() - t0, text: JSON.stringify(m) }));
      let answer;
      try {
        answer = { ok: true, v: await __kolve.invoke("ai_chat", { ...a, on }) };
      } catch (e) {
        answer = { ok: false, v: e };
      }
      const answeredAt = performance.now() - t0;
      const beforeAnswer = events.length;
      await new Promise((r) => setTimeout(r, settle));
      return {
        answer,
        answeredAt,
        beforeAnswer,
        events: events.map((e) => e.text),
        times: events.map((e) => e.at),
      };
    },
    args,
    settleMs,
  );
}

const header = (request, name) => request.headers.find(([k]) => k.toLowerCase() === name.toLowerCase())?.[1];
const chunk = (delta, extra = {}) => ({ choices: [{ delta, finish_reason: null, ...extra }] });

describe("ai_chat through the bridge", () => {
  test("streams reasoning and deltas as they arrive, then tool_calls, usage and done, all before it resolves with null", async () => {
    await server.reset();
    const head =
      sse(chunk({ reasoning_content: "先想一想" })) +
      sse(chunk({ content: "Hel" })) +
      // A comment line (no event) and an event ended by CRLF.
      ": keep-alive\r\n\r\n" +
      sse(chunk({ content: "lo 中" })).replace("\n\n", "\r\n\r\n");
    const tail =
      // Fragments of two calls, index 1 first; arguments in pieces.
      sse(chunk({ tool_calls: [{ index: 1, id: "call_b", type: "function", function: { name: "connect", arguments: '{"from"' } }] })) +
      sse(chunk({ tool_calls: [{ index: 0, id: "call_a", type: "function", function: { name: "add_node", arguments: '{"id":' } }] })) +
      sse(chunk({ tool_calls: [{ index: 1, function: { arguments: ':"G1"}' } }] })) +
      sse(chunk({ tool_calls: [{ index: 0, id: "", function: { arguments: '"E1"}' } }] })) +
      sse({ choices: [{ delta: {}, finish_reason: "tool_calls" }] }) +
      sse({ choices: [], usage: { prompt_tokens: 12, completion_tokens: 7, prompt_cache_hit_tokens: 3 } }) +
      sse("[DONE]");
    const headBytes = Buffer.from(head, "utf8");
    const inCharacter = headBytes.indexOf(Buffer.from("中", "utf8")) + 2; // before the last byte of 中
    // Pieces: inside the first "data:", up to the middle of 中, the rest of the
    // head, and (0.8 s later) the tail.
    const pieces = [...cutBytes(head, [3, inCharacter]), tail];
    await server.script([streamReply(pieces, [0, 0.1, 0.1, 0.8])]);

    const tools = [{ type: "function", function: { name: "add_node", parameters: { type: "object" } } }];
    const args = chatArgs({ tools, toolChoice: "required" });
    const r = await chatInPage(args);

    assert.deepEqual(r.answer, { ok: true, v: null });
    assert.deepEqual(r.events, [
      '{"kind":"reasoning","text":"先想一想"}',
      '{"kind":"delta","text":"Hel"}',
      '{"kind":"delta","text":"lo 中"}',
      '{"kind":"tool_calls","calls":[{"id":"call_a","name":"add_node","arguments":"{\\"id\\":\\"E1\\"}"},' +
        '{"id":"call_b","name":"connect","arguments":"{\\"from\\":\\"G1\\"}"}]}',
      '{"kind":"usage","prompt":12,"completion":7,"cached":3}',
      '{"kind":"done","finish_reason":"tool_calls"}',
    ]);
    assert.equal(r.beforeAnswer, r.events.length, "every event arrives before the call resolves");
    // The head's events reached the page while the service still held the tail back.
    assert.ok(r.answeredAt - r.times[2] >= 400, `the deltas arrived as they streamed: ${JSON.stringify(r.times)} / ${r.answeredAt}`);

    const requests = await server.requests();
    assert.equal(requests.length, 1);
    const [request] = requests;
    assert.equal(request.method, "POST");
    assert.equal(request.path, "/v1/chat/completions");
    assert.equal(header(request, "Authorization"), "Bearer sk-e2e");
    assert.equal(header(request, "Content-Type"), "application/json");
    assert.equal(
      request.body,
      '{"max_tokens":8192,"messages":[{"content":"你是事故树助手","role":"system"},{"content":"画一棵树","role":"user"}],' +
        '"model":"deepseek-chat","stream":true,"stream_options":{"include_usage":true},"tool_choice":"required",' +
        '"tools":[{"function":{"name":"add_node","parameters":{"type":"object"}},"type":"function"}]}',
    );
  });

  test("ai_cancel mid-stream stops that conversation's events; the call resolves with null and the next one streams", async () => {
    await server.reset();
    const words = ["one", "two", "three", "four"];
    // A chunk a second: a cancel sent on the first delta is in place well
    // before the second arrives.
    const slow = () => streamReply([...words.map((t) => sse(chunk({ content: t }))), sse("[DONE]")], [0, 1, 1, 1, 1]);
    // Two conversations stream at once from the same slow reply; only the
    // first is cancelled (twice: the same as once).
    await server.script([slow(), slow()]);
    const cancelled = chatArgs();
    const other = chatArgs();
    const r = await page(
      async (ca, oa) => {
        const settle = (v) => ({ ok: true, v });
        const failed = (v) => ({ ok: false, v });
        const unknown = await __kolve.invoke("ai_cancel", { docId: "e2e-never-used" }).then(settle, failed);
        const run = (args, cancelOnFirst) => {
          const events = [];
          const cancels = [];
          const on = new __kolve.Channel((m) => {
            events.push(JSON.stringify(m));
            if (cancelOnFirst && cancels.length === 0) {
              for (let i = 0; i < 2; i++) cancels.push(__kolve.invoke("ai_cancel", { docId: args.docId }).then(settle, failed));
            }
          });
          return __kolve.invoke("ai_chat", { ...args, on }).then(settle, failed).then((answer) => ({
            answer,
            beforeAnswer: events.length,
            events,
            cancels,
          }));
        };
        const runs = await Promise.all([run(ca, true), run(oa, false)]);
        // The other conversation got the whole stream, so the cancelled one's
        // stream would have ended too; anything it still sent would be here now.
        await new Promise((ok) => setTimeout(ok, 500));
        return {
          unknown,
          runs: await Promise.all(runs.map(async (x) => ({ ...x, cancels: await Promise.all(x.cancels) }))),
        };
      },
      cancelled,
      other,
    );
    const [a, b] = r.runs;
    assert.deepEqual(r.unknown, { ok: true, v: null });

    assert.deepEqual(a.answer, { ok: true, v: null });
    assert.deepEqual(a.cancels, [{ ok: true, v: null }, { ok: true, v: null }]);
    assert.deepEqual(a.events, ['{"kind":"delta","text":"one"}']);
    assert.equal(a.beforeAnswer, 1);

    assert.deepEqual(b.answer, { ok: true, v: null });
    assert.deepEqual(b.events, [
      ...words.map((t) => `{"kind":"delta","text":"${t}"}`),
      '{"kind":"done","finish_reason":null}',
    ]);
    assert.equal(b.beforeAnswer, b.events.length);
    assert.equal((await server.requests()).length, 2);

    // The cancelled conversation's next call starts with a cleared flag.
    await server.script([streamReply(sse(chunk({ content: "again" })) + sse("[DONE]"))]);
    const next = await chatInPage({ ...cancelled });
    assert.deepEqual(next.answer, { ok: true, v: null });
    assert.deepEqual(next.events, ['{"kind":"delta","text":"again"}', '{"kind":"done","finish_reason":null}']);
  });

  test("a failure of the service gives one error event after what was sent, then null", async () => {
    const cases = [
      {
        what: "HTTP 401 with a body",
        reply: { status: 401, body: '{"error":{"message":"bad key"}}' },
        events: ['{"kind":"error","message":"接口 401 Unauthorized：{\\"error\\":{\\"message\\":\\"bad key\\"}}"}'],
      },
      {
        what: "HTTP 503 with a text body",
        reply: { status: 503, body: "busy 请稍后" },
        events: ['{"kind":"error","message":"接口 503 Service Unavailable：busy 请稍后"}'],
      },
      {
        what: "a line over 4 MiB after a delta",
        reply: (() => {
          const reply = streamReply(sse(chunk({ content: "before" })));
          reply.chunks.push({ repeat: "x", times: 5 * 1024 * 1024 });
          return reply;
        })(),
        events: ['{"kind":"delta","text":"before"}', '{"kind":"error","message":"响应流异常（单行过长），已中止"}'],
      },
    ];
    for (const c of cases) {
      await server.reset();
      await server.script([c.reply]);
      const r = await chatInPage(chatArgs());
      assert.deepEqual(r.answer, { ok: true, v: null }, c.what);
      assert.deepEqual(r.events, c.events, c.what);
      assert.equal(r.beforeAnswer, r.events.length, c.what);
      assert.equal((await server.requests()).length, 1, c.what);
    }
  });

  test("failures before the service answers reject with a text and send no event", async () => {
    await server.reset();
    const bad = await chatInPage(chatArgs({ baseUrl: "ftp://127.0.0.1/v1" }));
    assert.deepEqual(bad.answer, { ok: false, v: "接口地址必须以 http:// 或 https:// 开头" });
    assert.deepEqual(bad.events, []);

    const noScheme = await chatInPage(chatArgs({ baseUrl: server.url("/v1").replace("http://", "HTTP://") }));
    assert.deepEqual(noScheme.answer, { ok: false, v: "接口地址必须以 http:// 或 https:// 开头" });
    assert.deepEqual(noScheme.events, []);
    assert.deepEqual(await server.requests(), []);

    // Nothing listens on port 1: the send fails, the key is not in the text.
    const refused = await chatInPage(chatArgs({ baseUrl: "http://127.0.0.1:1/v1", key: "sk-e2e-secret" }));
    assert.equal(refused.answer.ok, false);
    assert.match(refused.answer.v, /^error sending request for url \(http:\/\/127\.0\.0\.1:1\/v1\/chat\/completions\)/);
    assert.ok(!refused.answer.v.includes("sk-e2e-secret"));
    assert.deepEqual(refused.events, []);

    // No key in the call and none in the store (no Secret Service on this bus).
    for (const key of [null, ""]) {
      const noKey = await chatInPage(chatArgs({ provider: "e2e-no-such-provider", key }));
      assert.deepEqual(noKey.answer, { ok: false, v: "未配置 API Key" });
      assert.deepEqual(noKey.events, []);
    }
    assert.deepEqual(await server.requests(), []);
  });
});

describe("long calls never hold up the others", () => {
  test("with more slow chats than processors, the page's own files, a file read and an analysis all answer while every chat still runs", async () => {
    await server.reset();
    const slowChats = os.cpus().length + 2;
    // Half a second between chunks for two minutes: the chats end only when
    // they are cancelled below.
    const drip = () => streamReply(Array.from({ length: 240 }, () => sse(chunk({ content: "." }))), 0.5);
    await server.script(Array.from({ length: slowChats }, drip));
    const tree = {
      top: "g",
      gates: [{ id: "g", gate: { type: "or" }, inputs: ["a", "b"] }],
      events: ["a", "b"].map((id) => ({ id, prob: 0.1, rate: null, dormancy: null })),
      houses: [],
      task_time: null,
      mc_trials: null,
      solve_method: null,
    };
    const projectFile = path.join(folders, "slow-chats.kol");
    fs.writeFileSync(projectFile, "{}");
    const chats = Array.from({ length: slowChats }, () => chatArgs());
    const r = await page(
      async (all, tree, file) => {
        const answered = [];
        const streaming = all.map(
          (args) =>
            new Promise((started) => {
              const on = new __kolve.Channel(() => started());
              __kolve.invoke("ai_chat", { ...args, on }).finally(() => answered.push(args.docId));
            }),
        );
        await Promise.all(streaming);
        const served = await fetch(`/index.html?fresh=${Math.random()}`).then((x) => x.ok);
        const read = await __kolve.invoke("read_file", { path: file });
        const analysis = await __kolve.invoke("analyze_tree", { tree }).then((x) => typeof x === "object");
        const stillRunning = all.length - answered.length;
        for (const args of all) await __kolve.invoke("ai_cancel", { docId: args.docId });
        while (answered.length < all.length) await new Promise((ok) => setTimeout(ok, 50));
        return { served, read, analysis, stillRunning };
      },
      chats,
      tree,
      projectFile,
    );
    assert.deepEqual(r, { served: true, read: "{}", analysis: true, stillRunning: slowChats });
  });
});

describe("ai_key_status without a Secret Service", () => {
  test("an unknown provider answers false, in bounded time", async () => {
    const r = await page(async () => {
      const bound = new Promise((ok) => setTimeout(() => ok({ timedOut: true }), 15000));
      const call = __kolve.invoke("ai_key_status", { provider: "e2e-no-such-provider" }).then(
        (v) => ({ ok: true, v }),
        (v) => ({ ok: false, v }),
      );
      return Promise.race([call, bound]);
    });
    assert.deepEqual(r, { ok: true, v: false });
  });
});
