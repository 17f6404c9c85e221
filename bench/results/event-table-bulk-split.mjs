// Where the bulk mode switch (every leaf to 失效率 or back, one edit) spends its
// script, in the real program (WebKitGTK under Xvfb) on the generated project
// of 3,000 nodes with the event table shown: the store's action (the edit, the
// store's update and every subscriber's selector), then React's render and
// commit (run in the microtask after it), and the time to the next animation
// frame. The action is called on the store directly (the button's click runs
// the same action inside React's event), KOLVE_RUNS times in turn (default
// 12), each way; printed per run and as first / min / median, since the first
// run pays for code not yet compiled and a loaded machine spreads the rest.
// Figures only, not a test:
//   e2e/host/with-display node bench/results/event-table-bulk-split.mjs
import { Driver, sleep, waitFor, pageOf } from "../../e2e/host/webdriver.mjs";
import { wrapper } from "../../e2e/host/rig.mjs";
import { openGeneratedProject } from "../../e2e/ui/generated-tree.mjs";

const SIZE = Number(process.env.KOLVE_SIZE ?? 3000);
const RUNS = Number(process.env.KOLVE_RUNS ?? 12);

const driver = await Driver.start();
const session = await driver.session([], wrapper);
const page = pageOf(session);

const switchOnce = (mode) =>
  page(async (mode) => {
    const store = __kolveStores.useDocumentStore;
    const t0 = performance.now();
    store.getState().setAllProbMode(mode);
    const t1 = performance.now();
    await new Promise((res) => queueMicrotask(res));
    const t2 = performance.now();
    await new Promise((res) => requestAnimationFrame(res));
    const t3 = performance.now();
    return { action: t1 - t0, react: t2 - t1, frame: t3 - t0 };
  }, mode);

try {
  await openGeneratedProject(session, page, SIZE);
  await page(() => {
    [...document.querySelectorAll('[data-results-panel] [role="tab"]')].find((t) => t.textContent === "事件清单").click();
    return true;
  });
  await waitFor(() => page(() => !!document.querySelector("[data-node-table]")), { what: "the event table" });
  await sleep(1500);
  const runs = [];
  console.log("| run | mode | action | React | to next frame |");
  for (let i = 0; i < RUNS; i++) {
    const mode = i % 2 === 0 ? "rate" : "fixed";
    const r = await switchOnce(mode);
    runs.push(r);
    console.log(`| ${i + 1} | ${mode} | ${r.action.toFixed(1)} | ${r.react.toFixed(1)} | ${r.frame.toFixed(1)} |`);
    await sleep(150);
  }
  for (const key of ["action", "react", "frame"]) {
    const all = runs.map((r) => r[key]);
    const sorted = [...all].sort((a, b) => a - b);
    console.log(`${key}: first ${all[0].toFixed(1)}, min ${sorted[0].toFixed(1)}, median ${sorted[sorted.length >> 1].toFixed(1)}`);
  }
} finally {
  await session.close();
  await driver.stop();
}
