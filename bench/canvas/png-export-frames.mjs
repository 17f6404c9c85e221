// Frame times of the page while the export dialog writes the tree as PNG, in
// the real program (WebKitGTK under Xvfb): the named project of
// generated-tree.mjs (83 and 320 nodes by default), at 2× and 3×, from the press of
// the dialog's export button to the dialog's close, the intervals between
// animation frames taken in the page. Figures only, not a test:
//   e2e/host/with-display node bench/canvas/png-export-frames.mjs [nodes…]
// KOLVE_ROUNDS (default 3) repeats each export.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Driver, ready, sleep, waitFor } from "../../e2e/host/webdriver.mjs";
import { wrapper } from "../../e2e/host/rig.mjs";
import { namedProject } from "../../e2e/ui/generated-tree.mjs";

const COUNTS = (process.argv.slice(2).length ? process.argv.slice(2) : ["83", "320"]).map(Number);
const ROUNDS = Number(process.env.KOLVE_ROUNDS ?? 3);
const out = fs.mkdtempSync(path.join(os.tmpdir(), "kolve-png-frames-"));

async function page(session, fn, ...args) {
  const r = await session.execute(fn, ...args);
  if (!r.ok) throw new Error(`page rejected: ${JSON.stringify(r.v)}`);
  return r.v;
}

function pct(a, p) {
  const s = [...a].sort((x, y) => x - y);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil((p / 100) * s.length) - 1))];
}

/** Opens the dialog, picks PNG at the scale, answers the save dialog with `file` and presses export; frames are recorded from the press. */
function startExport(scale, file) {
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "e", code: "KeyE", ctrlKey: true, bubbles: true }));
  return new Promise((resolve, reject) => {
    const begin = performance.now();
    const poll = () => {
      const dialog = document.querySelector('[role="dialog"][aria-label="导出"]');
      if (!dialog) return performance.now() - begin > 10000 ? reject(new Error("no export dialog")) : setTimeout(poll, 50);
      const press = (t) => {
        const b = [...dialog.querySelectorAll("button")].find((x) => x.textContent === t);
        if (!b) throw new Error("no button " + t);
        b.click();
      };
      press("PNG");
      press("合并为一张");
      press(`${scale}×`);
      __kolve.dialog.save = async () => file;
      setTimeout(() => {
        const rec = { frames: [], on: true, t0: performance.now(), t1: 0 };
        window.__kolvePng = rec;
        const loop = (t) => {
          rec.frames.push(t);
          if (!document.querySelector('[role="dialog"][aria-label="导出"]')) {
            rec.on = false;
            rec.t1 = performance.now();
          }
          if (rec.on) requestAnimationFrame(loop);
        };
        requestAnimationFrame(loop);
        dialog.querySelector("[data-export-main]").click();
        resolve(true);
      }, 300);
    };
    poll();
  });
}

const driver = await Driver.start();
const session = await driver.session([], wrapper);
const f = (x) => x.toFixed(1);
const rows = [];
try {
  await ready(session);
  await waitFor(async () => (await session.execute(() => typeof __kolveStores === "object")).v === true, { what: "the stores" });
  for (const count of COUNTS) {
    await page(session, (p) => {
      __kolveStores.useDocumentStore.getState().addDoc(p, null);
      return true;
    }, namedProject(count));
    await sleep(1500);
    for (const scale of [2, 3]) {
      const frames = [];
      const totals = [];
      let bytes = 0;
      for (let round = 0; round < ROUNDS; round++) {
        const file = path.join(out, `tree-${count}-${scale}-${round}.png`);
        await page(session, startExport, scale, file);
        const rec = await waitFor(
          () => page(session, () => (window.__kolvePng && !window.__kolvePng.on ? JSON.stringify(window.__kolvePng) : null)).catch(() => null),
          { timeout: 120000, what: "the export to end" },
        ).then((t) => JSON.parse(t));
        for (let i = 1; i < rec.frames.length; i++) frames.push(rec.frames[i] - rec.frames[i - 1]);
        totals.push(rec.t1 - rec.t0);
        bytes = fs.statSync(file).size;
        await sleep(500);
      }
      const row = `| ${count} nodes at ${scale}× (${bytes} bytes) | ${f(pct(totals, 50))} | ${f(pct(frames, 50))} / ${f(pct(frames, 95))} / ${f(Math.max(...frames))} | ${frames.filter((d) => d > 50).length} of ${frames.length} |`;
      console.log(row);
      rows.push(row);
    }
  }
  const load = fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
  console.log(
    [
      `${ROUNDS} exports per row; ms; load ${load}`,
      "| drawing | export, press to close (median) | frame p50 / p95 / max | frames over 50 ms |",
      "|---|---|---|---|",
      ...rows,
    ].join("\n"),
  );
} finally {
  await session.close();
  await driver.stop();
  fs.rmSync(out, { recursive: true, force: true });
}
