// Frame times of the canvas in the real program (WebKitGTK under Xvfb) on
// generated trees of 200, 1000 and 3000 nodes: an in-page timer takes the
// interval between animation frames while one pan or wheel step is sent per
// frame, the time from opening the project to its first painted canvas, and
// the time from a node edit (add a child, relink, delete, undo) to the next
// painted frame. The frames are recorded inside the page and read back once
// the run ends, so a run is not bound by the driver's request limit.
// Figures only, not a test:
//   e2e/host/with-display node bench/canvas/canvas-frames.mjs
// KOLVE_FRAMES (default 240), KOLVE_SIZES (default 200,1000,3000) and KOLVE_PARTS
// (default pan,zoom,edit,close) change the run.
// The trees come from the generator of ui/bench/generatedTrees.ts (its copy in
// generated-tree.mjs: same seed, same rules).
import { Driver, ready, sleep, waitFor } from "../../e2e/host/webdriver.mjs";
import { wrapper } from "../../e2e/host/rig.mjs";
import { generatedProject as generatedTree } from "../../e2e/ui/generated-tree.mjs";


const FRAMES = Number(process.env.KOLVE_FRAMES ?? 240);
const SIZES = (process.env.KOLVE_SIZES ?? "200,1000,3000").split(",").map(Number);
const PARTS = new Set((process.env.KOLVE_PARTS ?? "pan,zoom,edit,close").split(","));

async function page(session, fn, ...args) {
  const r = await session.execute(fn, ...args);
  if (!r.ok) throw new Error(`page rejected: ${JSON.stringify(r.v)}`);
  return r.v;
}

/** Starts `fn` in the page without waiting for it; its result is read back once it has ended. */
async function inPage(session, fn, ...args) {
  const token = `${Date.now()}-${Math.random()}`;
  const start = () =>
    session.request("POST", "/execute/async", {
      script: `const done = arguments[arguments.length - 1];
      const args = Array.from(arguments).slice(0, -1);
      window.__kolveBench = { token: ${JSON.stringify(token)}, done: false };
      setTimeout(() => {
        Promise.resolve()
          .then(() => (${fn.toString()})(...args))
          .then(
            (v) => (window.__kolveBench = { token: ${JSON.stringify(token)}, done: true, ok: true, v }),
            (e) => (window.__kolveBench = { token: ${JSON.stringify(token)}, done: true, ok: false, v: String(e) }),
          );
      }, 0);
      done(true);`,
      args,
    });
  // A busy page may answer the start with an unreadable result: it counts as started once the token is there.
  for (let tries = 0; ; tries++) {
    const started = await start().catch(() => null);
    if (started === true) break;
    await sleep(1000);
    const seen = await page(session, () => JSON.stringify(window.__kolveBench ?? null)).catch(() => "null");
    const state = JSON.parse(seen);
    if (state?.token === token) break;
    if (tries >= 3) throw new Error("the page did not start the run");
  }
  for (;;) {
    await sleep(500);
    // The result travels as text; a poll the driver could not read is tried again.
    const text = await page(session, () => (window.__kolveBench?.done ? JSON.stringify(window.__kolveBench) : "")).catch(() => "");
    if (!text) continue;
    const r = JSON.parse(text);
    if (!r.ok) throw new Error(r.v);
    return r.v;
  }
}

function pct(a, p) {
  const s = [...a].sort((x, y) => x - y);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil((p / 100) * s.length) - 1))];
}

/** One pan (a drag on the background) or wheel step per animation frame; the intervals between frames. */
async function frames(frames, kind) {
  const host = document.querySelector('[data-testid="tree-canvas"]');
  const svg = host.querySelector("svg");
  const box = host.getBoundingClientRect();
  const next = () => new Promise((res) => requestAnimationFrame(res));
  const out = [];
  if (kind === "pan") svg.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, clientX: box.left + 5, clientY: box.top + 5, button: 0, pointerId: 1, isPrimary: true }));
  let last = await next();
  for (let i = 0; i < frames; i++) {
    if (kind === "pan") {
      const a = (i / frames) * Math.PI * 4;
      window.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, clientX: box.left + 5 + 200 * Math.sin(a), clientY: box.top + 5 + 120 * Math.sin(a / 2), pointerId: 1, isPrimary: true }));
    } else {
      svg.dispatchEvent(new WheelEvent("wheel", { bubbles: true, cancelable: true, clientX: box.left + box.width / 2, clientY: box.top + box.height / 2, deltaY: Math.floor(i / 12) % 2 === 0 ? -100 : 100 }));
    }
    const now = await next();
    out.push(now - last);
    last = now;
  }
  if (kind === "pan") window.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, pointerId: 1 }));
  return out;
}

/** Centres the view on a node at zoom 1 and waits for the drawing to take the camera. */
async function closeUp(id, shadows) {
  let style = document.getElementById("kolve-bench-no-shadows");
  if (!shadows && !style) {
    style = document.createElement("style");
    style.id = "kolve-bench-no-shadows";
    style.textContent = '[data-testid="tree-canvas"] [filter] { filter: none !important; }';
    document.head.appendChild(style);
  }
  if (shadows && style) style.remove();
  __kolveStores.useUiStore.getState().requestFocusNode(id);
  await new Promise((res) => setTimeout(res, 800));
  return document.querySelectorAll('[data-testid="tree-canvas"] [data-key]').length;
}

/** From adding the project as a new tab to the first painted frame with its nodes on the canvas. */
async function open(project) {
  const painted = () => new Promise((res) => requestAnimationFrame(() => setTimeout(res, 0)));
  const t0 = performance.now();
  __kolveStores.useDocumentStore.getState().addDoc(project, null);
  for (;;) {
    await painted();
    if (document.querySelector('[data-testid="tree-canvas"] [data-key]')) return performance.now() - t0;
  }
}

/** Node edits on the open tree, each from the store action to the next painted frame, then undone. */
async function edits(rounds) {
  const store = __kolveStores.useDocumentStore;
  const painted = () => new Promise((res) => requestAnimationFrame(() => setTimeout(res, 0)));
  const project = () => store.getState().docs[store.getState().activeId].project;
  const nodes = Object.values(project().tree.nodes);
  const gates = nodes.filter((n) => n.kind === "intermediate");
  const leaves = nodes.filter((n) => n.kind === "basic");
  const out = { add: [], link: [], remove: [], undo: [], store: [], script: [] };
  const timed = async (list, action) => {
    await painted();
    const t0 = performance.now();
    action();
    const t1 = performance.now();
    // React renders a store change in a microtask queued by the action: this one runs after it.
    await new Promise((res) => queueMicrotask(res));
    const t2 = performance.now();
    await painted();
    list.push(performance.now() - t0);
    out.store.push(t1 - t0);
    out.script.push(t2 - t0);
  };
  for (let i = 0; i < rounds; i++) {
    const gate = gates[(i * 37) % gates.length];
    const leaf = leaves.find((l, j) => j >= (i * 53) % leaves.length && !(gate.children ?? []).includes(l.id)) ?? leaves[0];
    const s = store.getState();
    await timed(out.add, () => s.addChild(gate.id, "basic"));
    await timed(out.undo, () => store.getState().undo());
    await timed(out.link, () => store.getState().link(gate.id, leaf.id));
    await timed(out.undo, () => store.getState().undo());
    await timed(out.remove, () => store.getState().deleteNode(gate.id));
    await timed(out.undo, () => store.getState().undo());
  }
  return out;
}

const driver = await Driver.start();
const session = await driver.session([], wrapper);
try {
  await ready(session);
  await waitFor(async () => (await session.execute(() => typeof __kolveStores === "object")).v === true, { what: "the stores" });
  const rows = [];
  const f = (x) => x.toFixed(1);
  const p = (a) => `${f(pct(a, 50))} / ${f(pct(a, 95))}`;
  for (const size of SIZES) {
    const openMs = await inPage(session, open, generatedTree(size));
    await sleep(2000);
    const instances = await page(session, () => document.querySelectorAll('[data-testid="tree-canvas"] [data-key]').length);
    const skipped = Array(FRAMES).fill(NaN);
    const pan = PARTS.has("pan") ? await inPage(session, frames, FRAMES, "pan") : skipped;
    await sleep(500);
    const zoom = PARTS.has("zoom") ? await inPage(session, frames, FRAMES, "zoom") : skipped;
    await sleep(500);
    const noEdits = { add: [NaN], link: [NaN], remove: [NaN], undo: [NaN], store: [NaN], script: [NaN] };
    const edit = PARTS.has("edit") ? await inPage(session, edits, 8) : noEdits;
    await sleep(500);
    // At zoom 1, where every node is drawn in full: with its shadow filters, and without any.
    let near = 0;
    let closePan = skipped;
    let flatPan = skipped;
    if (PARTS.has("close")) {
      const leafId = Object.keys(generatedTree(size).tree.nodes).find((id) => id.startsWith("X"));
      near = await inPage(session, closeUp, leafId, true);
      closePan = await inPage(session, frames, FRAMES, "pan");
      await inPage(session, closeUp, leafId, false);
      flatPan = await inPage(session, frames, FRAMES, "pan");
      await inPage(session, closeUp, leafId, true);
    }
    if (pan.length !== FRAMES || zoom.length !== FRAMES) throw new Error("frames missing");
    const row = `| ${size} nodes, ${instances} drawn | ${p(pan)} | ${p(zoom)} | ${f(openMs)} | ${p(edit.add)} | ${p(edit.link)} | ${p(edit.remove)} | ${p(edit.undo)} | ${p(edit.store)} | ${p(edit.script)} | ${near} drawn: ${p(closePan)} | ${p(flatPan)} |`;
    console.log(row);
    rows.push(row);
  }
  console.log(
    [
      `${FRAMES} frames per figure, ms, p50 / p95`,
      "| tree (fitted) | pan frame | zoom frame | open to painted | add child | link | delete subtree | undo | edit: store | edit: store and React | pan at zoom 1 | same without shadows |",
      "|---|---|---|---|---|---|---|---|---|---|---|---|",
      ...rows,
    ].join("\n"),
  );
} finally {
  await session.close();
  await driver.stop();
}
