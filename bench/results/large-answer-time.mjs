// How long a large analysis answer takes to reach the page and the results
// panel in the real program (WebKitGTK under Xvfb), against the engine's own
// time: a static tree with 100,000 minimal cut sets (AND of five 10-input
// ORs, the engine's limit) and one with 16,807 (AND of five 7-input ORs).
// Per tree and run: the engine alone (kolve_engine_cli on the same tree, its
// process time as `time` reports it, minus the start of a trivial run), the
// analyze_tree call's round trip as the page sees it, the time from that call
// until its answer is handed to the page's receiver (native work, the
// transfer and the reading of the message) and the receiver's own time, then
// the document store's compute until the panel shows the top-event
// probability in a painted frame; for the packed call and for the compute,
// the longest time between two frames meanwhile. Figures only, not a test:
//   e2e/host/with-display node bench/results/large-answer-time.mjs     # KOLVE_RUNS (default 5)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { Driver, ready, repoRoot, sleep, waitFor, pageOf } from "../../e2e/host/webdriver.mjs";
import { scratch, wrapper } from "../../e2e/host/rig.mjs";

const RUNS = Number(process.env.KOLVE_RUNS ?? 5);

/** An AND of `groups` ORs of `width` events each: width^groups minimal cut sets. */
function andOfOrs(groups, width) {
  const nodes = { T: { id: "T", kind: "top", label: "顶事件", gate: { type: "and" }, children: [] } };
  const gates = [{ id: "T", gate: { type: "and" }, inputs: [] }];
  const events = [];
  for (let g = 0; g < groups; g++) {
    const children = [];
    for (let i = 1; i <= width; i++) {
      const id = `X${g * width + i}`;
      const prob = 0.001 * (1 + ((g * width + i) % 9));
      nodes[id] = { id, kind: "basic", label: `事件${g * width + i}`, prob };
      events.push({ id, prob, dormancy: null });
      children.push(id);
    }
    nodes[`M${g + 1}`] = { id: `M${g + 1}`, kind: "intermediate", label: `中间事件${g + 1}`, gate: { type: "or" }, children };
    nodes.T.children.push(`M${g + 1}`);
    gates.push({ id: `M${g + 1}`, gate: { type: "or" }, inputs: children });
    gates[0].inputs.push(`M${g + 1}`);
  }
  const project = { schemaVersion: 1, meta: { name: `${width}^${groups}`, createdAt: "", updatedAt: "" }, tree: { topEventId: "T", nodes }, layout: {} };
  const tree = { top: "T", gates, events, houses: [], task_time: null, mc_trials: null, solve_method: null };
  return { project, tree };
}

/** The engine's own time for the tree (ms): the CLI's run less a run on a one-event tree, best of three. */
function engineMs(tree) {
  const cli = path.join(repoRoot, "build/kolve-engine/kolve_engine_cli");
  const run = (t) => {
    const file = path.join(scratch, "engine-tree.json");
    fs.writeFileSync(file, JSON.stringify(t));
    const t0 = process.hrtime.bigint();
    execFileSync(cli, [file], { stdio: ["ignore", "ignore", "inherit"], maxBuffer: 1 << 30 });
    return Number(process.hrtime.bigint() - t0) / 1e6;
  };
  const tiny = { top: "T", gates: [{ id: "T", gate: { type: "or" }, inputs: ["A"] }], events: [{ id: "A", prob: 0.1, dormancy: null }], houses: [], task_time: null, mc_trials: null, solve_method: null };
  const best = (t) => Math.min(run(t), run(t), run(t));
  return Math.max(0, best(tree) - best(tiny));
}

const driver = await Driver.start();
const session = await driver.session([], wrapper);
const page = pageOf(session);

try {
  await ready(session);
  await waitFor(() => page(() => typeof __kolveStores === "object"), { what: "the stores" });
  // the receiver of the host's messages, timed
  await page(async () => {
    // the transport is in place once a first call has been answered
    await __kolve.invoke("take_pending_open_files", {});
    const plain = window.__kolveReceive;
    window.__answerTimes = [];
    // and when each call leaves the page
    const handler = window.webkit.messageHandlers.kolve;
    const post = handler.postMessage.bind(handler);
    window.__sentTimes = [];
    handler.postMessage = (text) => {
      window.__sentTimes.push(performance.now());
      post(text);
    };
    window.__kolveReceive = (batch) => {
      const t = performance.now();
      plain(batch);
      window.__answerTimes.push({ arrived: t, handled: performance.now() - t });
    };
    // a large batch comes parked: the page is told the token to ask for
    const plainParked = window.__kolveReceiveParked;
    if (plainParked)
      window.__kolveReceiveParked = (url) => {
        const t = performance.now();
        plainParked(url);
        window.__answerTimes.push({ arrived: t, handled: performance.now() - t });
      };
    // the longest time between two frames from start() until the returned
    // stop(); the gaps over 50 ms are kept in window.__longGaps as [start, length]
    window.__longestFrame = () => {
      let last = performance.now();
      let longest = 0;
      let running = true;
      window.__longGaps = [];
      const tick = (t) => {
        if (t - last > 50) window.__longGaps.push([last, t - last]);
        longest = Math.max(longest, t - last);
        last = t;
        if (running) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      return () => {
        running = false;
        return Math.max(longest, performance.now() - last);
      };
    };
    return true;
  });
  const lines = [];
  for (const [label, groups, width] of [["16,807 cut sets", 5, 7], ["100,000 cut sets", 5, 10]]) {
    const { project, tree } = andOfOrs(groups, width);
    const engine = engineMs(tree);
    for (let run = 1; run <= RUNS; run++) {
      const m = await page(async (tree) => {
        const next = () => new Promise((res) => requestAnimationFrame(res));
        window.__answerTimes.length = 0;
        const t0 = performance.now();
        const answer = await __kolve.invoke("analyze_tree", { tree });
        const roundTrip = performance.now() - t0;
        const arrived = window.__answerTimes.at(-1);
        const sets = answer.min_cut_sets.length;
        // the same call as the program's analysis client makes it: the sets packed
        await next();
        window.__answerTimes.length = 0;
        const stopFrames = window.__longestFrame();
        const t1 = performance.now();
        const packed = await __kolve.invoke("analyze_tree", { tree, packedSets: true });
        const packedTrip = performance.now() - t1;
        await next();
        const packedFrame = stopFrames();
        const packedArrived = window.__answerTimes.at(-1);
        return {
          roundTrip,
          toReceiver: arrived.arrived - t0,
          receiver: arrived.handled,
          sets,
          packedTrip,
          packedFrame,
          packedToReceiver: packedArrived.arrived - t1,
          epochArrived: performance.timeOrigin + packedArrived.arrived,
          epochStart: performance.timeOrigin + t1,
          packedBytes: (packed.min_cut_sets.sets ?? packed.min_cut_sets.rows).length + packed.quantitative.cut_set_probability.float64le.length,
        };
      }, tree);
      await page((p) => {
        const s = __kolveStores.useDocumentStore.getState();
        for (const id of [...s.order]) s.closeTab(id);
        s.addDoc(p, null);
        return true;
      }, project);
      await sleep(800);
      const panel = await page(async () => {
        const next = () => new Promise((res) => requestAnimationFrame(res));
        const shown = () => document.querySelector("[data-results-panel] [data-top-probability]");
        await next();
        window.__kolveRenderProfile?.take();
        window.__sentTimes.length = 0;
        window.__answerTimes.length = 0;
        let stored = 0;
        const stop = __kolveStores.useDocumentStore.subscribe((s) => {
          if (!stored && s.docs[s.activeId]?.result) stored = performance.now();
        });
        let drawn = 0;
        const observer = new MutationObserver(() => {
          if (!drawn && shown()) drawn = performance.now();
        });
        observer.observe(document.body, { childList: true, subtree: true });
        const stopFrames = window.__longestFrame();
        const t0 = performance.now();
        const done = __kolveStores.useDocumentStore.getState().compute();
        while (!shown()) await next();
        stop();
        observer.disconnect();
        // the frame after the one that drew it has been painted
        await next();
        const toPanel = performance.now() - t0;
        const panelFrame = stopFrames();
        await done;
        // with a page built by `vite build --mode profile`: the commits and the components that took their time
        const taken = window.__kolveRenderProfile?.take();
        const commits = (taken?.commits ?? []).map((c) => `${(c.end - t0).toFixed(0)}: ${c.render.toFixed(1)} ms (${c.top.slice(0, 4).map(([n, ms]) => n + " " + ms.toFixed(1)).join(", ")})`);
        const at = (t) => (t ? (t - t0).toFixed(0) : "?");
        const gaps = window.__longGaps.map(([from, ms]) => `${at(from)}+${ms.toFixed(0)}`).join(" ");
        const steps = `sent ${at(window.__sentTimes[0])}, at the receiver ${at(window.__answerTimes.at(-1)?.arrived)}, in the store ${at(stored)}, panel in the page ${at(drawn)}, painted ${toPanel.toFixed(0)}; frame gaps over 50 ms: ${gaps || "none"}`;
        return { toPanel, panelFrame, commits, steps };
      });
      const row = `| ${label} (${m.sets}) run ${run} | ${engine.toFixed(1)} | ${m.roundTrip.toFixed(1)} | ${m.toReceiver.toFixed(1)} | ${m.packedTrip.toFixed(1)} | ${m.packedToReceiver.toFixed(1)} | ${m.packedFrame.toFixed(0)} | ${panel.toPanel.toFixed(1)} | ${panel.panelFrame.toFixed(0)} |`;
      console.log(row);
      if (process.env.KOLVE_STEPS) console.log("    " + panel.steps);
      for (const c of panel.commits ?? []) console.log("    commit at " + c);
      if (process.env.KOLVE_EPOCH) console.log(`    packed call at ${m.epochStart.toFixed(1)}, at the receiver ${m.epochArrived.toFixed(1)}`);
      lines.push(row);
      await sleep(300);
    }
  }
  console.log(
    ["| tree, run | engine alone (ms) | engine JSON: round trip (ms) | engine JSON: call to receiver (ms) | packed: round trip (ms) | packed: call to receiver (ms) | packed: longest frame (ms) | compute to panel painted (ms) | compute: longest frame (ms) |", "|---|---|---|---|---|---|---|---|---|", ...lines].join("\n"),
  );
} finally {
  await session.close();
  await driver.stop();
}
