// End-to-end tests of the tree canvas and the property panel in the real
// program: a tree built with real pointer input (WebDriver actions) from an
// empty project, edited, deleted with confirmation and undone back; a
// screenshot of every template on the canvas goes to $KOLVE_E2E_SHOTS
// (default: the scratch folder).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { Driver, ready, sleep, waitFor } from "../host/webdriver.mjs";
import { scratch, wrapper } from "../host/rig.mjs";
import { sessionHelpers } from "./page-rig.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });

let driver;
let session;

const { page, screenshot } = sessionHelpers(() => session, shots);

/** Real pointer input: moves, presses and releases in viewport pixels. */
async function pointer(steps) {
  await session.request("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: steps }],
  });
}
const move = (x, y, duration = 0) => ({ type: "pointerMove", x: Math.round(x), y: Math.round(y), duration, origin: "viewport" });
const down = { type: "pointerDown", button: 0 };
const up = { type: "pointerUp", button: 0 };

const centreOf = (selector) =>
  page((s) => {
    const el = document.querySelector(s);
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, selector);
const nodeAt = (id) => centreOf(`[data-testid="tree-canvas"] [data-node-id="${id}"] rect, [data-testid="tree-canvas"] [data-node-id="${id}"] circle, [data-testid="tree-canvas"] [data-node-id="${id}"] polygon`);
const doc = () =>
  page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    const d = s.docs[s.activeId];
    return d ? { past: d.past.length, project: d.project } : null;
  });
const childrenOf = async (id) => (await doc()).project.tree.nodes[id]?.children ?? [];

async function clickAt(p) {
  await pointer([move(p.x, p.y), down, up]);
}

async function addThroughMenu(gateId, entry) {
  const g = await nodeAt(gateId);
  await pointer([move(g.x, g.y)]);
  const add = await waitFor(() => centreOf(`[data-handle="add"][data-id="${gateId}"]`), { what: `the add button of ${gateId}` });
  await clickAt(add);
  const item = await waitFor(
    () =>
      page((e) => {
        const el = [...document.querySelectorAll('[aria-label="节点菜单"] [role="menuitem"]')].find((b) => b.firstChild.textContent === e);
        if (!el) return null;
        const r = el.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }, entry),
    { what: `the menu entry ${entry}` },
  );
  await clickAt(item);
  await sleep(350);
}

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

test("a tree built with the pointer from an empty project, deleted with confirmation and undone back", async () => {
  await page(() => {
    __kolveStores.useDocumentStore.getState().newTab();
    return true;
  });
  await waitFor(() => nodeAt("T"), { what: "the top event on the canvas" });
  await sleep(400);
  const empty = (await doc()).project;

  await addThroughMenu("T", "基本事件");
  await addThroughMenu("T", "中间事件");
  await addThroughMenu("M1", "基本事件");
  assert.deepEqual(await childrenOf("T"), ["X1", "M1"]);
  assert.deepEqual(await childrenOf("M1"), ["X2"]);

  // Wire from M1's port onto X1 and reference it.
  const m1 = await nodeAt("M1");
  await pointer([move(m1.x, m1.y)]);
  const port = await waitFor(() => centreOf('[data-handle="port"][data-id="M1"] circle'), { what: "the connect port" });
  const x1 = await nodeAt("X1");
  await pointer([move(port.x, port.y), down, move((port.x + x1.x) / 2, (port.y + x1.y) / 2, 100), move(x1.x, x1.y, 100), up]);
  const link = await waitFor(
    () =>
      page(() => {
        const el = [...document.querySelectorAll('[aria-label="连线菜单"] [role="menuitem"]')].find((b) => b.textContent === "引用");
        if (!el) return null;
        const r = el.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }),
    { what: "the wire menu" },
  );
  await clickAt(link);
  assert.deepEqual(await childrenOf("M1"), ["X2", "X1"]);
  await screenshot("canvas-01-built");

  // Resize M1's box.
  await clickAt(await nodeAt("M1"));
  const handle = await waitFor(() => centreOf('[data-handle="resize"][data-id="M1"]'), { what: "the resize handle" });
  const before = (await doc()).past;
  await pointer([move(handle.x, handle.y), down, move(handle.x + 20, handle.y, 100), move(handle.x + 40, handle.y, 100), up]);
  assert.ok((await doc()).project.tree.nodes.M1.width > 112);
  assert.equal((await doc()).past, before + 1);

  // Delete M1 from the property panel, with confirmation.
  const del = await centreOf('[data-testid="property-panel"] button:nth-last-of-type(1)');
  assert.ok(del);
  await page(() => {
    [...document.querySelectorAll('[data-testid="property-panel"] button')].find((b) => b.textContent === "删除节点").click();
    return true;
  });
  await waitFor(() => page(() => !!document.querySelector('[aria-label="删除确认"]')), { what: "the delete confirmation" });
  await screenshot("canvas-02-confirm");
  await page(() => {
    [...document.querySelectorAll('[aria-label="删除确认"] button')].find((b) => b.textContent === "删除整棵子树").click();
    return true;
  });
  assert.deepEqual(await childrenOf("T"), ["X1"]);

  const n = await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    let k = 0;
    while (s.docs[s.activeId].past.length > 0 && k < 100) {
      __kolveStores.useDocumentStore.getState().undo();
      k++;
    }
    return k;
  });
  assert.ok(n >= 6);
  assert.deepEqual((await doc()).project, empty);
});

test("property edits of one node and of several", async () => {
  await page(() => {
    __kolveStores.useDocumentStore.getState().newTab();
    return true;
  });
  // the results panel folded away leaves the whole height to the canvas
  await clickAt(await waitFor(() => centreOf('[data-results-panel] [aria-label="收起"]'), { what: "the results panel's fold button" }));
  await waitFor(() => page(() => !document.querySelector('[data-results-panel] [aria-label="收起"]')), { what: "the folded results panel" });
  await sleep(800);
  await waitFor(() => nodeAt("T"), { what: "the top event" });
  await sleep(400);
  await addThroughMenu("T", "基本事件");
  await addThroughMenu("T", "基本事件");
  await clickAt(await nodeAt("X1"));
  await page(() => {
    const input = document.querySelector('[data-testid="property-panel"] [aria-label="失效数据值"]');
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    set.call(input, "0.01");
    input.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
  });
  assert.equal((await doc()).project.tree.nodes.X1.prob, 0.01);
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    s.selectMany([["T", "X1"], ["T", "X2"]]);
    return true;
  });
  await waitFor(() => page(() => document.querySelector('[data-testid="property-panel"]').textContent.includes("已选 2 个节点")), { what: "the batch panel" });
  await page(() => {
    const input = document.querySelector('[data-testid="property-panel"] [aria-label="批量失效数据值"]');
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    set.call(input, "0.003");
    input.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
  });
  const nodes = (await doc()).project.tree.nodes;
  assert.deepEqual([nodes.X1.prob, nodes.X2.prob], [0.003, 0.003]);
  await screenshot("canvas-03-batch");
});

test("every template on the canvas", async () => {
  const ids = ["fire", "mechanical", "poison", "shock"];
  for (const id of ids) {
    const failure = await page((t) => {
      try {
        __kolveStores.useDocumentStore.getState().newFromTemplate(t);
        return null;
      } catch (e) {
        return String(e);
      }
    }, id);
    assert.equal(failure, null, `the template ${id} opens`);
    await waitFor(() => nodeAt("T"), { what: `the template ${id}` });
    await sleep(600);
    await screenshot(`canvas-template-${id}`);
  }
});
