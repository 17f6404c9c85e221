// Frame times of the results page in the real program (WebKitGTK under Xvfb)
// at the engine's limits: a static tree with 100,000 minimal cut sets (AND of
// five 10-input ORs) and a dynamic tree with 4,096 Markov states (a 3-event
// SEQ under an AND with ten more events), both computed by the program's own
// engine. An in-page timer takes the interval between animation frames while
// the page opens and while the all-sets dialog opens, sorts, filters ("x1")
// and scrolls (the dialog opens twice: the first time in a run costs more).
// Beside the frames, the processor time the web process spent on each step
// (its main thread, and all its threads: painting runs on threads of its own),
// which a loaded machine inflates far less than the frame times.
// Figures only, not a test:
//   e2e/host/with-display node bench/results/results-frames.mjs
// With --profile, every frame over 50 ms is also taken apart: when the page's
// commits ended (from a mutation observer: the elements they added, and in
// which section), how long style and layout of each commit took (forced right
// after it), and how long the drawing after each animation frame took; in a
// program whose page was built with `vite build --mode profile`, also the
// render time of each commit and the components that took most of it.
import fs from "node:fs";
import { Driver, ready, sleep, waitFor, pageOf } from "../../e2e/host/webdriver.mjs";
import { wrapper } from "../../e2e/host/rig.mjs";

function project(name, nodes, extra = {}) {
  return { schemaVersion: 1, meta: { name, createdAt: "", updatedAt: "" }, tree: { topEventId: "T", nodes }, layout: {}, ...extra };
}

/** The baseline: the same page for a tree of four events. */
function smallTree() {
  const nodes = { T: { id: "T", kind: "top", label: "顶事件", gate: { type: "or" }, children: ["X1", "X2", "X3", "X4"] } };
  for (let i = 1; i <= 4; i++) nodes[`X${i}`] = { id: `X${i}`, kind: "basic", label: `事件${i}`, prob: 0.01 * i };
  return project("四个事件", nodes);
}

function manyCutSets() {
  const nodes = { T: { id: "T", kind: "top", label: "顶事件", gate: { type: "and" }, children: [] } };
  for (let g = 0; g < 5; g++) {
    const children = [];
    for (let i = 1; i <= 10; i++) {
      const id = `X${g * 10 + i}`;
      nodes[id] = { id, kind: "basic", label: `事件${g * 10 + i}`, prob: 0.001 * (1 + ((g * 10 + i) % 9)) };
      children.push(id);
    }
    nodes[`M${g + 1}`] = { id: `M${g + 1}`, kind: "intermediate", label: `中间事件${g + 1}`, gate: { type: "or" }, children };
    nodes.T.children.push(`M${g + 1}`);
  }
  return project("十万割集", nodes);
}

function manyStates() {
  const nodes = {
    T: { id: "T", kind: "top", label: "顶事件", gate: { type: "and" }, children: ["S1"] },
    S1: { id: "S1", kind: "intermediate", label: "顺序失效", gate: { type: "seq" }, children: ["X1", "X2", "X3"] },
  };
  for (let i = 1; i <= 13; i++) {
    nodes[`X${i}`] = { id: `X${i}`, kind: "basic", label: `事件${i}`, probMode: "rate", rate: 0.001 * (1 + ((i - 1) % 5)) };
    if (i > 3) nodes.T.children.push(`X${i}`);
  }
  return project("四千状态", nodes, { taskTime: 1000 });
}

/** Processor time (ms) of the web process below this script: its main thread and all its threads. */
function webProcessCpu() {
  const parent = new Map();
  const name = new Map();
  for (const d of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      name.set(Number(d), stat.slice(stat.indexOf("(") + 1, close));
      parent.set(Number(d), Number(stat.slice(close + 2).split(" ")[1]));
    } catch {
      // the process has ended
    }
  }
  const below = (pid) => {
    for (let p = parent.get(pid); p; p = parent.get(p)) if (p === process.pid) return true;
    return false;
  };
  let main = 0;
  let all = 0;
  for (const [pid, comm] of name) {
    if (!comm.startsWith("WebKitWebProces") || !below(pid)) continue;
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const t of tasks) {
      try {
        const ns = Number(fs.readFileSync(`/proc/${pid}/task/${t}/schedstat`, "utf8").split(" ")[0]);
        all += ns;
        if (Number(t) === pid) main += ns;
      } catch {
        // the thread has ended
      }
    }
  }
  return { main: main / 1e6, all: all / 1e6 };
}

const profiling = process.argv.includes("--profile");

/** The in-page recorder of --profile: a timeline of commits, forced layouts and drawings. */
function installProfiler() {
  const events = [];
  let observer = null;
  const where = (node) => {
    const el = node.nodeType === 1 ? node : node.parentElement;
    const section = el?.closest?.("[data-section]")?.getAttribute("data-section");
    if (section) return section;
    if (el?.closest?.('[role="dialog"]')) return "dialog";
    return el?.closest?.("[data-testid]")?.getAttribute("data-testid") ?? el?.tagName?.toLowerCase() ?? "?";
  };
  window.__resultsProfiler = {
    start() {
      events.length = 0;
      window.__kolveRenderProfile?.take();
      observer = new MutationObserver((records) => {
        const t = performance.now();
        let added = 0;
        const places = {};
        for (const r of records) {
          for (const n of r.addedNodes) {
            const count = n.nodeType === 1 ? 1 + n.getElementsByTagName("*").length : 1;
            added += count;
            const w = where(n);
            places[w] = (places[w] ?? 0) + count;
          }
        }
        const l0 = performance.now();
        void document.documentElement.getBoundingClientRect();
        void document.body.offsetHeight;
        const l1 = performance.now();
        events.push({ t, kind: "commit", added, records: records.length, places, layout: l1 - l0 });
      });
      observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
    },
    frame(start) {
      // a task queued now runs after this frame's style, layout and drawing
      const end = performance.now();
      setTimeout(() => events.push({ t: start, kind: "frame", raf: end - start, drawn: performance.now() - end }), 0);
    },
    stop() {
      observer?.disconnect();
      const taken = window.__kolveRenderProfile?.take();
      for (const c of taken?.commits ?? []) events.push({ t: c.end, kind: "render", ...c });
      for (const r of taken?.reads ?? []) events.push({ t: r.end, kind: "read", ...r });
      for (const k of taken?.tasks ?? []) events.push({ t: k.end, kind: "task", ...k });
      return events.slice();
    },
  };
  return true;
}

/** The profile's lines for the frames over 50 ms of one step. */
function describeLongFrames(times, events) {
  const lines = [];
  for (let i = 0; i < times.length; i++) {
    const [from, to] = times[i];
    if (to - from <= 50) continue;
    lines.push(`    frame ${i}: ${(to - from).toFixed(0)} ms`);
    for (const e of [...events].sort((a, b) => a.t - b.t)) {
      if (e.kind === "frame" ? e.t !== from : e.t < from || e.t > to) continue;
      const at = (e.t - from).toFixed(1).padStart(6);
      if (e.kind === "frame") lines.push(`      ${at} animation frame: callbacks ${e.raf.toFixed(1)} ms, then style+layout+drawing ${e.drawn.toFixed(1)} ms`);
      else if (e.kind === "task") lines.push(`      ${at} ${e.what}${e.ms > 0 ? ` ended, ${e.ms.toFixed(1)} ms` : ""}`);
      else if (e.kind === "read") lines.push(`      ${at} forced style+layout ${e.ms.toFixed(1)} ms by ${e.stack.join(" < ")}`);
      else if (e.kind === "render")
        lines.push(`      ${at} React commit: render ${e.render.toFixed(1)} ms over ${e.fibers} fibers; ${e.top.map(([n, ms]) => `${n} ${ms.toFixed(1)}`).join(", ")}`);
      else
        lines.push(
          `      ${at} commit end: +${e.added} nodes ${JSON.stringify(e.places)} (${e.records} records), forced style+layout ${e.layout.toFixed(1)} ms`,
        );
    }
  }
  return lines;
}

const driver = await Driver.start();
const session = await driver.session([], wrapper);
const page = pageOf(session);

/** Runs the named step between animation frames and returns the longest frame, the 95th percentile and the rows drawn. */
const measure = async (step, frames = 40) => {
  const before = webProcessCpu();
  const m = await framesOf(step, frames);
  const after = webProcessCpu();
  return { ...m, cpuMain: after.main - before.main, cpuAll: after.all - before.all };
};

const framesOf = (step, frames) =>
  page(
    async (step, frames) => {
      const next = () => new Promise((res) => requestAnimationFrame(res));
      const q = (sel) => document.querySelector(sel);
      const all = (sel) => [...document.querySelectorAll(sel)];
      const type = (input, value) => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
        input.dispatchEvent(new Event("input", { bubbles: true }));
      };
      const steps = {
        open: (f) => f === 0 && __kolveStores.useDocumentStore.getState().setViewMode("analysis"),
        states: (f) => f === 0 && q('[data-nav="ctmc"]').click(),
        dialog: (f) => f === 0 && all("button").find((b) => b.textContent.startsWith("查看全部")).click(),
        sortOrder: (f) => f === 0 && q('[role="dialog"] [data-sort-head="阶"]').click(),
        sortProb: (f) => f === 0 && q('[role="dialog"] [data-sort-head="概率"]').click(),
        filter: (f) => f === 0 && type(q('[role="dialog"] input'), "x1"),
        unfilter: (f) => f === 0 && type(q('[role="dialog"] input'), ""),
        expandStates: (f) => f === 0 && all("button").find((b) => b.textContent.startsWith("展开全部 500")).click(),
        scrollPage: () => {
          q('[data-testid="results-content"]').scrollTop += 450;
        },
        scroll: () => {
          const v = q('[data-testid="all-sets-viewport"]');
          v.scrollTop += 450;
        },
      };
      // the rows drawn: the set rows of the lists, or for the state view's steps the rows of its tables
      const counted = step === "expandStates" || step === "scrollPage" ? '[data-section="ctmc"] tbody tr:not([aria-hidden])' : "[data-set-row]";
      const profiler = window.__resultsProfiler;
      const out = [];
      const times = [];
      let rows = 0;
      let last = await next();
      profiler?.frame(last);
      profiler?.start();
      for (let i = 0; i < frames; i++) {
        steps[step](i);
        const now = await next();
        profiler?.frame(now);
        out.push(now - last);
        times.push([last, now]);
        last = now;
        rows = Math.max(rows, document.querySelectorAll(counted).length);
      }
      await new Promise((res) => setTimeout(res, 0));
      const events = profiler ? profiler.stop() : [];
      const sorted = [...out].sort((a, b) => a - b);
      return { max: sorted[sorted.length - 1], p95: sorted[Math.ceil(0.95 * sorted.length) - 1], rows, times, events };
    },
    step,
    frames,
  );

try {
  await ready(session);
  await waitFor(() => page(() => typeof __kolveStores === "object"), { what: "the stores" });
  const rows = [];
  const f = (x) => x.toFixed(1);
  const record = (what, m) => {
    const row = `| ${what} | ${f(m.max)} | ${f(m.p95)} | ${m.rows} | ${m.cpuMain.toFixed(0)} / ${m.cpuAll.toFixed(0)} |`;
    console.log(row);
    if (profiling) for (const line of describeLongFrames(m.times, m.events)) console.log(line);
    rows.push(row);
  };
  if (profiling) await page(installProfiler);

  for (const [label, build] of [["4 cut sets (baseline)", smallTree], ["100,000 cut sets", manyCutSets], ["4,096 Markov states", manyStates]]) {
    await page((p) => {
      const s = __kolveStores.useDocumentStore.getState();
      s.addDoc(p, null);
      return s.compute().then(() => true);
    }, build());
    await sleep(1000);
    record(`${label}: results page opens`, await measure("open", 60));
    await waitFor(() => page(() => !!document.querySelector('[data-testid="overview-hero"]')), { what: "the page" });
    if (label.startsWith("4 cut sets")) {
      await page(() => {
        __kolveStores.useDocumentStore.getState().setViewMode("model");
        return true;
      });
      continue;
    }
    if (label.startsWith("4,096")) {
      await waitFor(() => page(() => !!document.querySelector('[data-testid="level-overview"]')), { what: "the level overview", timeout: 30000 });
      record(`${label}: scroll to the state view`, await measure("states", 60));
      // the state table shown in full: 500 rows, of which only those in view are drawn
      record(`${label}: show all 500 states`, await measure("expandStates", 60));
      record(`${label}: scroll the page 450 px a frame`, await measure("scrollPage", 30));
      // the first charts of a run also pay for running the chart code for the first time
      await page(() => {
        __kolveStores.useDocumentStore.getState().setViewMode("model");
        return true;
      });
      await sleep(500);
      record(`${label}: results page opens again`, await measure("open", 60));
      continue;
    }
    record(`${label}: all-sets dialog opens`, await measure("dialog"));
    // the first opening in a run also pays for the graphics stack's first use of the dialog's drawing
    await page(() => {
      document.querySelector('[role="dialog"] [aria-label="关闭"]').click();
      return true;
    });
    await sleep(500);
    record(`${label}: all-sets dialog opens again`, await measure("dialog"));
    record(`${label}: sort by order`, await measure("sortOrder"));
    record(`${label}: sort by probability`, await measure("sortProb"));
    record(`${label}: filter "x1"`, await measure("filter"));
    record(`${label}: clear the filter`, await measure("unfilter"));
    record(`${label}: scroll 450 px a frame`, await measure("scroll", 40));
    await page(() => {
      document.querySelector('[role="dialog"] [aria-label="关闭"]').click();
      __kolveStores.useDocumentStore.getState().setViewMode("model");
      return true;
    });
  }
  console.log(["| step | longest frame (ms) | p95 frame (ms) | set rows drawn (state view: table rows) | web process CPU ms (main / all threads) |", "|---|---|---|---|---|", ...rows].join("\n"));
} finally {
  await session.close();
  await driver.stop();
}
