// End-to-end tests that the event table and the all-sets dialog show every
// value and every set whole, in the real program at the default window and at
// 1920 × 1080 (the stage gives the screen room for it): widths and heights are
// measured in the page (a cell's scrollWidth against its clientWidth), the
// table's last row takes pointer presses, and a set too long for its row shows
// whole while the row is hovered or focused.
// Screenshots go to $KOLVE_E2E_SHOTS (default: the scratch folder).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { Driver, ready, waitFor } from "../host/webdriver.mjs";
import { scratch, wrapper } from "../host/rig.mjs";
import { actions, centreOf, clickOn, saveScreenshot, sessionHelpers } from "./page-rig.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });

let driver;
let session;
const { page } = sessionHelpers(() => session);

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

/** The window sizes to check: the default one, and full HD where the screen has the room (the CI stage gives it). */
async function windowSizes() {
  const sizes = [[1100, 720]];
  if (await page(() => screen.width >= 1920 && screen.height >= 1080)) sizes.push([1920, 1080]);
  else if (process.env.CI === "true") assert.fail("the screen is smaller than 1920 × 1080: run with KOLVE_E2E_SCREEN=1920x1080x24");
  else test.diagnostic?.("the screen is smaller than 1920 × 1080: only the default window is checked");
  return sizes;
}

async function windowSize(width, height) {
  await session.request("POST", "/window/rect", { width, height });
  await waitFor(() => page((w, h) => window.innerWidth === w && window.innerHeight === h, width, height), { what: `a ${width} × ${height} window`, timeout: 10000 });
}

const open = (project) =>
  page((p) => {
    const s = __kolveStores.useDocumentStore.getState();
    for (const id of [...s.order]) s.closeTab(id);
    s.addDoc(p, null);
    return true;
  }, project);

const projectOf = (name, nodes, extra = {}) => ({
  schemaVersion: 1,
  meta: { name, createdAt: "", updatedAt: "" },
  tree: { topEventId: "T", nodes },
  layout: {},
  ...extra,
});

/** Leaves whose values and q are long: a rate whose q has twelve digits, a tiny one, a long probability; a house and gates. */
function longValuesProject() {
  const nodes = {
    T: { id: "T", kind: "top", label: "顶事件", gate: { type: "or" }, children: ["M1", "X1", "X2"] },
    M1: { id: "M1", kind: "intermediate", label: "中间", gate: { type: "and" }, children: ["X3", "X4", "H1"] },
    X1: { id: "X1", kind: "basic", label: "泵失效", probMode: "rate", rate: 1 },
    X2: { id: "X2", kind: "basic", label: "阀门失效", probMode: "rate", rate: 1.234567e-7 },
    X3: { id: "X3", kind: "basic", label: "传感器", prob: 0.000123456789012 },
    X4: { id: "X4", kind: "basic", label: "电源", probMode: "rate", rate: 0.00012345678901 },
    H1: { id: "H1", kind: "house", label: "开关", state: true },
  };
  for (let i = 5; i <= 14; i++) {
    nodes[`X${i}`] = { id: `X${i}`, kind: "basic", label: "事件" + i, prob: 0.01 * i };
    nodes.T.children.push(`X${i}`);
  }
  return projectOf("长数值", nodes, { taskTime: 1 });
}

/** What the event table cuts: cells and value fields narrower than their text, and a scroll bar across the panel. */
const eventTableCuts = () =>
  page(() => {
    const table = document.querySelector("[data-node-table]");
    const cut = [];
    for (const c of table.querySelectorAll("td, th"))
      if (c.scrollWidth > c.clientWidth + 1) cut.push(`cell ${c.closest("tr").getAttribute("data-row-id") ?? "head"} ${c.scrollWidth}>${c.clientWidth} ${c.textContent}`);
    for (const f of table.querySelectorAll('input[aria-label^="值 "]'))
      if (f.scrollWidth > f.clientWidth + 1) cut.push(`field ${f.getAttribute("aria-label")} ${f.scrollWidth}>${f.clientWidth} ${f.value}`);
    const scroller = table.parentElement.closest('[style*="overflow"]');
    if (scroller.scrollWidth > scroller.clientWidth + 1) cut.push(`panel scrolls sideways ${scroller.scrollWidth}>${scroller.clientWidth}`);
    return cut;
  });

test("the event table shows every value and q whole, and its last row takes pointer presses, at both window sizes", async () => {
  for (const [width, height] of await windowSizes()) {
    await windowSize(width, height);
    await open(longValuesProject());
    // shown afresh: the table starts sorted by id
    await clickOn(session, '[data-results-panel] [role="tab"]', "概览");
    await clickOn(session, '[data-results-panel] [role="tab"]', "事件清单");
    await waitFor(() => page(() => document.querySelectorAll("[data-node-table] tbody tr[data-row-id]").length > 0), { what: "the table's rows" });
    const q = await page(() => document.querySelector('[data-node-table] tr[data-row-id="X1"] [data-cell="q"]').textContent);
    assert.equal(q, "6.32120558829×10⁻¹");
    assert.deepEqual(await eventTableCuts(), [], `${width} × ${height}`);
    await saveScreenshot(session, shots, `event-table-${width}x${height}`);

    // the last row, scrolled to the panel's bottom, is what a press at its middle reaches
    const last = await page(() => {
      const scroller = document.querySelector("[data-node-table]").parentElement.closest('[style*="overflow"]');
      scroller.scrollTop = scroller.scrollHeight;
      const rows = document.querySelectorAll("[data-node-table] tbody tr[data-row-id]");
      return rows[rows.length - 1].getAttribute("data-row-id");
    });
    const kindCell = `[data-node-table] tr[data-row-id="${last}"] td:nth-child(3)`;
    const at = await waitFor(() => centreOf(session, kindCell), { what: "the last row" });
    const hit = await page((x, y) => document.elementFromPoint(x, y)?.closest("tr")?.getAttribute("data-row-id") ?? null, at.x, at.y);
    assert.equal(hit, last, `${width} × ${height}: a press on the last row reaches ${hit}`);
    await saveScreenshot(session, shots, `event-table-${width}x${height}-end`);

    // sorted by 数据: the rate-mode leaves (their rates shown) come after those with probabilities, with the gates
    await clickOn(session, "[data-node-table] th", "数据");
    const drawnAt = (end) =>
      page((toEnd) => {
        const scroller = document.querySelector("[data-node-table]").parentElement.closest('[style*="overflow"]');
        scroller.scrollTop = toEnd ? scroller.scrollHeight : 0;
        return new Promise((r) =>
          requestAnimationFrame(() => requestAnimationFrame(() => r([...document.querySelectorAll("[data-node-table] tbody tr[data-row-id]")].map((row) => row.getAttribute("data-row-id"))))),
        );
      }, end);
    assert.deepEqual((await drawnAt(false)).slice(0, 3), ["X3", "X5", "X6"]);
    assert.deepEqual((await drawnAt(true)).slice(-6), ["H1", "M1", "T", "X1", "X2", "X4"]);
  }
  await windowSize(1100, 720);
});

/**
 * Cut sets of order 15 (an AND of 15 ORs of two events: 32,768 sets), too long
 * for one line of the dialog, and one set of 40 events (Z1…Z40), too long for two.
 */
function longSetsProject() {
  const nodes = {
    T: { id: "T", kind: "top", label: "顶事件", gate: { type: "or" }, children: ["A", "B"] },
    A: { id: "A", kind: "intermediate", label: "A", gate: { type: "and" }, children: [] },
    B: { id: "B", kind: "intermediate", label: "B", gate: { type: "and" }, children: [] },
  };
  for (let g = 1; g <= 15; g++) {
    const children = [];
    for (const side of [0, 1]) {
      const id = `X${2 * g - 1 + side}`;
      nodes[id] = { id, kind: "basic", label: id, prob: 0.5 };
      children.push(id);
    }
    nodes[`M${g}`] = { id: `M${g}`, kind: "intermediate", label: `M${g}`, gate: { type: "or" }, children };
    nodes.A.children.push(`M${g}`);
  }
  for (let i = 1; i <= 40; i++) {
    nodes[`Z${i}`] = { id: `Z${i}`, kind: "basic", label: `Z${i}`, prob: 0.1 };
    nodes.B.children.push(`Z${i}`);
  }
  return projectOf("长割集", nodes);
}

/** The drawn rows of the dialog whose set is not wholly shown: wider or taller than its cell. */
const cutSetRows = () =>
  page(() =>
    [...document.querySelectorAll('[role="dialog"] [data-set-row]')]
      .map((row) => ({ row, ids: row.querySelector("[data-set-ids]") }))
      .filter(({ ids }) => ids.scrollWidth > ids.clientWidth + 1 || ids.scrollHeight > ids.clientHeight + 1)
      .map(({ row, ids }) => `${row.getAttribute("data-set-row")}: ${ids.scrollWidth}×${ids.scrollHeight} in ${ids.clientWidth}×${ids.clientHeight}`),
  );

test("the all-sets dialog shows every member of every set, at both window sizes", async () => {
  for (const [width, height] of await windowSizes()) {
    await windowSize(width, height);
    await open(longSetsProject());
    await page(() => {
      const s = __kolveStores.useDocumentStore.getState();
      void s.compute().then(() => s.setViewMode("analysis"));
      return true;
    });
    await waitFor(() => page(() => !!document.querySelector('[data-section="cutsets"]')), { what: "the cut-set section", timeout: 60000 });
    await clickOn(session, '[data-section="cutsets"] button', "查看全部 32769 个 →", { timeout: 60000 }).catch(async (e) => {
      await saveScreenshot(session, shots, `all-sets-${width}x${height}-no-button`);
      throw new Error(e.message + ": " + (await page(() => document.querySelector('[data-section="cutsets"]')?.textContent.slice(0, 300))));
    });
    await waitFor(() => page(() => document.querySelectorAll('[role="dialog"] [data-set-row]').length > 0), { what: "the dialog's rows", timeout: 30000 });
    // two lines per row: each set of 15 events shows whole without a hover
    assert.equal(await page(() => document.querySelector('[role="dialog"] [data-set-lines]').getAttribute("data-set-lines")), "2");
    assert.deepEqual(await cutSetRows(), [], `${width} × ${height}`);
    const order15 = await page(() => document.querySelector('[role="dialog"] [data-set-row="0"] [data-set-ids]').textContent.split(" · ").length);
    assert.equal(order15, 15);
    await saveScreenshot(session, shots, `all-sets-${width}x${height}`);

    // the set of 40 does not fit two lines: whole while its row holds the keyboard focus, and while hovered
    await clickOn(session, '[role="dialog"] input[aria-label="搜索"]');
    await page(() => {
      const field = document.querySelector('[role="dialog"] input[aria-label="搜索"]');
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      set.call(field, "Z40");
      field.dispatchEvent(new Event("input", { bubbles: true }));
      return true;
    });
    await waitFor(() => page(() => document.querySelectorAll('[role="dialog"] [data-set-row]').length === 1), { what: "the set of 40 found" });
    assert.equal((await cutSetRows()).length, 1, "the set of 40 is clamped to two lines at rest");
    await page(() => {
      document.querySelector('[role="dialog"] [data-set-row="0"]').focus();
      return true;
    });
    assert.deepEqual(await cutSetRows(), [], `${width} × ${height}: the focused set of 40`);
    const members = await page(() => document.querySelector('[role="dialog"] [data-set-row="0"] [data-set-ids]').textContent.split(" · ").length);
    assert.equal(members, 40);
    await saveScreenshot(session, shots, `all-sets-${width}x${height}-focused`);
    await page(() => {
      document.activeElement.blur();
      return true;
    });
    const row = await centreOf(session, '[role="dialog"] [data-set-row="0"]');
    await actions(session, [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", x: row.x, y: row.y, origin: "viewport" }] }]);
    await waitFor(async () => (await cutSetRows()).length === 0, { what: "the hovered set of 40 shown whole" });
    await saveScreenshot(session, shots, `all-sets-${width}x${height}-hovered`);
    await clickOn(session, '[role="dialog"] button[aria-label="关闭"]');
  }
  await windowSize(1100, 720);
});

test("the F(t) chart writes a task time of 500/3 as 166.667 and keeps its last time label inside, at both window sizes", async () => {
  const nodes = {
    T: { id: "T", kind: "top", label: "顶事件", gate: { type: "or" }, children: ["X1", "X2"] },
    X1: { id: "X1", kind: "basic", label: "泵失效", probMode: "rate", rate: 0.001 },
    X2: { id: "X2", kind: "basic", label: "阀门失效", probMode: "rate", rate: 0.002 },
  };
  for (const [width, height] of await windowSizes()) {
    await windowSize(width, height);
    await open(projectOf("三分之一", nodes, { taskTime: 500 / 3 }));
    await page(() => {
      const s = __kolveStores.useDocumentStore.getState();
      void s.compute().then(() => s.setViewMode("analysis"));
      return true;
    });
    await waitFor(() => page(() => !!document.querySelector('[data-section="curve"] [data-chart-axis="x"] text')), { what: "the F(t) chart", timeout: 60000 });
    const chart = await page(() => {
      const section = document.querySelector('[data-section="curve"]');
      section.scrollIntoView();
      const svg = section.querySelector('[data-chart-axis="x"]').ownerSVGElement.getBoundingClientRect();
      const labels = [...section.querySelectorAll('[data-chart-axis="x"] text')];
      const last = labels[labels.length - 1].getBoundingClientRect();
      return { text: labels[labels.length - 1].textContent, right: last.right, left: last.left, svgRight: svg.right, svgLeft: svg.left, footer: section.querySelector("[data-curve-footer]").textContent };
    });
    assert.equal(chart.text, "166.667");
    assert.ok(chart.right <= chart.svgRight + 0.5 && chart.left >= chart.svgLeft, `${width} × ${height}: ${JSON.stringify(chart)}`);
    assert.match(chart.footer, /^F\(T=166\.667\) ≈ /);
    await saveScreenshot(session, shots, `curve-${width}x${height}`);
  }
  await windowSize(1100, 720);
});
