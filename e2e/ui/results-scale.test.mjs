// End-to-end tests of the result views at scale in the real program: the
// event table of a 3,000-node project draws only the rows in view, scrolls,
// and takes a value typed with real keys into a row at its end; and the
// packed answer of analyze_tree, as the page's analysis client reads it back,
// is exactly the engine's own JSON answer for a reference tree, a tree of
// ids with odd characters and a tree of 100,000 cut sets. Screenshots go to
// $KOLVE_E2E_SHOTS (default: the scratch folder).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { Driver, ready, waitFor } from "../host/webdriver.mjs";
import { scratch, wrapper } from "../host/rig.mjs";
import { actions, clickOn, saveScreenshot, sessionHelpers, typeKeys } from "./page-rig.mjs";
import { araliaFixture, araliaProject } from "./aralia-project.mjs";
import { generatedProject } from "./generated-tree.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });

let driver;
let session;
const { page } = sessionHelpers(() => session);
const ENTER = "\uE007";

before(async () => {
  driver = await Driver.start();
  session = await driver.session([], wrapper);
  await ready(session);
  await waitFor(() => page(() => typeof __kolveStores === "object"), { what: "the stores" });
  // every analyze_tree call the page sends, as sent
  await page(() => {
    const handler = window.webkit.messageHandlers.kolve;
    const post = handler.postMessage.bind(handler);
    window.__sentTrees = [];
    handler.postMessage = (text) => {
      const call = JSON.parse(text);
      if (call.cmd === "analyze_tree") window.__sentTrees.push(call.args);
      post(text);
    };
    return true;
  });
});

after(async () => {
  if (session) await session.close();
  if (driver) await driver.stop();
});

const open = (project) =>
  page((p) => {
    const s = __kolveStores.useDocumentStore.getState();
    for (const id of [...s.order]) s.closeTab(id);
    s.addDoc(p, null);
    return true;
  }, project);

test("the event table of 3,000 nodes draws the rows in view and takes a value typed into a row at its end", async () => {
  const project = generatedProject(3000);
  const total = Object.keys(project.tree.nodes).length;
  await open(project);
  await clickOn(session, '[data-results-panel] [role="tab"]', "事件清单");
  await waitFor(() => page(() => document.querySelectorAll("[data-node-table] tbody tr[data-row-id]").length > 0), { what: "the table's rows" });
  const drawn = () => page(() => [...document.querySelectorAll("[data-node-table] tbody tr[data-row-id]")].map((r) => r.getAttribute("data-row-id")));
  const first = await drawn();
  assert.ok(first.length > 3 && first.length < 100, `${first.length} rows drawn of ${total}`);
  // every row has the same height, and the body is as tall as all rows
  const heights = await page(() => {
    const rows = [...document.querySelectorAll("[data-node-table] tbody tr[data-row-id]")].map((r) => r.getBoundingClientRect().height);
    return { rows: [...new Set(rows.map((h) => Math.round(h)))], body: document.querySelector("[data-node-table] tbody").getBoundingClientRect().height };
  });
  assert.equal(heights.rows.length, 1, `row heights ${heights.rows}`);
  assert.ok(Math.abs(heights.body - heights.rows[0] * total) < total * 0.5, `body ${heights.body} for ${total} rows of ${heights.rows[0]}`);
  await saveScreenshot(session, shots, "event-table-3000-top");

  // to the end of the table: the leaves come last in id order
  await page(() => {
    const scroller = document.querySelector("[data-node-table]").closest('[style*="overflow"]');
    scroller.scrollTop = scroller.scrollHeight;
    return true;
  });
  await waitFor(async () => (await drawn()).includes(`X${1800}`), { what: "the last rows drawn" });
  const last = await drawn();
  assert.ok(last.length < 100, `${last.length} rows drawn at the end`);
  await clickOn(session, '[data-node-table] input[aria-label="值 X1800"]');
  await actions(session, [
    {
      type: "key",
      id: "keyboard",
      actions: [
        { type: "keyDown", value: "\uE009" },
        { type: "keyDown", value: "a" },
        { type: "keyUp", value: "a" },
        { type: "keyUp", value: "\uE009" },
      ],
    },
  ]);
  await typeKeys(session, "0.0375" + ENTER);
  await waitFor(() => page(() => __kolveStores.useDocumentStore.getState().docs[__kolveStores.useDocumentStore.getState().activeId].project.tree.nodes.X1800.prob === 0.0375), {
    what: "the value in the project",
  });
  const shown = await page(() => ({
    value: document.querySelector('[data-node-table] input[aria-label="值 X1800"]')?.value,
    q: document.querySelector('[data-node-table] tr[data-row-id="X1800"] [data-cell="q"]')?.textContent,
  }));
  assert.deepEqual(shown, { value: "0.0375", q: "3.75×10⁻²" });
  await saveScreenshot(session, shots, "event-table-3000-end");
});

/** An AND of `groups` ORs of `width` events: width^groups minimal cut sets. */
function andOfOrs(groups, width) {
  const nodes = { T: { id: "T", kind: "top", label: "顶事件", gate: { type: "and" }, children: [] } };
  for (let g = 0; g < groups; g++) {
    const children = [];
    for (let i = 1; i <= width; i++) {
      const id = `X${g * width + i}`;
      nodes[id] = { id, kind: "basic", label: id, prob: 0.001 * (1 + ((g * width + i) % 9)) };
      children.push(id);
    }
    nodes[`M${g + 1}`] = { id: `M${g + 1}`, kind: "intermediate", label: `M${g + 1}`, gate: { type: "or" }, children };
    nodes.T.children.push(`M${g + 1}`);
  }
  return { schemaVersion: 1, meta: { name: "andOfOrs", createdAt: "", updatedAt: "" }, tree: { topEventId: "T", nodes }, layout: {} };
}

function oddIds() {
  const ids = ['泵"甲"', "阀\\门 1", "x,y", "e f", "Ω0", "tab\tid"];
  const nodes = {
    T: { id: "T", kind: "top", label: "顶", gate: { type: "or" }, children: ["G1", ids[0]] },
    G1: { id: "G1", kind: "intermediate", label: "G", gate: { type: "and" }, children: ids.slice(1) },
  };
  ids.forEach((id, i) => (nodes[id] = { id, kind: "basic", label: id, prob: 0.01 * (i + 1) }));
  return { schemaVersion: 1, meta: { name: "odd", createdAt: "", updatedAt: "" }, tree: { topEventId: "T", nodes }, layout: {} };
}

for (const [name, make] of [
  ["the reference tree chinese", () => araliaProject(araliaFixture("chinese"), "chinese")],
  ["ids with odd characters", oddIds],
  ["100,000 cut sets", () => andOfOrs(5, 10)],
]) {
  test(`the page's reading of the packed answer is the engine's own answer: ${name}`, async () => {
    await open(make());
    const r = await page(async () => {
      const s = __kolveStores.useDocumentStore.getState();
      window.__sentTrees.length = 0;
      await s.compute();
      const doc = s.docs[s.activeId] ?? __kolveStores.useDocumentStore.getState().docs[__kolveStores.useDocumentStore.getState().activeId];
      const result = __kolveStores.useDocumentStore.getState().docs[__kolveStores.useDocumentStore.getState().activeId].result;
      const sent = window.__sentTrees[0];
      const engine = await __kolve.invoke("analyze_tree", { tree: sent.tree });
      return {
        packed: sent.packedSets,
        same: JSON.stringify(result) === JSON.stringify(engine),
        sets: result?.min_cut_sets.length,
        engineSets: engine.min_cut_sets.length,
        error: doc?.computeError ?? null,
      };
    });
    assert.equal(r.packed, true);
    assert.equal(r.sets, r.engineSets);
    assert.ok(r.sets > 0);
    assert.equal(r.same, true);
    if (name.startsWith("100,000")) assert.equal(r.sets, 100000);
  });
}
