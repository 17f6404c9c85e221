// Frame times of the results page in the real program (WebKitGTK under Xvfb)
// at the engine's limits: a static tree with 100,000 minimal cut sets (AND of
// five 10-input ORs) and a dynamic tree with 4,096 Markov states (a 3-event
// SEQ under an AND with ten more events), both computed by the program's own
// engine. An in-page timer takes the interval between animation frames while
// the page opens and while the all-sets dialog opens, sorts, filters ("x1")
// and scrolls. Figures only, not a test:
//   e2e/host/with-display node e2e/ui/results-frames.mjs
import { Driver, ready, sleep, waitFor } from "../host/webdriver.mjs";
import { wrapper } from "../host/rig.mjs";

function project(name, nodes, extra = {}) {
  return { schemaVersion: 1, meta: { name, createdAt: "", updatedAt: "" }, tree: { topEventId: "T", nodes }, layout: {}, ...extra };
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

const driver = await Driver.start();
const session = await driver.session([], wrapper);
const page = async (fn, ...args) => {
  const r = await session.execute(fn, ...args);
  if (!r.ok) throw new Error(JSON.stringify(r.v));
  return r.v;
};

/** Runs `action` (a function body over `ui`) between animation frames and returns the longest frame, the 95th percentile and the frame count. */
const measure = (action, frames = 40) =>
  page(
    async (body, frames) => {
      const next = () => new Promise((res) => requestAnimationFrame(res));
      const ui = {
        q: (s) => document.querySelector(s),
        all: (s) => [...document.querySelectorAll(s)],
        type(input, value) {
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
          input.dispatchEvent(new Event("input", { bubbles: true }));
        },
        next,
      };
      const run = new Function("ui", "frame", body);
      const out = [];
      let last = await next();
      for (let i = 0; i < frames; i++) {
        await run(ui, i);
        const now = await next();
        out.push(now - last);
        last = now;
      }
      const sorted = [...out].sort((a, b) => a - b);
      return { max: sorted[sorted.length - 1], p95: sorted[Math.ceil(0.95 * sorted.length) - 1], rows: document.querySelectorAll("[data-set-row]").length };
    },
    action,
    frames,
  );

try {
  await ready(session);
  await waitFor(() => page(() => typeof __kolveStores === "object"), { what: "the stores" });
  const rows = [];
  const f = (x) => x.toFixed(1);
  const record = (what, m) => {
    const row = `| ${what} | ${f(m.max)} | ${f(m.p95)} | ${m.rows} |`;
    console.log(row);
    rows.push(row);
  };

  for (const [label, build] of [["100,000 cut sets", manyCutSets], ["4,096 Markov states", manyStates]]) {
    await page((p) => {
      const s = __kolveStores.useDocumentStore.getState();
      s.addDoc(p, null);
      return s.compute().then(() => true);
    }, build());
    await sleep(1000);
    record(`${label}: results page opens`, await measure(`if (frame === 0) __kolveStores.useDocumentStore.getState().setViewMode("analysis");`, 60));
    await waitFor(() => page(() => !!document.querySelector('[data-testid="overview-hero"]')), { what: "the page" });
    if (label.startsWith("4,096")) {
      await waitFor(() => page(() => !!document.querySelector('[data-testid="level-overview"]')), { what: "the level overview", timeout: 30000 });
      record(`${label}: scroll to the state view`, await measure(`if (frame === 0) ui.q('[data-nav="ctmc"]').click();`, 60));
      continue;
    }
    record(`${label}: all-sets dialog opens`, await measure(`if (frame === 0) ui.all("button").find((b) => b.textContent.startsWith("查看全部")).click();`));
    record(`${label}: sort by order`, await measure(`if (frame === 0) ui.all('[role="dialog"] [role="button"]').find((b) => b.textContent.startsWith("阶")).click();`));
    record(`${label}: sort by probability`, await measure(`if (frame === 0) ui.all('[role="dialog"] [role="button"]').find((b) => b.textContent.startsWith("概率")).click();`));
    record(`${label}: filter "x1"`, await measure(`if (frame === 0) ui.type(ui.q('[role="dialog"] input'), "x1");`));
    record(`${label}: clear the filter`, await measure(`if (frame === 0) ui.type(ui.q('[role="dialog"] input'), "");`));
    record(`${label}: scroll 450 px a frame`, await measure(`const v = ui.q('[data-testid="all-sets-viewport"]'); v.scrollTop += 450; v.dispatchEvent(new Event("scroll"));`, 120));
    await page(() => {
      document.querySelector('[role="dialog"] [aria-label="关闭"]').click();
      __kolveStores.useDocumentStore.getState().setViewMode("model");
      return true;
    });
  }
  console.log(["| step | longest frame (ms) | p95 frame (ms) | set rows drawn |", "|---|---|---|---|", ...rows].join("\n"));
} finally {
  await session.close();
  await driver.stop();
}
