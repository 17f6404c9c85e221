// Frame times of the AI panel in the real program (WebKitGTK under Xvfb)
// with heavy replies: an in-page timer takes the interval between animation
// frames (read back once each part ends, so the run is not bound by the
// driver's request limit) while
//   idle     the panel shows nothing (the baseline of this machine),
//   stream   a 5 MB reply streams in from the loopback AI server,
//   reshow   a conversation of 100 messages of about 50 kB of Markdown each
//            is shown again (a tab switch back to it),
//   markdown one 190 kB Markdown reply (just under the plain-text limit) is shown.
// Figures only, not a test:
//   e2e/host/with-display node bench/ai-panel/assistant-frames.mjs
// With KOLVE_FRAMES_PROFILE=1 each part also lists its frames over 40 ms and
// what ran in them (frame-profile.mjs).
import { sleep, waitFor } from "../../e2e/host/webdriver.mjs";
import { sse, streamReply } from "../../e2e/host/ai-server.mjs";
import { inPage, startAssistantRig } from "../../e2e/ui/page-rig.mjs";
import { installFrameProfile, startFrameProfile, stopFrameProfile } from "../../e2e/ui/frame-profile.mjs";

const rig = await startAssistantRig();
const { server, session } = rig;
const page = (fn, ...args) => inPage(session, fn, ...args);
const profiling = !!process.env.KOLVE_FRAMES_PROFILE;
if (profiling) await installFrameProfile(session, { layout: process.env.KOLVE_FRAMES_PROFILE === "layout" });

const startFrames = async () => {
  if (profiling) await startFrameProfile(session);
  return page(() => {
    globalThis.__frames = { gaps: [], stop: false, t0: performance.now() };
    let last = performance.now();
    const tick = (t) => {
      __frames.gaps.push(t - last);
      last = t;
      if (!__frames.stop) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return true;
  });
};
const stopFrames = async () => {
  const long = profiling ? await stopFrameProfile(session) : undefined;
  const figures = await page(() => {
    __frames.stop = true;
    const gaps = __frames.gaps.slice(1).sort((a, b) => a - b);
    const q = (p) => Math.round(gaps[Math.min(gaps.length - 1, Math.floor(gaps.length * p))] ?? 0);
    return { seconds: +((performance.now() - __frames.t0) / 1000).toFixed(1), frames: gaps.length, median: q(0.5), p95: q(0.95), max: Math.round(gaps.at(-1) ?? 0), over50: gaps.filter((g) => g > 50).length };
  });
  return long ? { ...figures, long } : figures;
};

const docId = await page((baseUrl) => {
  const A = __kolveAssistant;
  const docs = __kolveStores.useDocumentStore;
  docs.getState().newTab();
  const config = A.useAiConfigStore.getState();
  config.setProvider("deepseek");
  config.setBaseUrl(baseUrl);
  config.setModel("deepseek-chat");
  config.setSessionKey("deepseek", "sk-frames");
  __kolveStores.useUiStore.getState().setAiCollapsed(false);
  return docs.getState().activeId;
}, server.url("/v1"));

const report = {};
await startFrames();
await sleep(2000);
report.idle = await stopFrames();

// stream: 1700 lines of about a thousand characters, a hundred lines per chunk
const line = sse({ choices: [{ index: 0, delta: { content: "## 段落 **粗体** " + "事故树分析的长回复".repeat(110) + "\n\n" }, finish_reason: null }] });
const pieces = [];
for (let i = 0; i < 17; i++) pieces.push({ b64: Buffer.from(line.repeat(100)).toString("base64"), delay: 0.05 });
pieces.push(sse({ choices: [{ index: 0, delta: {}, finish_reason: "stop" }] }), sse("[DONE]"));
await server.script([streamReply(pieces)]);
await startFrames();
await page((docId) => {
  globalThis.__turn = __kolveAssistant.useChatStore.getState().sendAgent(docId, "长报告");
  return true;
}, docId);
await page(() => __turn.then(() => true));
await sleep(500);
report.stream = await stopFrames();
report.stream.bytes = Buffer.byteLength(line) * 1700;

// reshow: 100 messages of ~50 kB Markdown on another tab, then back to it
const heavy = await page(() => {
  const docs = __kolveStores.useDocumentStore.getState();
  docs.newTab();
  const id = __kolveStores.useDocumentStore.getState().activeId;
  const para = (i, j) => `### 第 ${i}.${j} 节\n\n- **要点** 事故树中的 *基本事件* 与 \`门\` 的关系，以及 $P = 1 - \\prod (1-p_i)$ 的含义。\n- 第二条：` + "说明文字".repeat(60);
  const text = (i) => Array.from({ length: 40 }, (_, j) => para(i, j)).join("\n\n");
  const messages = [];
  for (let i = 0; i < 50; i++) {
    messages.push({ key: "hu" + i, role: "user", content: "问题 " + i });
    messages.push({ key: "ha" + i, role: "assistant", content: text(i), steps: [] });
  }
  __kolveAssistant.useChatStore.setState((s) => ({ conversations: { ...s.conversations, [id]: messages } }));
  return { id, chars: messages.reduce((n, m) => n + m.content.length, 0) };
});
await sleep(1500);
await page((id) => __kolveStores.useDocumentStore.getState().switchTab(id), docId);
await sleep(500);
await startFrames();
await page((id) => __kolveStores.useDocumentStore.getState().switchTab(id), heavy.id);
await sleep(3000);
report.reshow = { ...(await stopFrames()), chars: heavy.chars, drawn: await page(() => document.querySelectorAll('[data-windowed="drawn"]').length) };

// markdown: one reply just under the plain-text limit, shown in a fresh tab
await startFrames();
const md = await page(() => {
  const docs = __kolveStores.useDocumentStore.getState();
  docs.newTab();
  const id = __kolveStores.useDocumentStore.getState().activeId;
  const para = (j) => `### 第 ${j} 节\n\n**要点** 事故树里的 *基本事件*，` + "说明文字".repeat(120);
  const content = Array.from({ length: 360 }, (_, j) => para(j)).join("\n\n");
  __kolveAssistant.useChatStore.setState((s) => ({ conversations: { ...s.conversations, [id]: [{ key: "mu", role: "user", content: "长" }, { key: "ma", role: "assistant", content, steps: [] }] } }));
  return content.length;
});
await waitFor(() => page(() => {
  const el = document.querySelector("[data-reply-pieces]");
  return el && el.getAttribute("data-reply-pieces") === el.getAttribute("data-reply-shown");
}), { timeout: 60000, what: "all pieces drawn" });
await sleep(300);
report.markdown = { ...(await stopFrames()), chars: md };

console.log(JSON.stringify(report, null, 1));
await rig.stop();
