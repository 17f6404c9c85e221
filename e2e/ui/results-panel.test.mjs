// End-to-end tests of the result views in the real program: a template
// computed from the toolbar with its compute card and the panel's top-event
// probability checked against the engine's own answer, an inline probability
// edit in the event list and a recompute, a dynamic tree with its curves,
// the analysis settings, and a large Aralia benchmark tree turned into a
// project. Screenshots go to $KOLVE_E2E_SHOTS (default: the scratch folder).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { Driver, ready, repoRoot, sleep, waitFor } from "../host/webdriver.mjs";
import { scratch, wrapper } from "../host/rig.mjs";
import { sessionHelpers } from "./page-rig.mjs";
import { araliaFixture, araliaProject } from "./aralia-project.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });
const dir = fs.mkdtempSync(path.join(scratch, "results-"));

let driver;
let session;

const { page, screenshot } = sessionHelpers(() => session, shots);

/** Real pointer and keyboard input. */
async function actions(list) {
  await session.request("POST", "/actions", { actions: list });
  await session.request("DELETE", "/actions");
}
const centreOf = (selector, text = null) =>
  page(
    (s, t) => {
      const el = [...document.querySelectorAll(s)].find((e) => t === null || e.textContent === t);
      if (!el) return null;
      el.scrollIntoView({ block: "nearest", inline: "nearest" });
      const r = el.getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
    },
    selector,
    text,
  );
async function clickOn(selector, text = null) {
  const p = await waitFor(() => centreOf(selector, text), { what: `${selector} ${text ?? ""}` });
  await actions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", x: p.x, y: p.y, origin: "viewport" }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }],
    },
  ]);
}
async function typeKeys(text) {
  const keys = [...text].flatMap((c) => [{ type: "keyDown", value: c }, { type: "keyUp", value: c }]);
  await actions([{ type: "key", id: "keyboard", actions: keys }]);
}
const CTRL = "\uE009";
const ENTER = "\uE007";
const BACKSPACE = "\uE003";

const activeDoc = () =>
  page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    const d = s.docs[s.activeId];
    return d
      ? {
          name: d.project.meta.name,
          nodes: d.project.tree.nodes,
          computing: d.computing,
          hasResult: !!d.result,
          top: d.result?.quantitative?.top_probability ?? null,
          error: d.computeError,
          past: d.past.length,
          viewMode: d.viewMode,
        }
      : null;
  });

/** The engine's own answer for the active project, asked through the command bridge. */
const engineTop = () =>
  page(async () => {
    const s = __kolveStores.useDocumentStore.getState();
    const p = s.docs[s.activeId].project;
    const gates = [];
    const events = [];
    for (const n of Object.values(p.tree.nodes)) {
      if (n.kind === "top" || n.kind === "intermediate") gates.push({ id: n.id, gate: n.gate.type === "vote" ? { type: "vote", k: n.gate.k } : { type: n.gate.type }, inputs: n.children });
      else if (n.probMode === "rate") events.push({ id: n.id, rate: n.rate ?? null, dormancy: null });
      else events.push({ id: n.id, prob: n.prob ?? null, dormancy: null });
    }
    const tree = { top: p.tree.topEventId, gates, events, houses: [], task_time: p.taskTime ?? null, mc_trials: null, solve_method: null };
    const r = await __kolve.invoke("analyze_tree", { tree });
    return r.quantitative.top_probability;
  });

const SUPER = { "⁰": "0", "¹": "1", "²": "2", "³": "3", "⁴": "4", "⁵": "5", "⁶": "6", "⁷": "7", "⁸": "8", "⁹": "9", "⁻": "-" };
/** The number a formatProb text stands for ("1.23×10⁻⁴"). */
function readProb(text) {
  const [m, e] = text.split("×10");
  return e === undefined ? Number(m) : Number(m + "e" + [...e].map((c) => SUPER[c]).join(""));
}
const panelTopText = () => page(() => document.querySelector("[data-results-panel] [data-top-probability]")?.textContent ?? null);

async function compute() {
  await clickOn('[role="toolbar"] button[aria-label="计算"], [role="toolbar"] button[aria-label="重新计算"]');
  await waitFor(async () => {
    const d = await activeDoc();
    return !d.computing && (d.hasResult || d.error);
  }, { timeout: 60000, what: "the analysis to finish" });
}

async function openProjectFile(file) {
  await page((f) => __kolveStores.useDocumentStore.getState().openPath(f), file);
  await waitFor(async () => (await activeDoc())?.name === path.basename(file, ".kol"), { what: `the tab of ${file}` });
}

before(async () => {
  driver = await Driver.start();
  session = await driver.session([], wrapper);
  await ready(session);
});

after(async () => {
  if (session) await session.close();
  if (driver) await driver.stop();
});

test("a template computed from the toolbar: the card and the panel show the engine's top-event probability", async () => {
  await clickOn(".kolve-home-tpl");
  await waitFor(async () => (await activeDoc()) !== null, { what: "the template's tab" });
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    const leaves = Object.values(s.docs[s.activeId].project.tree.nodes).filter((n) => n.kind === "basic");
    leaves.forEach((n, i) => s.setProb(n.id, Number((0.01 * (i + 1)).toFixed(4))));
    return true;
  });
  await screenshot("results-01-never-computed");
  assert.match(await page(() => document.querySelector("[data-results-panel]").textContent), /点击『计算』运行分析/);
  await compute();
  const card = await waitFor(() => page(() => document.querySelector("[data-compute-card]")?.textContent ?? null), { what: "the compute card" });
  assert.match(card, /^计算完成 · 顶事件概率 /);
  await screenshot("results-02-compute-card-and-overview");
  const shown = await panelTopText();
  const engine = await engineTop();
  assert.equal(readProb(shown), Number(engine.toPrecision(12)));
  assert.ok(card.includes(shown), `the card shows ${shown}`);
  const counts = await page(() => document.querySelector("[data-set-counts]").textContent);
  assert.match(counts, /^最小割集数\?\d+（.+）最小径集数 \d+$/);
});

test("the event list: an inline probability edit through real keys clears the result; 重新计算 agrees with the engine again", async () => {
  await clickOn('[data-results-panel] [role="tab"]', "事件清单");
  const before = await activeDoc();
  const leaf = Object.values(before.nodes).find((n) => n.kind === "basic");
  await clickOn(`[aria-label="值 ${leaf.id}"]`);
  await actions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: CTRL }, { type: "keyDown", value: "a" }, { type: "keyUp", value: "a" }, { type: "keyUp", value: CTRL }, { type: "keyDown", value: BACKSPACE }, { type: "keyUp", value: BACKSPACE }] }]);
  await typeKeys("0.5" + ENTER);
  await waitFor(async () => (await activeDoc()).nodes[leaf.id].prob === 0.5, { what: "the new probability in the store" });
  const after = await activeDoc();
  assert.equal(after.past, before.past + 1);
  assert.equal(after.hasResult, false);
  await screenshot("results-03-event-list-edited");
  await clickOn('[data-results-panel] [role="tab"]', "概览");
  await compute();
  const shown = await waitFor(panelTopText, { what: "the new top probability" });
  assert.equal(readProb(shown), Number((await engineTop()).toPrecision(12)));
  // Ctrl+Z outside a text field undoes the edit through the toolbar's keys
  await clickOn("[data-results-panel]");
  await actions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: CTRL }, { type: "keyDown", value: "z" }, { type: "keyUp", value: "z" }, { type: "keyUp", value: CTRL }] }]);
  await waitFor(async () => (await activeDoc()).nodes[leaf.id].prob !== 0.5, { what: "the undone edit" });
});

test("the analysis settings popover and a hovered term with its typeset formula; KaTeX's fonts come from the program", async () => {
  await clickOn('[role="toolbar"] button[aria-label="计算设置"]');
  await waitFor(() => centreOf('[aria-label="计算设置面板"]'), { what: "the settings popover" });
  await screenshot("results-04-settings-static");
  await actions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }]);
  await compute();
  const help = await waitFor(() => centreOf('[data-results-panel] button[data-term="topProb"]'), { what: "the term help of the top probability" });
  await actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", x: help.x, y: help.y, origin: "viewport" }] }]);
  await waitFor(() => page(() => !!document.querySelector("[data-term-card] .katex")), { what: "the term card with its formula" });
  await page(() => document.fonts.ready.then(() => true));
  const fonts = await page(() => {
    const katex = [...document.fonts].filter((f) => f.family.replace(/"/g, "").startsWith("KaTeX"));
    const loaded = katex.filter((f) => f.status === "loaded").map((f) => f.family.replace(/"/g, ""));
    const remote = performance.getEntriesByType("resource").map((e) => e.name).filter((u) => new URL(u).origin !== location.origin);
    return { loaded, remote, origin: location.origin };
  });
  assert.ok(fonts.loaded.includes("KaTeX_Main"), `KaTeX_Main loaded (${JSON.stringify(fonts)})`);
  assert.deepEqual(fonts.remote, []);
  await screenshot("results-05-term-help");
  const built = fs.readdirSync(path.join(repoRoot, "ui/dist/assets")).filter((f) => /^KaTeX_.*\.woff2$/.test(f));
  assert.ok(built.length >= 19, `the built UI carries KaTeX's fonts (${built.length} woff2 files)`);
});

test("a dynamic tree: the dynamic overview, the badge, and both curves on the analysis view", async () => {
  const file = path.join(dir, "冷备泵组.kol");
  const time = "2026-01-01T00:00:00.000Z";
  fs.writeFileSync(
    file,
    JSON.stringify({
      schemaVersion: 1,
      meta: { name: "冷备泵组", createdAt: time, updatedAt: time },
      tree: {
        topEventId: "T",
        nodes: {
          T: { kind: "top", id: "T", label: "供水中断", gate: { type: "or" }, children: ["M1", "X3"] },
          M1: { kind: "intermediate", id: "M1", label: "两泵先后失效", gate: { type: "pand" }, children: ["X1", "X2"] },
          X1: { kind: "basic", id: "X1", label: "主泵", probMode: "rate", rate: 0.002 },
          X2: { kind: "basic", id: "X2", label: "备泵", probMode: "rate", rate: 0.003 },
          X3: { kind: "basic", id: "X3", label: "管路破裂", probMode: "rate", rate: 0.0001 },
        },
      },
      layout: {},
      taskTime: 1000,
    }),
  );
  await openProjectFile(file);
  const badge = await waitFor(() => page(() => document.querySelector("[data-dynamic-badge]")?.textContent ?? null), { what: "the dynamic badge" });
  assert.equal(badge, "◆ 动态 · CTMC?");
  await compute();
  const overview = await page(() => document.querySelector("[data-overview]")?.getAttribute("data-overview"));
  assert.equal(overview, "dynamic");
  const text = await page(() => document.querySelector("[data-results-panel]").textContent);
  assert.match(text, /顶事件不可靠度 @ 任务时间 T = 1000/);
  assert.match(text, /动态计算 · Markov 求解（整树 CTMC）/);
  await screenshot("results-06-dynamic-overview");
  await clickOn('[data-viewswitch="analysis"]');
  await waitFor(() => page(() => document.querySelectorAll("[data-chart-line]").length >= 2), { timeout: 30000, what: "both curves drawn" });
  const footer = await page(() => document.querySelector("[data-curve-footer]").textContent);
  const top = (await activeDoc()).top;
  assert.equal(readProb(footer.replace(/^F\(T=1000\) ≈ /, "")), Number(top.toPrecision(12)), footer);
  assert.match(await page(() => document.querySelector("[data-density-footer]").textContent), /^峰值 f\(\d+(\.\d+)?\) ≈ \d\.\d\de-\d+／单位时间$/);
  await screenshot("results-07-dynamic-curves");
  await clickOn('[data-viewswitch="model"]');
  await clickOn('[role="toolbar"] button[aria-label="计算设置"]');
  await clickOn('[aria-label="计算设置面板"] button', "蒙特卡洛");
  const trials = await waitFor(() => centreOf('[aria-label="蒙特卡洛采样次数"]'), { what: "the trials field" });
  await clickOn('[aria-label="蒙特卡洛采样次数"]');
  await typeKeys("99999999999");
  await waitFor(async () => (await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    return s.docs[s.activeId].project.mcTrials;
  })) === 4294967295, { what: "the clamped trial count" });
  await screenshot("results-08-settings-monte-carlo");
  void trials;
  await page(() => {
    __kolveStores.useDocumentStore.getState().setMcTrials(20000);
    return true;
  });
  await actions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }]);
  await compute();
  const mc = await page(() => document.querySelector("[data-results-panel]").textContent);
  assert.match(mc, /≈ .+ ± .+蒙特卡洛采样·95% 置信（N=20000）/);
  assert.equal(await page(() => document.querySelector("[data-dynamic-badge]").textContent), "◆ 动态 · 蒙特卡洛?");
  await screenshot("results-09-monte-carlo-overview");
});

test("a large Aralia tree as a project: the panel matches the reference and the event table lists every node", async () => {
  const file = path.join(dir, "ftr10.kol");
  fs.writeFileSync(file, JSON.stringify(araliaProject(araliaFixture("ftr10"), "ftr10")));
  await openProjectFile(file);
  await compute();
  const shown = await waitFor(panelTopText, { what: "the top probability of ftr10" });
  assert.equal(Number(readProb(shown).toPrecision(6)), 4.48677e-1);
  const counts = await page(() => document.querySelector("[data-set-counts]").textContent);
  assert.match(counts, /^最小割集数\?305（/);
  assert.match(counts, /最小径集数 3168$/);
  await screenshot("results-10-aralia-overview");
  await clickOn('[data-results-panel] [role="tab"]', "事件清单");
  await waitFor(() => page(() => document.querySelectorAll("[data-node-table] [data-row-id]").length || null), { what: "the event rows" });
  // the table draws the rows in view: scrolled from top to bottom, it shows every node once
  const listed = await page(async () => {
    const next = () => new Promise((r) => requestAnimationFrame(r));
    const scroller = document.querySelector("[data-node-table]").closest('[style*="overflow"]');
    const seen = new Set();
    const drawn = [];
    for (scroller.scrollTop = 0; ; scroller.scrollTop += scroller.clientHeight / 2) {
      await next();
      await next();
      const ids = [...document.querySelectorAll("[data-node-table] [data-row-id]")].map((r) => r.getAttribute("data-row-id"));
      drawn.push(ids.length);
      for (const id of ids) seen.add(id);
      if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) break;
    }
    scroller.scrollTop = 0;
    return { nodes: seen.size, mostDrawn: Math.max(...drawn) };
  });
  assert.equal(listed.nodes, 269);
  assert.ok(listed.mostDrawn < 100, `${listed.mostDrawn} rows drawn at once`);
  assert.equal(await page(() => document.querySelector("[data-leaf-count]").textContent), "175 个基本事件");
  await screenshot("results-11-aralia-event-table");
  await clickOn('[data-results-panel] [role="tab"]', "概览");
});
