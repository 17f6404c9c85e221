// Frame times of the canvas in the real program (WebKitGTK under Xvfb) while
// a user pans and wheel-zooms a large tree: the 1,142-node named project of
// generated-tree.mjs in its dense shape (deep and wide, labels of 4 to 12
// Chinese characters; 150–300 labelled nodes in a full-HD view), zoomed to the
// least zoom that draws labels (the most labelled nodes on screen; the row
// prints how many), the pointer driven
// through the X server (xdotool: real presses, moves and wheel clicks), the
// frame intervals taken in the page from requestAnimationFrame; then a wheel zoom
// whose bursts of clicks rest between them, the pointer on a node. Then the time
// from a node edit to its painted frame at that view. Figures only, not a test:
//   KOLVE_E2E_SCREEN=1920x1200x24 e2e/host/with-display node bench/canvas/canvas-gesture-frames.mjs 1100x720 1920x1080
// Each argument is a window size (default both of these); the screen must hold the largest.
// KOLVE_ROUNDS (default 2) repeats each gesture; KOLVE_REST_MS (default 1200) is
// how long the view rests before each, its frames recorded; KOLVE_TRACE=1 prints
// each gesture's five longest frames with their place in it; KOLVE_PROFILE=1 prints
// the first 200 ms of each gesture (inputs, frames, the page's performance marks and
// where its thread was busy) and each node edit's marks. Each size's edits are
// printed one by one ("EDITS": to the painted frame, the edit's own script, the
// instances it moved or changed). KOLVE_SHOTS=dir saves the
// window before, during and after a pan and a zoom, to compare by eye.
import { execFile, execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { Driver, ready, sleep, waitFor } from "../../e2e/host/webdriver.mjs";
import { wrapper } from "../../e2e/host/rig.mjs";
import { DENSE_SHAPE, namedProject } from "../../e2e/ui/generated-tree.mjs";

const SIZES = (process.argv.slice(2).length ? process.argv.slice(2) : ["1100x720", "1920x1080"]).map((s) => {
  const [w, h] = s.split("x").map(Number);
  if (!(w > 0 && h > 0)) throw new Error(`not a window size: ${s} (WIDTHxHEIGHT)`);
  return { w, h };
});
const ROUNDS = Number(process.env.KOLVE_ROUNDS ?? 2);
const SHOTS = process.env.KOLVE_SHOTS ?? null;
const NODES = 1142;
/** How long the view rests before each gesture, its frames recorded (ms). */
const REST_MS = Number(process.env.KOLVE_REST_MS ?? 1200);

const xdo = (...args) => execFileSync("xdotool", args.map(String), { stdio: "pipe" }).toString();
/** xdotool in the background, for a chain that runs while the page is looked at. */
const xdoAsync = (...args) =>
  new Promise((resolve, reject) => execFile("xdotool", args.map(String), (err, out) => (err ? reject(err) : resolve(out))));

async function page(session, fn, ...args) {
  const r = await session.execute(fn, ...args);
  if (!r.ok) throw new Error(`page rejected: ${JSON.stringify(r.v)}`);
  return r.v;
}

function pct(a, p) {
  if (a.length === 0) return NaN;
  const s = [...a].sort((x, y) => x - y);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil((p / 100) * s.length) - 1))];
}

/** Starts recording animation frames and input events in the page. */
function startRecording(profile) {
  const rec = { frames: [], events: [], pictured: [], on: true };
  if (profile) {
    // where the page's thread was busy: a chain of timers that finds itself late marks the gap
    let last = performance.now();
    const tick = () => {
      const now = performance.now();
      if (now - last > 10) performance.mark(`busy from ${(last - rec.since).toFixed(0)}`);
      last = now;
      if (rec.on) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
  }
  window.__kolveRec = rec;
  const loop = (t) => {
    rec.frames.push(t);
    rec.pictured.push(document.querySelector("[data-canvas-picture]") !== null);
    if (rec.on) requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
  // the input listeners once per page: adding listeners is not what a gesture costs
  if (!window.__kolveRecListening) {
    window.__kolveRecListening = true;
    for (const type of ["pointerdown", "pointermove", "pointerup", "wheel"])
      window.addEventListener(
        type,
        (e) => {
          const r = window.__kolveRec;
          if (!r?.on) return;
          r.events.push([type, e.timeStamp || performance.now(), performance.now()]);
          r.at = [e.screenX, e.screenY];
        },
        { capture: true, passive: true },
      );
  }
  // the page's own marks (performance.mark) made meanwhile, for KOLVE_PROFILE
  rec.since = performance.now();
  return true;
}

function stopRecording() {
  const rec = window.__kolveRec;
  rec.on = false;
  const marks = performance
    .getEntriesByType("mark")
    .filter((m) => m.startTime >= rec.since)
    .map((m) => [m.name, m.startTime]);
  performance.clearMarks();
  return JSON.stringify({ frames: rec.frames, events: rec.events, pictured: rec.pictured, marks, since: rec.since });
}

/**
 * The frames of a wheel zoom that rests between its bursts of clicks: the intervals from each burst's
 * first click to its last (the rests between are the view at rest), and how many were pictured.
 */
function burstFrames(text, gapMs) {
  const { frames, events, pictured } = JSON.parse(text);
  const wheels = events.filter(([type]) => type === "wheel").map(([, t]) => t);
  if (wheels.length === 0) throw new Error("the page saw no wheel click");
  const bursts = [];
  for (const t of wheels) {
    const last = bursts[bursts.length - 1];
    if (last && t - last[1] < gapMs) last[1] = t;
    else bursts.push([t, t]);
  }
  const during = [];
  let shown = 0;
  const top = [];
  for (let i = 1; i < frames.length; i++) {
    const b = bursts.findIndex(([t0, t1]) => frames[i] > t0 && frames[i - 1] < t1);
    if (b < 0) continue;
    during.push(frames[i] - frames[i - 1]);
    if (pictured[i]) shown++;
    top.push([frames[i] - frames[i - 1], b, pictured[i]]);
  }
  if (process.env.KOLVE_TRACE) console.error("TRACE resting zoom", JSON.stringify(top.sort((a, b) => b[0] - a[0]).slice(0, 6)), "of", top.length, "in", bursts.length, "bursts");
  return { during, pictured: shown, bursts: bursts.length };
}

/** The centre of the node nearest the middle of the view, in the window's pixels. */
function nodeNearMiddle() {
  const host = document.querySelector('[data-testid="tree-canvas"]');
  const v = host.getBoundingClientRect();
  const cx = v.left + v.width / 2;
  const cy = v.top + v.height / 2;
  let best = null;
  for (const g of host.querySelectorAll("[data-key]")) {
    const r = g.getBoundingClientRect();
    if (r.width === 0) continue;
    const d = Math.hypot(r.left + r.width / 2 - cx, r.top + r.height / 2 - cy);
    if (!best || d < best.d) best = { d, x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }
  return best && { x: Math.round(best.x), y: Math.round(best.y) };
}

/** The frame intervals of a recording with no input (the view at rest). */
function restFrames(text) {
  const { frames } = JSON.parse(text);
  const d = [];
  for (let i = 1; i < frames.length; i++) d.push(frames[i] - frames[i - 1]);
  return d;
}

/** The intervals between frames during the gesture (first input to last input), and the longest in the 700 ms after it. */
function gestureFrames(text) {
  const { frames, events, pictured } = JSON.parse(text);
  if (events.length === 0) throw new Error("the page saw no input");
  const t0 = events[0][1];
  // the gesture ends at its last release or wheel click: the web view moves the pointer by itself after
  // a pan (to find what is under it again), and the frames of the drawing's return are not the pan's
  const ends = events.filter(([type]) => type === "pointerup" || type === "wheel");
  const t1 = (ends.length > 0 ? ends[ends.length - 1] : events[events.length - 1])[1];
  const during = [];
  let rest = 0;
  let shown = 0;
  for (let i = 1; i < frames.length; i++) {
    const d = frames[i] - frames[i - 1];
    if (frames[i] > t0 && frames[i - 1] < t1) {
      during.push(d);
      if (pictured[i]) shown++;
    }
    else if (frames[i - 1] >= t1 && frames[i] <= t1 + 700) rest = Math.max(rest, d);
  }
  if (process.env.KOLVE_TRACE) {
    const idx = [];
    for (let i = 1; i < frames.length; i++) if (frames[i] > t0 && frames[i - 1] < t1) idx.push(i);
    const top = idx.map((i) => [frames[i] - frames[i - 1], i - idx[0], pictured[i], pictured[i - 1]]).sort((a, b) => b[0] - a[0]).slice(0, 5);
    // the frames that showed the picture after one that did: what moving the picture costs
    const moved = idx.filter((i) => pictured[i] && pictured[i - 1]).map((i) => frames[i] - frames[i - 1]);
    console.error("TRACE", JSON.stringify(top), "of", idx.length, `; picture moved p50 / p95 ${pct(moved, 50).toFixed(1)} / ${pct(moved, 95).toFixed(1)} of ${moved.length}`);
  }
  if (process.env.KOLVE_PROFILE) profileStart(frames, events, pictured, JSON.parse(text).marks ?? [], JSON.parse(text).since);
  return { during, rest, events: events.length, pictured: shown };
}

/** KOLVE_PROFILE=1: the gesture's first 200 ms as a timeline of inputs, the page's marks and frames (ms from the first input). */
function profileStart(frames, events, pictured, marks, since) {
  const t0 = events[0][2];
  const line = [];
  for (const [type, , at] of events) if (at - t0 < 200) line.push([at - t0, type]);
  for (const [name, at] of marks) if (at - t0 < 200 && at - t0 > -400) line.push([at - t0, name.replace(/^busy from (\d+)/, (_, f) => `busy since ${(Number(f) + since - t0).toFixed(0)}`)]);
  for (const t of frames) if (t - t0 < 200 && t - t0 > -400) line.push([t - t0, "frame"]);
  line.sort((a, b) => a[0] - b[0]);
  console.error("PROFILE", line.map(([t, n]) => `${t.toFixed(1)} ${n}`).join(" | "));
}

/** Labelled nodes whose shape lies at least partly inside the canvas, and the zoom. */
function onScreen() {
  const host = document.querySelector('[data-testid="tree-canvas"]');
  const box = host.getBoundingClientRect();
  let n = 0;
  for (const g of host.querySelectorAll("[data-node-id]")) {
    const r = g.getBoundingClientRect();
    if (r.right > box.left && r.left < box.right && r.bottom > box.top && r.top < box.bottom && g.textContent.trim() !== "") n++;
  }
  const zoom = document.querySelector('[data-testid="zoom-percent"]')?.textContent ?? "";
  return { n, zoom, w: box.width, h: box.height, left: box.left, top: box.top };
}

/**
 * The node drawn once whose neighbourhood (a view's worth at zoom `k`) holds the most nodes. Measured in
 * the scene's own units (each node's box in the drawing), so neither the camera nor a move under way
 * changes the choice.
 */
function busiestNode(k) {
  const host = document.querySelector('[data-testid="tree-canvas"]');
  const box = host.getBoundingClientRect();
  const half = { x: box.width / k / 2, y: box.height / k / 2 };
  const pts = [...host.querySelectorAll("[data-node-id]")].map((g) => {
    const r = g.getBBox();
    return { id: g.dataset.nodeId, x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  // the view is centred by a focus request, which goes to a node's first instance: only nodes drawn once
  const drawn = new Map();
  for (const p of pts) drawn.set(p.id, (drawn.get(p.id) ?? 0) + 1);
  let best = null;
  let most = -1;
  for (const p of pts) {
    if (drawn.get(p.id) !== 1) continue;
    let c = 0;
    for (const q of pts) if (Math.abs(q.x - p.x) < half.x && Math.abs(q.y - p.y) < half.y) c++;
    if (c > most) [best, most] = [p.id, c];
  }
  return best;
}

/** A node edit (add a child, then undo) from the store action to the next painted frame, `rounds` times each. */
async function edits(rounds, profile) {
  const store = __kolveStores.useDocumentStore;
  const painted = () => new Promise((res) => requestAnimationFrame(() => setTimeout(res, 0)));
  const project = () => store.getState().docs[store.getState().activeId].project;
  const host = document.querySelector('[data-testid="tree-canvas"]');
  const box = host.getBoundingClientRect();
  // gates on screen, so the edit is painted where the user looks
  const seen = [...host.querySelectorAll("[data-node-id]")]
    .filter((g) => {
      const r = g.getBoundingClientRect();
      return r.left > box.left && r.right < box.right && r.top > box.top && r.bottom < box.bottom;
    })
    .map((g) => g.dataset.nodeId)
    .filter((id) => project().tree.nodes[id]?.kind === "intermediate");
  const out = [];
  const timelines = [];
  // the edit's own script (the store's action and the canvas's render and commit, which a store
  // change runs in a microtask), and the instances it moved (outside the timed part: each drawn instance's box on screen)
  const script = [];
  const moved = [];
  const places = () =>
    new Map(
      [...host.querySelectorAll("[data-scene] [data-key]")].map((g) => {
        const r = g.getBoundingClientRect();
        return [g.dataset.layer + "|" + g.dataset.key, `${r.left.toFixed(1)} ${r.top.toFixed(1)}`];
      }),
    );
  if (profile) {
    // the floor under an edit: one node's outline recoloured, and the page's own work with nothing changed
    const shape = host.querySelector("[data-node-id] path, [data-node-id] circle, [data-node-id] rect");
    const stroke = shape.getAttribute("stroke");
    const floors = [
      ["one outline", () => shape.setAttribute("stroke", shape.getAttribute("stroke") === "#123456" ? "#654321" : "#123456")],
      ["nothing", () => {}],
    ];
    for (const [what, change] of floors) {
      const times = [];
      for (let i = 0; i < 6; i++) {
        await painted();
        const t0 = performance.now();
        change();
        await painted();
        times.push(Math.round(performance.now() - t0));
      }
      timelines.push(`FLOOR ${what}: ${times.join(" ")} ms`);
    }
    if (stroke === null) shape.removeAttribute("stroke");
    else shape.setAttribute("stroke", stroke);
  }
  for (let i = 0; i < rounds; i++) {
    const gate = seen[(i * 7) % seen.length];
    for (const action of [() => store.getState().addChild(gate, "basic"), () => store.getState().undo()]) {
      await painted();
      performance.clearMarks();
      const was = places();
      const t0 = performance.now();
      action();
      await Promise.resolve();
      await Promise.resolve();
      script.push(performance.now() - t0);
      await painted();
      out.push(performance.now() - t0);
      const now = places();
      moved.push([...was].filter(([k, at]) => now.has(k) && now.get(k) !== at).length);
      if (profile) {
        const tl = performance
          .getEntriesByType("mark")
          .map((m) => `${(m.startTime - t0).toFixed(1)} ${m.name}`)
          .join(" | ");
        timelines.push(`EDIT ${(performance.now() - t0).toFixed(0)} ms: ${tl}`);
      }
    }
  }
  return { times: out, timelines, script, moved };
}

async function shot(session, name) {
  if (!SHOTS) return;
  fs.mkdirSync(SHOTS, { recursive: true });
  const b64 = await session.request("GET", "/screenshot");
  fs.writeFileSync(path.join(SHOTS, name + ".png"), Buffer.from(b64, "base64"));
}

const driver = await Driver.start();
const session = await driver.session([], wrapper);
const f = (x) => (Number.isFinite(x) ? x.toFixed(1) : "-");
const rows = [];
try {
  await ready(session);
  await waitFor(async () => (await session.execute(() => typeof __kolveStores === "object")).v === true, { what: "the stores" });
  const ids = await waitFor(() => {
    try {
      return xdo("search", "--onlyvisible", "--name", "^Kolve$").trim().split("\n").filter(Boolean);
    } catch {
      return null;
    }
  }, { what: "the program's window", timeout: 20000 });
  const windowId = ids[ids.length - 1];
  await page(session, (p) => {
    __kolveStores.useDocumentStore.getState().addDoc(p, null);
    // the assistant's panel folded away: the canvas as large as the window lets it be
    __kolveStores.useUiStore.getState().setAiCollapsed(true);
    return true;
  }, namedProject(NODES, 11, DENSE_SHAPE));
  await waitFor(() => page(session, () => document.querySelectorAll('[data-testid="tree-canvas"] [data-node-id]').length > 0), { what: "the drawing" });
  for (const size of SIZES) {
    await session.request("POST", "/window/rect", { x: 0, y: 0, width: size.w, height: size.h });
    await sleep(1500);
    // the canvas at its new size before the fit (a window manager may take a moment over the resize)
    const canvasSize = () => page(session, () => {
      const r = document.querySelector('[data-testid="tree-canvas"]').getBoundingClientRect();
      return `${r.width}x${r.height}`;
    });
    for (let tries = 0, last = await canvasSize(); tries < 10; tries++) {
      await sleep(300);
      const now = await canvasSize();
      if (now === last) break;
      last = now;
    }
    // fitted, then the busiest part centred at zoom 1 and zoomed out by the "−" button (1 / 1.2 a press) to
    // 40 %, the least zoom at which labels are drawn and so the most labelled nodes on screen (the wheel's
    // steps of 1.1 stop at 42 %, then 38 %, plain shapes)
    await page(session, () => {
      document.querySelector('[data-testid="tree-canvas"] button[aria-label="适应窗口"]').click();
      return true;
    });
    await sleep(1200);
    const id = await page(session, busiestNode, 0.4);
    if (process.env.KOLVE_TRACE) console.error("VIEW centred on", id);
    await page(session, (nodeId) => {
      __kolveStores.useUiStore.getState().requestFocusNode(nodeId);
      return true;
    }, id);
    await sleep(1200);
    for (let i = 0; i < 5; i++) {
      await page(session, () => {
        document.querySelector('[data-testid="tree-canvas"] button[aria-label="缩小"]').click();
        return true;
      });
      await sleep(500);
    }
    await sleep(900);
    const win = await session.request("GET", "/window/rect");
    // the count once the mounting of the view has settled
    let view = await page(session, onScreen);
    for (let tries = 0; tries < 10; tries++) {
      await sleep(400);
      const again = await page(session, onScreen);
      if (again.n === view.n) break;
      view = again;
    }
    const centre = { x: Math.round(win.x + view.left + view.w / 2), y: Math.round(win.y + view.top + view.h / 2) };
    xdo("windowfocus", "--sync", windowId);
    xdo("mousemove", centre.x, centre.y);
    // a wheel click in at a time while more than 300 labelled nodes show
    for (let tries = 0; tries < 12; tries++) {
      view = await page(session, onScreen);
      if (view.n <= 300) break;
      xdo("click", 4);
      await sleep(900);
    }
    const pans = [];
    const zooms = [];
    const rests = [];
    const restingZooms = [];
    const pictured = { pan: 0, zoom: 0, resting: 0 };
    let panRest = 0;
    let zoomRest = 0;
    for (let round = 0; round < ROUNDS; round++) {
      // the view at rest before the gesture: what the canvas does meanwhile (it makes its picture) costs frames too
      await page(session, startRecording, Boolean(process.env.KOLVE_PROFILE));
      await sleep(REST_MS);
      rests.push(...restFrames(await page(session, stopRecording)));
      // a pan: press, 240 moves along a figure of eight, one about every 8 ms, release
      await shot(session, `${size.w}x${size.h}-pan-before`);
      await page(session, startRecording, Boolean(process.env.KOLVE_PROFILE));
      const moves = [];
      for (let i = 1; i <= 240; i++) {
        const a = (i / 240) * Math.PI * 2;
        moves.push("mousemove", Math.round(centre.x + 260 * Math.sin(a)), Math.round(centre.y + 160 * Math.sin(2 * a)), "sleep", "0.008");
      }
      // One xdotool for the whole pan: the X server lets go of the button of a client that quits, which
      // would end the pan before its last moves. The first round pauses with the button down for longer
      // than the view's rest (and saves the window meanwhile), as a user does mid-pan.
      const pause = round === 0 ? ["mousemove", centre.x + 120, centre.y + 60, "sleep", "0.5", "mousemove", centre.x, centre.y] : [];
      const chain = xdoAsync("mousemove", centre.x, centre.y, "mousedown", 1, ...moves, ...pause, "mouseup", 1);
      if (round === 0) {
        // the moves take 2 s at least; then the pointer is looked for at the pause's place
        await sleep(1800);
        const paused = (x, y) => {
          const at = window.__kolveRec.at;
          return at !== undefined && Math.abs(at[0] - x) <= 2 && Math.abs(at[1] - y) <= 2;
        };
        await waitFor(() => page(session, paused, centre.x + 120, centre.y + 60), { what: "the pan's pause", timeout: 20000, interval: 20 });
        await shot(session, `${size.w}x${size.h}-pan-during`);
      }
      await chain;
      await sleep(900);
      const pan = gestureFrames(await page(session, stopRecording));
      pans.push(...pan.during);
      pictured.pan += pan.pictured;
      panRest = Math.max(panRest, pan.rest);
      await shot(session, `${size.w}x${size.h}-pan-after`);
      await page(session, startRecording, Boolean(process.env.KOLVE_PROFILE));
      await sleep(REST_MS);
      rests.push(...restFrames(await page(session, stopRecording)));
      // a wheel zoom: 48 clicks, one about every 16 ms, six in then six out
      await page(session, startRecording, Boolean(process.env.KOLVE_PROFILE));
      const clicks = [];
      for (let i = 0; i < 48; i++) clicks.push("click", Math.floor(i / 6) % 2 === 0 ? 4 : 5, "sleep", "0.016");
      xdo("mousemove", centre.x, centre.y, ...clicks.slice(0, 24));
      if (round === 0) await shot(session, `${size.w}x${size.h}-zoom-during`);
      xdo(...clicks.slice(24));
      await sleep(900);
      const zoom = gestureFrames(await page(session, stopRecording));
      zooms.push(...zoom.during);
      pictured.zoom += zoom.pictured;
      zoomRest = Math.max(zoomRest, zoom.rest);
      await shot(session, `${size.w}x${size.h}-zoom-after`);
      // a wheel zoom that rests between its clicks with the pointer on a node (its hover mark shows at
      // each rest): six bursts of four clicks (three in, three out), each after a rest of 450 ms
      await page(session, startRecording, Boolean(process.env.KOLVE_PROFILE));
      await sleep(REST_MS);
      rests.push(...restFrames(await page(session, stopRecording)));
      const on = await page(session, nodeNearMiddle);
      const spot = on ? { x: win.x + on.x, y: win.y + on.y } : centre;
      xdo("mousemove", spot.x, spot.y);
      await sleep(600);
      if (round === 0) await shot(session, `${size.w}x${size.h}-resting-zoom-before`);
      await page(session, startRecording, Boolean(process.env.KOLVE_PROFILE));
      const bursts = [];
      for (let b = 0; b < 6; b++) {
        for (let i = 0; i < 4; i++) bursts.push("click", b < 3 ? 4 : 5, "sleep", "0.016");
        if (b < 5) bursts.push("sleep", "0.45");
      }
      const resting = xdoAsync(...bursts);
      if (round === 0) {
        // at the second burst's rest, and during its third
        await sleep(1100);
        await shot(session, `${size.w}x${size.h}-resting-zoom-rest`);
      }
      await resting;
      await sleep(900);
      const rz = burstFrames(await page(session, stopRecording), 250);
      restingZooms.push(...rz.during);
      pictured.resting += rz.pictured;
      await shot(session, `${size.w}x${size.h}-resting-zoom-after`);
    }
    const { times: edit, timelines, script, moved } = await page(session, edits, 6, Boolean(process.env.KOLVE_PROFILE));
    for (const t of timelines) console.error(t);
    console.error(
      `EDITS ${size.w} × ${size.h}: to painted ${edit.map((t) => t.toFixed(0)).join(" ")} ms; their script ${script.map((t) => t.toFixed(0)).join(" ")} ms; instances moved ${moved.join(" ")}`,
    );
    const p = (a) => `${f(pct(a, 50))} / ${f(pct(a, 95))} / ${f(Math.max(...a))}`;
    const row = `| ${size.w} × ${size.h} (canvas ${Math.round(view.w)} × ${Math.round(view.h)}) | ${view.zoom}, ${view.n} labelled | ${p(pans)} | ${pictured.pan} of ${pans.length} | ${f(panRest)} | ${p(zooms)} | ${pictured.zoom} of ${zooms.length} | ${f(zoomRest)} | ${p(restingZooms)} | ${pictured.resting} of ${restingZooms.length} | ${p(edit)} | ${p(rests)} |`;
    console.log(row);
    rows.push(row);
  }
  const load = fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
  console.log(
    [
      `${NODES} nodes; ${ROUNDS} pans of 240 moves, ${ROUNDS} zooms of 48 wheel clicks and ${ROUNDS} of six bursts of 4 clicks 450 ms apart per row; ms, p50 / p95 / max; load ${load}`,
      "| window | view | pan frame | pan: frames pictured | pan: longest frame after | zoom frame | zoom: frames pictured | zoom: longest frame after | zoom resting between clicks (its bursts' frames) | resting zoom: frames pictured | node edit to painted | at rest before a gesture |",
      "|---|---|---|---|---|---|---|---|---|---|---|---|",
      ...rows,
    ].join("\n"),
  );
} finally {
  await session.close();
  await driver.stop();
}
