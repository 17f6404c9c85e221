// Where the frame of a conversation shown again goes, in the real program
// (WebKitGTK under Xvfb): the AI panel holds a conversation of 100 messages of
// about 6.5 k characters of Markdown each on one tab; the script switches to
// another tab and back, several times, and for each switch back times in the
// page the switch with React's render (the task that switched, its
// microtasks), the style and layout forced right after it, the wait for the
// next animation frame, and the rest of that frame (paint, until the next
// task could run); then the longest of the following frames (the messages
// near the view mounting), how many elements the list and the page hold,
// and how far below the view the list still reaches (`belowView`).
// Figures only, not a test:
//   e2e/host/with-display node bench/ai-panel/assistant-reshow-probe.mjs
// KOLVE_RUNS switches back (default 6); KOLVE_CSS adds a style sheet first
// (to try a change of style); KOLVE_SCROLL=middle scrolls the conversation
// halfway up before the switches (what a reader left in the middle sees);
// KOLVE_COLLAPSED=1 folds the panel into its rail (the switch without it);
// KOLVE_E2E_SHOTS=DIR saves the window after the last switch back (with
// KOLVE_E2E_SCREEN=1920x1080x24 the window is made that size first);
// KOLVE_PANEL_ONLY=1 stays on the tab and empties the conversation and fills
// it again instead (the panel's part alone, without the canvas's);
// KOLVE_NEW_TAB=1 opens a new, empty tab instead of switching back (the frame
// in which a new tab appears). Run on a
// program whose page was built with `vite build --mode profile`, each switch
// also lists its frame's React commits and the reads that forced layout.
import { sleep } from "../../e2e/host/webdriver.mjs";
import { inPage, saveScreenshot, startAssistantRig } from "../../e2e/ui/page-rig.mjs";
import { addPageStyle } from "../../e2e/ui/page-style.mjs";

const RUNS = Number(process.env.KOLVE_RUNS ?? 6);
const rig = await startAssistantRig();
const page = (fn, ...args) => inPage(rig.session, fn, ...args);

await addPageStyle(page, process.env.KOLVE_CSS);
const { first, heavy } = await page((collapsed) => {
  const docs = __kolveStores.useDocumentStore;
  docs.getState().newTab();
  const first = docs.getState().activeId;
  __kolveStores.useUiStore.getState().setAiCollapsed(collapsed);
  docs.getState().newTab();
  const heavy = docs.getState().activeId;
  const para = (i, j) => `### 第 ${i}.${j} 节\n\n- **要点** 事故树中的 *基本事件* 与 \`门\` 的关系，以及 $P = 1 - \\prod (1-p_i)$ 的含义。\n- 第二条：` + "说明文字".repeat(60);
  const text = (i) => Array.from({ length: 40 }, (_, j) => para(i, j)).join("\n\n");
  const messages = [];
  for (let i = 0; i < 50; i++) {
    messages.push({ key: "hu" + i, role: "user", content: "问题 " + i });
    messages.push({ key: "ha" + i, role: "assistant", content: text(i), steps: [] });
  }
  __kolveAssistant.useChatStore.setState((s) => ({ conversations: { ...s.conversations, [heavy]: messages } }));
  return { first, heavy };
}, process.env.KOLVE_COLLAPSED === "1");
await sleep(2500);
if (process.env.KOLVE_SCROLL === "middle") {
  await page(() => {
    const list = document.querySelector("[data-message-list]");
    list.scrollTop = Math.round(list.scrollHeight / 2);
    return true;
  });
  await sleep(2500);
}

const panelOnly = process.env.KOLVE_PANEL_ONLY === "1";
const newTab = process.env.KOLVE_NEW_TAB === "1";
const switchBack = (heavy) =>
  page(async (heavy, panelOnly, newTab) => {
    const now = () => performance.now();
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    const task = () => new Promise((r) => setTimeout(r, 0));
    const docs = __kolveStores.useDocumentStore.getState();
    await frame();
    await task();
    const chat = __kolveAssistant.useChatStore;
    const profile = globalThis.__kolveRenderProfile;
    profile?.take();
    const t0 = now();
    if (panelOnly) chat.setState((s) => ({ conversations: { ...s.conversations, [heavy]: __kept } }));
    else if (newTab) docs.newTab();
    else docs.switchTab(heavy);
    // React renders the store change in a microtask queued by the switch.
    for (let i = 0; i < 5; i++) await Promise.resolve();
    const t1 = now();
    const list = document.querySelector("[data-message-list]") ?? document.body;
    void document.documentElement.offsetHeight;
    const t2 = now();
    await frame();
    const t3 = now();
    await task();
    const t4 = now();
    const gaps = [];
    let last = t3;
    for (let i = 0; i < 40; i++) {
      const t = await frame();
      gaps.push(Math.round(t - last));
      last = t;
    }
    const r = (x) => Math.round(x * 10) / 10;
    const taken = profile?.take();
    // in a profile build: the commits of the switch's frame, their slowest components, and the reads that forced layout
    const seen = taken && {
      commits: taken.commits.filter((c) => c.end <= t4).map((c) => ({ at: r(c.end - t0), render: r(c.render), fibers: c.fibers, top: c.top.slice(0, 5).map(([n, ms]) => n + " " + r(ms)) })),
      reads: taken.reads.filter((x) => x.end <= t4).map((x) => ({ at: r(x.end - t0), ms: r(x.ms), by: x.stack.slice(0, 3).join(" < ") })),
    };
    return {
      ...(seen ? { profile: seen } : {}),
      script: r(t1 - t0),
      layout: r(t2 - t1),
      toFrame: r(t3 - t2),
      paint: r(t4 - t3),
      nextFrames: Math.max(...gaps),
      over50: gaps.filter((g) => g > 50).length,
      listElements: list.querySelectorAll("*").length,
      pageElements: document.querySelectorAll("*").length,
      drawn: list.querySelectorAll('[data-windowed="drawn"]').length,
      scrollTop: Math.round(list.scrollTop),
      belowView: Math.round(list.scrollHeight - list.scrollTop - list.clientHeight),
      scrollHeight: list.scrollHeight,
    };
  }, heavy, panelOnly, newTab);

const runs = [];
for (let i = 0; i < RUNS; i++) {
  if (panelOnly)
    await page((id) => {
      const chat = __kolveAssistant.useChatStore;
      globalThis.__kept = chat.getState().conversations[id];
      chat.setState((s) => ({ conversations: { ...s.conversations, [id]: [] } }));
      return true;
    }, heavy);
  else await page((id) => (__kolveStores.useDocumentStore.getState().switchTab(id), true), first);
  await sleep(800);
  runs.push(await switchBack(heavy));
  await sleep(1500);
}
for (const run of runs) console.log(JSON.stringify(run));
if (process.env.KOLVE_E2E_SHOTS) {
  const [width, height] = (process.env.KOLVE_E2E_SCREEN ?? "1100x720").split("x").map(Number);
  await rig.session.request("POST", "/window/rect", { width, height });
  await page((id) => (__kolveStores.useDocumentStore.getState().switchTab(id), true), first);
  await sleep(800);
  await page((id) => (__kolveStores.useDocumentStore.getState().switchTab(id), true), heavy);
  await sleep(2500);
  console.log(await saveScreenshot(rig.session, process.env.KOLVE_E2E_SHOTS, "assistant-reshow-" + width + "x" + height));
}
await rig.stop();
