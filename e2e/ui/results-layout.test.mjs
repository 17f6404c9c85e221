// End-to-end tests of the result views' layout and truth in the real program:
// no table cut at the default window (and at 1920 × 1080 when the screen has
// the room, e.g. KOLVE_E2E_SCREEN=1920x1080x24), the results panel kept above
// the status bar, a Monte Carlo estimate without a hit shown as its bound, and
// a long analysis stopped with the cancel button.
// Screenshots go to $KOLVE_E2E_SHOTS (default: the scratch folder).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { Driver, ready, sleep, waitFor } from "../host/webdriver.mjs";
import { scratch, wrapper } from "../host/rig.mjs";
import { actions, centreOf, clickOn, saveScreenshot, sessionHelpers } from "./page-rig.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });

let driver;
let session;
const { page } = sessionHelpers(() => session);

/** The fire template with probabilities (or rates and a PAND gate), computed; optionally shown in the analysis view. */
async function computeTemplate({ dynamic = false, zeroHits = false, trials = null, analysis = true } = {}) {
  await page(
    (dyn, zero, n, show) => {
      const s = __kolveStores.useDocumentStore.getState();
      s.newFromTemplate("fire");
      const q = { X1: 0.01, X2: 0.02, X3: 0.03, X4: 0.04 };
      for (const [id, p] of Object.entries(q)) {
        if (dyn) {
          s.setProbMode(id, "rate");
          s.setRate(id, p / 100);
        } else s.setProb(id, zero ? 1e-9 : p);
      }
      if (dyn) {
        s.setTaskTime(100);
        s.setGateType("M1", { type: "pand" });
      }
      if (zero || n !== null) {
        s.setTaskTime(10);
        s.setSolveMethod("monte_carlo");
        s.setMcTrials(n ?? 1000);
      }
      void s.compute().then(() => (show ? s.setViewMode("analysis") : null));
      return true;
    },
    dynamic,
    zeroHits,
    trials,
    analysis,
  );
  if (!analysis) return;
  await waitFor(() => page(() => !!document.querySelector('[data-testid="overview-hero"]')), { what: "the results page", timeout: 30000 });
  await waitFor(() => page(() => !document.querySelector('[data-testid="results-content"][aria-busy]')), { what: "every section drawn", timeout: 20000 });
}

/** What the page shows cut: section bodies wider than their card, cells wider than their box. */
const cutThings = () =>
  page(() => {
    const bodies = [...document.querySelectorAll("[data-section-body]")]
      .filter((b) => b.scrollWidth > b.clientWidth + 1)
      .map((b) => b.closest("[data-section]")?.getAttribute("data-section") + " " + b.scrollWidth + ">" + b.clientWidth);
    const cells = [...document.querySelectorAll('[data-testid="results-content"] td, [data-testid="results-content"] th')]
      .filter((c) => c.scrollWidth > c.clientWidth + 1 && !c.closest("[data-windowed]"))
      .map((c) => c.textContent.slice(0, 24));
    return [...bodies, ...cells];
  });

async function windowSize(width, height) {
  await session.request("POST", "/window/rect", { width, height });
  await waitFor(() => page((w, h) => window.innerWidth === w && window.innerHeight === h, width, height), { what: `a ${width} × ${height} window`, timeout: 10000 });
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

test("no table of the results page is cut, at the default window and at 1920 × 1080", async () => {
  const sizes = [[1100, 720]];
  if (await page(() => screen.width >= 1920 && screen.height >= 1080)) sizes.push([1920, 1080]);
  else test.diagnostic?.("the screen is smaller than 1920 × 1080: only the default window is checked");
  for (const [width, height] of sizes) {
    await windowSize(width, height);
    for (const dynamic of [false, true]) {
      await computeTemplate({ dynamic });
      assert.deepEqual(await cutThings(), [], `${width} × ${height}, ${dynamic ? "dynamic" : "static"}`);
      await page(() => {
        document.querySelector('[data-section="nodeprob"]').scrollIntoView();
        return true;
      });
      await saveScreenshot(session, shots, `layout-${width}x${height}-${dynamic ? "dynamic" : "static"}`);
    }
  }
  await windowSize(1100, 720);
});

test("a Monte Carlo estimate without a hit shows its bound on the page and in the status bar", async () => {
  await computeTemplate({ zeroHits: true });
  const hero = await page(() => document.querySelector('[data-testid="hero-top"]').textContent);
  assert.equal(hero, "< 3×10⁻³");
  const status = await page(() => document.querySelector('[role="status"][aria-label="状态栏"]').textContent);
  assert.match(status, /顶事件概率 < 3×10⁻³/);
  assert.match(status, /割集 未计算/);
  assert.match(await page(() => document.querySelector('[data-section="cutseq"]').textContent), /未计算最小割集、割序与径集/);
  await saveScreenshot(session, shots, "layout-monte-carlo-zero-hits");
});

test("the results panel dragged up stays above the status bar", async () => {
  await computeTemplate({ analysis: false });
  await page(() => {
    __kolveStores.useDocumentStore.getState().setViewMode("model");
    return true;
  });
  await waitFor(() => centreOf(session, "[data-panel-resize]"), { what: "the panel's handle" });
  const from = await centreOf(session, "[data-panel-resize]");
  await actions(session, [
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", x: from.x, y: from.y, origin: "viewport" },
        { type: "pointerDown", button: 0 },
        { type: "pointerMove", x: from.x, y: 60, duration: 200, origin: "viewport" },
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
  const box = await page(() => {
    const panel = document.querySelector("[data-results-panel]").getBoundingClientRect();
    const status = document.querySelector('[role="status"][aria-label="状态栏"]').getBoundingClientRect();
    const canvas = document.querySelector("[data-kolve-canvas-area]")?.getBoundingClientRect() ?? null;
    return { panelBottom: panel.bottom, panelHeight: panel.height, statusTop: status.top, canvasHeight: canvas ? canvas.height : null };
  });
  assert.ok(box.panelBottom <= box.statusTop + 0.5, JSON.stringify(box));
  assert.ok(box.panelHeight > 300, JSON.stringify(box));
  await saveScreenshot(session, shots, "layout-panel-dragged-up");
});

test("a long Monte Carlo run is stopped with the cancel button and the document computes again", async () => {
  await computeTemplate({ trials: 300000000, analysis: false });
  await clickOn(session, "[data-cancel-analysis]", null, { timeout: 20000 });
  await waitFor(() => page(() => !__kolveStores.useDocumentStore.getState().docs[__kolveStores.useDocumentStore.getState().activeId].computing), {
    what: "the compute to stop",
  });
  const panel = await page(() => document.querySelector("[data-results-panel]").textContent);
  assert.match(panel, /计算已取消/);
  assert.equal(await page(() => !!document.querySelector("[data-cancel-analysis]")), false);
  await saveScreenshot(session, shots, "layout-cancelled");
  // the same document computes again afterwards (a short run)
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    s.setMcTrials(1000);
    void s.compute();
    return true;
  });
  await waitFor(() => page(() => !!__kolveStores.useDocumentStore.getState().docs[__kolveStores.useDocumentStore.getState().activeId].result), {
    what: "the next result",
    timeout: 30000,
  });
  await sleep(200);
});
