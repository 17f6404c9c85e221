// Frame times of the page while the export dialog writes the tree as PNG, in
// the real program (WebKitGTK under Xvfb): the named project of
// generated-tree.mjs (83 and 320 nodes by default; "chainN" is a chain of N
// gates, each over an event and the next gate: far taller than wide), at 2×
// and 3×, from the press of the dialog's export button to the dialog's close,
// the intervals between animation frames taken in the page. Figures only, not a test:
//   e2e/host/with-display node bench/canvas/png-export-frames.mjs [nodes | chainN…]
// KOLVE_ROUNDS (default 3) repeats each export.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Driver, ready, sleep, waitFor } from "../../e2e/host/webdriver.mjs";
import { wrapper } from "../../e2e/host/rig.mjs";
import { namedProject } from "../../e2e/ui/generated-tree.mjs";

const TREES = process.argv.slice(2).length ? process.argv.slice(2) : ["83", "320"];

/** A chain of `levels` gates under the top, each over a named event and the next gate. */
function chainProject(levels) {
  const nodes = { T: { kind: "top", id: "T", label: "顶事件", gate: { type: "or" }, children: ["G0"] } };
  for (let i = 0; i < levels; i++) {
    const next = i + 1 < levels ? `G${i + 1}` : `Y${i + 1}`;
    nodes[`G${i}`] = { kind: "intermediate", id: `G${i}`, label: `第${i}级保护失效`, gate: { type: i % 2 ? "and" : "or" }, children: [`Y${i}`, next] };
    nodes[`Y${i}`] = { kind: "basic", id: `Y${i}`, label: `部件${i}损坏`, prob: 0.01 };
  }
  nodes[`Y${levels}`] = { kind: "basic", id: `Y${levels}`, label: "末端", prob: 0.01 };
  const now = "2026-01-01T00:00:00.000Z";
  return { schemaVersion: 1, meta: { name: `chain-${levels}`, createdAt: now, updatedAt: now }, tree: { topEventId: "T", nodes }, layout: {} };
}

function treeOf(name) {
  const chain = /^chain(\d+)$/.exec(name);
  if (chain) return { project: chainProject(Number(chain[1])), what: `a chain of ${chain[1]} gates` };
  return { project: namedProject(Number(name)), what: `${name} nodes` };
}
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
  for (const name of TREES) {
    const { project, what } = treeOf(name);
    await page(session, (p) => {
      __kolveStores.useDocumentStore.getState().addDoc(p, null);
      return true;
    }, project);
    await sleep(1500);
    for (const scale of [2, 3]) {
      const frames = [];
      const totals = [];
      let bytes = 0;
      let size = "";
      for (let round = 0; round < ROUNDS; round++) {
        const file = path.join(out, `tree-${name}-${scale}-${round}.png`);
        await page(session, startExport, scale, file);
        const rec = await waitFor(
          () => page(session, () => (window.__kolvePng && !window.__kolvePng.on ? JSON.stringify(window.__kolvePng) : null)).catch(() => null),
          { timeout: 120000, what: "the export to end" },
        ).then((t) => JSON.parse(t));
        for (let i = 1; i < rec.frames.length; i++) frames.push(rec.frames[i] - rec.frames[i - 1]);
        totals.push(rec.t1 - rec.t0);
        const png = fs.readFileSync(file);
        bytes = png.length;
        size = `${png.readUInt32BE(16)} × ${png.readUInt32BE(20)}`;
        await sleep(500);
      }
      const row = `| ${what} at ${scale}× (${size}, ${bytes} bytes) | ${f(pct(totals, 50))} | ${f(pct(frames, 50))} / ${f(pct(frames, 95))} / ${f(Math.max(...frames))} | ${frames.filter((d) => d > 50).length} of ${frames.length} |`;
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
