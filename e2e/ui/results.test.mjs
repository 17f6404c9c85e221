// End-to-end tests of the results page in the real program: a static, a
// dynamic and a Monte Carlo result each open the analysis view with their
// sections; a derivation dialog opens with real pointer input and its LaTeX
// copy reaches the X clipboard (read back by a separate GTK client).
// Screenshots go to $KOLVE_E2E_SHOTS (default: the scratch folder).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { Driver, ready, sleep, waitFor } from "../host/webdriver.mjs";
import { scratch, wrapper } from "../host/rig.mjs";
import { sessionHelpers } from "./page-rig.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });

let driver;
let session;

const { page, screenshot } = sessionHelpers(() => session, shots);

async function pointerClick(selector) {
  const p = await waitFor(
    () =>
      page((s) => {
        const el = document.querySelector(s);
        if (!el) return null;
        el.scrollIntoView({ block: "center", inline: "center" });
        const r = el.getBoundingClientRect();
        return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
      }, selector),
    { what: selector },
  );
  await session.request("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [{ type: "pointerMove", x: p.x, y: p.y, duration: 0, origin: "viewport" }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }],
      },
    ],
  });
}

/** A template with probabilities (or rates, task time and a dynamic gate), computed and shown in the analysis view. */
async function openAnalysis({ dynamic = false, monteCarlo = false } = {}) {
  await page(
    (dyn, mc) => {
      const s = __kolveStores.useDocumentStore.getState();
      s.newFromTemplate("fire");
      const q = { X1: 0.01, X2: 0.02, X3: 0.03, X4: 0.04 };
      for (const [id, p] of Object.entries(q)) {
        if (dyn) {
          s.setProbMode(id, "rate");
          s.setRate(id, p / 100);
        } else s.setProb(id, p);
      }
      if (dyn) {
        s.setTaskTime(100);
        s.setGateType("M1", { type: "pand" });
      }
      if (mc) {
        s.setTaskTime(100);
        s.setSolveMethod("monte_carlo");
      }
      void s.compute().then(() => s.setViewMode("analysis"));
      return true;
    },
    dynamic,
    monteCarlo,
  );
  try {
    await waitFor(() => page(() => !!document.querySelector('[data-testid="overview-hero"]')), { what: "the results page", timeout: 30000 });
    // the section bodies follow the hero one per commit
    await waitFor(() => page(() => !document.querySelector('[data-testid="results-content"][aria-busy]')), { what: "every section drawn" });
  } catch (e) {
    const state = await page(() => {
      const s = __kolveStores.useDocumentStore.getState();
      const d = s.docs[s.activeId];
      return { viewMode: d.viewMode, computing: d.computing, error: d.computeError, result: !!d.result };
    });
    throw new Error(e.message + " " + JSON.stringify(state));
  }
}

const navLabels = () => page(() => [...document.querySelectorAll("[data-nav]")].map((b) => b.textContent));
const sectionIds = () => page(() => [...document.querySelectorAll("[data-section]")].map((s) => s.getAttribute("data-section")));

function readClipboard() {
  return execFileSync("/usr/bin/python3", [path.join(here, "read-clipboard.py")], { encoding: "utf8", timeout: 10000 });
}

before(async () => {
  driver = await Driver.start();
  session = await driver.session([], wrapper);
  await ready(session);
  await waitFor(() => page(() => typeof __kolveStores === "object"), { what: "the stores" });
});

after(async () => {
  if (session) await session.close();
  if (driver) await driver.stop();
});

test("a static template opens the analysis view with every section, and a derivation's LaTeX reaches the clipboard", async () => {
  await openAnalysis();
  assert.deepEqual(await navLabels(), ["结论", "定性分析", "重要度", "定量分析", "基本事件清单"]);
  assert.deepEqual(await sectionIds(), ["overview", "cutsets", "importance", "nodeprob", "events"]);
  const hero = await page(() => document.querySelector('[data-testid="overview-hero"]').textContent);
  assert.match(hero, /静态树 · BDD 精确/);
  assert.match(hero, /主导割集 \{X₂, X₄\}/);
  assert.equal(await page(() => document.querySelectorAll('[data-testid="importance-table"] tbody tr').length), 4);
  await screenshot("results-01-static");

  await pointerClick('[aria-label="定性分析演算过程"]');
  await waitFor(() => page(() => !!document.querySelector('[role="dialog"] .katex')), { what: "the typeset derivation" });
  const labels = await page(() => [...document.querySelectorAll('[role="dialog"] [data-step]')].map((s) => s.textContent.slice(0, 12)));
  assert.equal(labels.length, 4);
  await screenshot("results-02-derivation");
  await pointerClick('[role="dialog"] button[title="复制整段推导为 LaTeX（含各步公式）"]');
  const copied = await waitFor(
    () => {
      const text = readClipboard();
      return text.startsWith("% 最小割集 · 演算过程") ? text : null;
    },
    { what: "the LaTeX on the clipboard", interval: 200 },
  );
  assert.match(copied, /\\\[ T = \(\\mathrm\{X\}_\{1\} \+ \\mathrm\{X\}_\{2\}\)\(\\mathrm\{X\}_\{3\} \+ \\mathrm\{X\}_\{4\}\) \\\]/);
  await pointerClick('[role="dialog"] [aria-label="关闭"]');
  await waitFor(() => page(() => !document.querySelector('[role="dialog"]')), { what: "the dialog to close" });

  await pointerClick('[data-nav="events"]');
  await waitFor(() => page(() => !!document.querySelector('[data-testid="basic-event-list"]')), { what: "the expanded event list" });
  await sleep(600);
  await screenshot("results-03-events");
});

test("a dynamic template shows its cut sequences and the state diagram", async () => {
  await openAnalysis({ dynamic: true });
  assert.deepEqual(await navLabels(), ["结论", "可靠度曲线", "失效密度 f(t)", "定性分析", "状态转移", "定量分析", "基本事件清单"]);
  assert.match(await page(() => document.querySelector('[data-testid="overview-hero"]').textContent), /动态树 · CTMC 精确/);
  await waitFor(() => page(() => !!document.querySelector('[data-testid="state-diagram"]')), { what: "the state diagram", timeout: 20000 });
  const states = await page(() => document.querySelectorAll('[data-testid="state-diagram"] [data-state]').length);
  assert.ok(states > 1, `states drawn: ${states}`);
  assert.ok(await page(() => !!document.querySelector('[data-testid="cut-sequence-table"]')));
  await screenshot("results-04-dynamic");
  await pointerClick('[data-nav="ctmc"]');
  await sleep(800);
  await screenshot("results-05-dynamic-states");
  await pointerClick('[aria-label="顶概率演算过程"]');
  await waitFor(() => page(() => !!document.querySelector('[role="dialog"] .katex')), { what: "the Markov derivation" });
  assert.match(await page(() => document.querySelector('[role="dialog"]').textContent), /顶事件概率（马尔可夫）/);
  await screenshot("results-06-markov-derivation");
  await pointerClick('[role="dialog"] [aria-label="关闭"]');
});

test("a static tree solved by Monte Carlo is shown as an estimate with the engine's reason for no process", async () => {
  await openAnalysis({ monteCarlo: true });
  assert.match(await page(() => document.querySelector('[data-testid="overview-hero"]').textContent), /蒙特卡洛近似/);
  assert.ok((await sectionIds()).includes("ctmc"));
  await waitFor(() => page(() => !document.querySelector('[data-section="ctmc"]').textContent.includes("计算中…")), { what: "the process answer", timeout: 20000 });
  const reason = await page(() => document.querySelector('[data-section="ctmc"] [data-section-body]').textContent);
  assert.ok(reason.length > 0 && !reason.includes("静态树"), reason);
  await pointerClick('[data-nav="ctmc"]');
  await sleep(900);
  assert.equal(await page(() => document.querySelector('[data-nav="ctmc"]').getAttribute("aria-current")), "true");
  await screenshot("results-07-monte-carlo");
});
