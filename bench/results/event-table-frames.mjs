// Frame times of the event table (the results panel's tab "事件清单") in the
// real program (WebKitGTK under Xvfb) on a generated project of 3,000 nodes
// (KOLVE_SIZE to change it): an in-page timer takes the interval between
// animation frames while one step runs: the tab opens, a value is committed in
// a row's field, the bulk buttons switch every leaf's mode, a head sorts, and
// the panel scrolls 200 px a frame. Beside the longest and the 95th-percentile
// frame, the time from the step's input to the end of the first frame after it
// (the commit), and the rows the table has drawn. A value or name is committed
// in one frame (focused, typed in by script and left at once) and, as a user
// commits it, typed in one step and left (the blur commits) in the next; a
// plain field of no component typed in by script shows what WebKit itself
// takes for a script's value in a focused field. KOLVE_CSS adds a style sheet
// to the page first (to try a change of style).
// Figures only, not a test:
//   e2e/host/with-display node bench/results/event-table-frames.mjs
// In a program whose page was built with `vite build --mode profile`, each
// step also lists the components that took most of its render time.
import { Driver, sleep, pageOf } from "../../e2e/host/webdriver.mjs";
import { wrapper } from "../../e2e/host/rig.mjs";
import { openGeneratedProject } from "../../e2e/ui/generated-tree.mjs";
import { addPageStyle } from "../../e2e/ui/page-style.mjs";

const SIZE = Number(process.env.KOLVE_SIZE ?? 3000);

const driver = await Driver.start();
const session = await driver.session([], wrapper);
const page = pageOf(session);

const measure = (step, frames = 30) =>
  page(
    async (step, frames) => {
      const next = () => new Promise((res) => requestAnimationFrame(res));
      const table = () => document.querySelector("[data-node-table]");
      const head = (text) => [...table().querySelectorAll("th")].find((h) => h.textContent.startsWith(text));
      const button = (text) => [...table().querySelectorAll("button")].find((b) => b.textContent === text);
      const commit = (input, text) => {
        input.focus();
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, text);
        input.dispatchEvent(new Event("input", { bubbles: true }));
        input.blur();
      };
      // the last field of its kind that the panel shows, as a user would pick it (a field drawn below the
      // panel's view would first scroll the panel when focused)
      const lastShown = (selector) => {
        const view = scroller().getBoundingClientRect();
        const fields = [...table().querySelectorAll(selector)];
        const shown = fields.filter((f) => {
          const r = f.getBoundingClientRect();
          return r.top >= view.top && r.bottom <= view.bottom;
        });
        return shown.at(-1) ?? fields.at(-1);
      };
      // one count across steps, so that every edit sets a value not set before
      const edit = () => (window.__kolveTableEdits = (window.__kolveTableEdits ?? 0) + 1);
      const steps = {
        open: () => [...document.querySelectorAll('[data-results-panel] [role="tab"]')].find((t) => t.textContent === "事件清单").click(),
        edit: () => commit(lastShown('input[aria-label^="值 "]'), String(0.001 + 0.0001 * edit())),
        rename: () => commit(lastShown('input[aria-label^="名称 "]'), "改名" + edit()),
        bulkRate: () => button("全部失效率 λ").click(),
        bulkFixed: () => button("全部概率").click(),
        sortData: () => head("数据").click(),
        sortLabel: () => head("名称").click(),
        sortKind: () => head("类型").click(),
        sortId: () => head("编号").click(),
        // the same edit through the store, as the property panel makes it
        // a commit as a user makes it: the value typed into the field in a frame of its own (the field keeps
        // the focus), then the field left (the blur commits): the step is the leaving
        type: () => {
          const input = lastShown('input[aria-label^="值 "]');
          input.focus();
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, String(0.001 + 0.0001 * edit()));
          input.dispatchEvent(new Event("input", { bubbles: true }));
        },
        typeName: () => {
          const input = lastShown('input[aria-label^="名称 "]');
          input.focus();
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "改名" + edit());
          input.dispatchEvent(new Event("input", { bubbles: true }));
        },
        leave: () => document.activeElement.blur(),
        // for comparison, a field of no component (fixed at the page's corner) typed into the same way:
        // what WebKit itself takes when a script sets the value of a focused field
        plainType: () => {
          let input = document.getElementById("kolve-bench-field");
          if (!input) {
            input = document.createElement("input");
            input.id = "kolve-bench-field";
            input.style.cssText = "position:fixed;left:4px;top:4px;width:80px;z-index:99";
            document.body.appendChild(input);
          }
          input.focus();
          input.value = String(edit());
        },
        storeEdit: () => __kolveStores.useDocumentStore.getState().setProb("X1", 0.001 + 0.0001 * edit()),
      };
      const scroller = () => table()?.closest('[data-results-panel] [style*="overflow"]') ?? table()?.parentElement;
      window.__kolveRenderProfile?.take();
      const out = [];
      let commitMs = 0;
      let scriptMs = 0;
      let last = await next();
      const t00 = performance.now(); // the step's start, for its timeline
      for (let i = 0; i < frames; i++) {
        const t0 = performance.now();
        if (step === "scroll") scroller().scrollTop += 200;
        else if (step === "toEnd") scroller().scrollTop = scroller().scrollHeight;
        else if (i === 0) {
          steps[step]();
          // the page's own work: React draws the commit of an input event in a microtask
          await Promise.resolve();
          await Promise.resolve();
          scriptMs = performance.now() - t0;
        }
        const now = await next();
        if (i === 0) commitMs = now - t0;
        out.push(now - last);
        last = now;
      }
      const sorted = [...out].sort((a, b) => a - b);
      const rows = table() ? table().querySelectorAll("tbody tr[data-row-id]").length : 0;
      // with a page built by `vite build --mode profile`: the components that took the step's render time
      const taken = window.__kolveRenderProfile?.take();
      const heavy = {};
      for (const c of taken?.commits ?? []) for (const [name, ms] of c.top) heavy[name] = (heavy[name] ?? 0) + ms;
      const top = Object.entries(heavy).sort((a, b) => b[1] - a[1]).slice(0, 6);
      // the commits (end, render ms, fibers), the long tasks and the forced layouts of the step, in ms from its start
      const at = (t) => Math.round(t - t00);
      const timeline = taken
        ? {
            commits: taken.commits.map((c) => [at(c.end), Math.round(c.render), c.fibers]),
            tasks: taken.tasks.filter((t) => t.ms >= 2).map((t) => [at(t.end), Math.round(t.ms), t.what]),
            reads: taken.reads.map((r) => [at(r.end), Math.round(r.ms), r.stack[0]]),
          }
        : null;
      return { timeline, max: sorted[sorted.length - 1], p95: sorted[Math.ceil(0.95 * sorted.length) - 1], commitMs, scriptMs, rows, top };
    },
    step,
    frames,
  );

try {
  await openGeneratedProject(session, page, SIZE);
  await addPageStyle(page, process.env.KOLVE_CSS);
  const rows = [];
  const f = (x) => x.toFixed(1);
  const record = (what, m) => {
    const row = `| ${what} | ${f(m.commitMs)} | ${f(m.scriptMs)} | ${f(m.max)} | ${f(m.p95)} | ${m.rows} |`;
    console.log(row);
    if (m.timeline) console.log("    " + JSON.stringify(m.timeline));
    if (m.top?.length) console.log("    " + m.top.map(([n, ms]) => `${n} ${ms.toFixed(1)}`).join(", "));
    rows.push(row);
  };
  record(`${SIZE} nodes: a value set through the store, table not shown`, await measure("storeEdit"));
  record(`${SIZE} nodes: the tab opens`, await measure("open", 40));
  await sleep(500);
  // leaves with a probability first, so that the rows in view have value fields
  record(`${SIZE} nodes: sort by 数据`, await measure("sortData"));
  for (let i = 1; i <= 3; i++) record(`${SIZE} nodes: a value committed (${i})`, await measure("edit"));
  for (let i = 1; i <= 3; i++) {
    record(`${SIZE} nodes: a value typed, field focused (${i})`, await measure("type"));
    record(`${SIZE} nodes: that value committed, field left (${i})`, await measure("leave"));
  }
  record(`${SIZE} nodes: a value set through the store, table shown`, await measure("storeEdit"));
  record(`${SIZE} nodes: a name committed`, await measure("rename"));
  record(`${SIZE} nodes: a name typed, field focused`, await measure("typeName"));
  record(`${SIZE} nodes: that name committed, field left`, await measure("leave"));
  record(`${SIZE} nodes: 全部失效率 λ`, await measure("bulkRate"));
  record(`${SIZE} nodes: 全部概率`, await measure("bulkFixed"));
  record(`${SIZE} nodes: sort by 名称 (first)`, await measure("sortLabel"));
  record(`${SIZE} nodes: sort by 名称 again (reversed)`, await measure("sortLabel"));
  record(`${SIZE} nodes: sort by 类型`, await measure("sortKind"));
  record(`${SIZE} nodes: sort by 编号`, await measure("sortId"));
  record(`${SIZE} nodes: scroll 200 px a frame`, await measure("scroll", 40));
  // the leaves come last in id order: at the end of the table
  await measure("toEnd", 5);
  record(`${SIZE} nodes: a value committed at the table's end, sorted by 编号`, await measure("edit"));
  record(`${SIZE} nodes: a value typed at the table's end, field focused`, await measure("type"));
  record(`${SIZE} nodes: that value committed, field left`, await measure("leave"));
  await page(() => document.activeElement.blur());
  for (let i = 1; i <= 2; i++) {
    record(`a plain field outside the app typed in by script, focused (${i})`, await measure("plainType"));
    await page(() => document.activeElement.blur());
  }
  console.log(["| step | input to next frame (ms) | script of the step (ms) | longest frame (ms) | p95 frame (ms) | rows drawn |", "|---|---|---|---|---|---|", ...rows].join("\n"));
} finally {
  await session.close();
  await driver.stop();
}
