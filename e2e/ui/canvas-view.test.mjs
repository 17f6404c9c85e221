// What the editor shows, in the real program at the default window (1100 × 720) and at full HD,
// with real X input (xdotool): the home page's 设置, 适应窗口 showing a 27-node tree whole and again after a resize, a
// click in the free layout that changes nothing, the label tooltip near the canvas's edge, the
// add-child button beside a gate's id, a full INHIBIT gate's menu at the pointer, the gate list
// whole in the panel, the dormancy slider in hundredths and its legend. Needs a screen of at
// least 1920 × 1080 (KOLVE_E2E_SCREEN=1920x1080x24); screenshots go to $KOLVE_E2E_SHOTS.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { Driver, ready, sleep, waitFor } from "../host/webdriver.mjs";
import { scratch, wrapper } from "../host/rig.mjs";
import { sessionHelpers } from "./page-rig.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });
const SIZES = [
  [1100, 720],
  [1920, 1080],
];

let driver;
let session;
let windowId = null;
const { page, screenshot } = sessionHelpers(() => session, shots);
const xdo = (...args) => execFileSync("xdotool", args.map(String), { stdio: "pipe" }).toString();

async function press(keys) {
  xdo("windowfocus", "--sync", windowId);
  xdo("key", "--clearmodifiers", "--delay", 40, keys);
  await sleep(250);
}

async function pointerTo(p) {
  const win = await session.request("GET", "/window/rect");
  xdo("mousemove", Math.round(win.x + p.x), Math.round(win.y + p.y));
  await sleep(120);
}

async function clickAt(p, button = 1) {
  await pointerTo(p);
  xdo("click", button);
  await sleep(300);
}

async function dragFrom(p, dx, dy) {
  await pointerTo(p);
  xdo("mousedown", 1);
  for (let i = 1; i <= 6; i++) {
    await pointerTo({ x: p.x + (dx * i) / 6, y: p.y + (dy * i) / 6 });
  }
  xdo("mouseup", 1);
  await sleep(300);
}

async function windowSize(width, height) {
  await session.request("POST", "/window/rect", { width, height });
  await waitFor(() => page((w, h) => window.innerWidth === w && window.innerHeight === h, width, height), {
    what: `a ${width} × ${height} window`,
    timeout: 10000,
  });
  await sleep(400);
}

/** Opens the project in a new tab and waits for its top event on the canvas. */
async function openProject(project) {
  await page((p) => {
    __kolveStores.useDocumentStore.getState().addDoc(p, null);
    return true;
  }, project);
  await waitFor(() => boxOf('[data-testid="tree-canvas"] [data-node-id="T"]'), { what: "the top event on the canvas" });
  await sleep(500);
}

const boxOf = (selector) =>
  page((s) => {
    const el = document.querySelector(s);
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return r.width > 0 || r.height > 0 ? { left: r.left, top: r.top, right: r.right, bottom: r.bottom, x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2 } : null;
  }, selector);
const nodeBox = (id) => boxOf(`[data-testid="tree-canvas"] [data-node-id="${id}"]`);
const shapeOf = (id) =>
  boxOf(`[data-testid="tree-canvas"] [data-node-id="${id}"] rect, [data-testid="tree-canvas"] [data-node-id="${id}"] circle`);
const doc = () =>
  page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    const d = s.docs[s.activeId];
    return { past: d.past.length, layout: d.project.layout ?? {}, selected: d.selectedPath, nodes: d.project.tree.nodes };
  });

/** The canvas's box and the boxes of every node shape drawn, once the camera has come to rest. */
async function restingView() {
  let last = null;
  return waitFor(
    async () => {
      const now = await page(() => {
        const box = (el) => {
          const r = el.getBoundingClientRect();
          return { left: Math.round(r.left), top: Math.round(r.top), right: Math.round(r.right), bottom: Math.round(r.bottom) };
        };
        const canvas = document.querySelector('[data-testid="tree-canvas"]');
        const nodes = {};
        for (const el of canvas.querySelectorAll("[data-node-id]")) {
          const shape = el.querySelector("rect, circle, polygon, path");
          if (shape) nodes[el.getAttribute("data-node-id")] = box(shape);
        }
        return { canvas: box(canvas), nodes, zoom: document.querySelector('[data-testid="zoom-percent"]')?.textContent };
      });
      const same = last && JSON.stringify(now) === JSON.stringify(last);
      last = now;
      return same ? now : null;
    },
    { interval: 300, timeout: 15000, what: "the camera at rest" },
  );
}

const inside = (b, c) => b.left >= c.left - 1 && b.right <= c.right + 1 && b.top >= c.top - 1 && b.bottom <= c.bottom + 1;

function node(kind, id, extra = {}) {
  return { kind, id, label: extra.label ?? id, ...extra };
}
function projectOf(nodes, extra = {}) {
  const map = {};
  for (const n of nodes) map[n.id] = n;
  return {
    schemaVersion: 1,
    meta: { name: "视图", createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z" },
    tree: { topEventId: "T", nodes: map },
    layout: {},
    ...extra,
  };
}

/** T (OR) over four AND gates of five basic events each and two more basic events: 27 nodes. */
function tree27() {
  const nodes = [];
  const top = [];
  let x = 0;
  for (let g = 1; g <= 4; g++) {
    const kids = [];
    for (let i = 0; i < 5; i++) {
      x++;
      kids.push("X" + x);
      nodes.push(node("basic", "X" + x, { label: "第" + x + "项原因", prob: 0.01 }));
    }
    nodes.push(node("intermediate", "M" + g, { label: "分支" + g, gate: { type: "and" }, children: kids }));
    top.push("M" + g);
  }
  for (const id of ["X21", "X22"]) {
    nodes.push(node("basic", id, { prob: 0.02 }));
    top.push(id);
  }
  nodes.push(node("top", "T", { label: "系统失效", gate: { type: "or" }, children: top }));
  return projectOf(nodes);
}

before(async () => {
  driver = await Driver.start();
  session = await driver.session([], wrapper);
  await ready(session);
  await waitFor(() => page(() => typeof __kolveStores === "object"), { what: "the stores" });
  const big = await page(() => screen.width >= 1920 && screen.height >= 1080);
  assert.ok(big, "canvas-view needs a screen of at least 1920 × 1080 (KOLVE_E2E_SCREEN=1920x1080x24)");
  const ids = await waitFor(
    () => {
      try {
        return xdo("search", "--onlyvisible", "--name", "^Kolve$").trim().split("\n").filter(Boolean);
      } catch {
        return null;
      }
    },
    { what: "the program's window", timeout: 20000 },
  );
  windowId = ids[ids.length - 1];
});

after(async () => {
  if (session) await session.close();
  if (driver) await driver.stop();
});

test("the home page's 设置 keeps a gap between its icon and its word, at both sizes", async () => {
  for (const [w, h] of SIZES) {
    await windowSize(w, h);
    await waitFor(() => boxOf('[data-testid="home-page"]'), { what: "the home page" });
    const gap = await page(() => {
      const button = [...document.querySelectorAll('[data-testid="home-page"] button')].find((b) => b.textContent.trim() === "设置");
      const icon = button.querySelector("svg").getBoundingClientRect();
      const range = document.createRange();
      const text = [...button.childNodes].find((n) => n.nodeType === Node.TEXT_NODE && n.textContent.includes("设置"));
      range.selectNodeContents(text);
      const rects = [...range.getClientRects()].filter((r) => r.width > 0);
      return Math.min(...rects.map((r) => r.left)) - icon.right;
    });
    await screenshot(`canvas-view-home-${w}x${h}`);
    assert.ok(gap >= 3, `设置 stands ${gap} px from its icon`);
  }
});

test("适应窗口 (F) shows a 27-node tree whole, and fits it again after the window changes size", async () => {
  const check = (v, what) => {
    const ids = Object.keys(v.nodes);
    assert.equal(ids.length, 27, `${what}: every node drawn (${ids.length})`);
    for (const id of ids) assert.ok(inside(v.nodes[id], v.canvas), `${what}: ${id} out of view ${JSON.stringify(v)}`);
    const span = {
      w: Math.max(...ids.map((id) => v.nodes[id].right)) - Math.min(...ids.map((id) => v.nodes[id].left)),
      h: Math.max(...ids.map((id) => v.nodes[id].bottom)) - Math.min(...ids.map((id) => v.nodes[id].top)),
    };
    const fills = span.w >= 0.6 * (v.canvas.right - v.canvas.left) || span.h >= 0.5 * (v.canvas.bottom - v.canvas.top);
    assert.ok(fills, `${what}: the tree fills the view (${JSON.stringify(span)} in ${JSON.stringify(v.canvas)})`);
  };
  for (const [[w, h], [w2, h2]] of [
    [SIZES[0], SIZES[1]],
    [SIZES[1], SIZES[0]],
  ]) {
    await windowSize(w, h);
    await openProject(tree27());
    // moved away by hand, then F
    const canvas = await boxOf('[data-testid="tree-canvas"]');
    await dragFrom({ x: canvas.left + 30, y: canvas.top + 30 }, 160, 120);
    await press("f");
    const fitted = await restingView();
    await screenshot(`canvas-view-fit-${w}x${h}`);
    check(fitted, `F at ${w} × ${h}`);
    // a change of the window's size fits again
    await windowSize(w2, h2);
    const refitted = await restingView();
    await screenshot(`canvas-view-refit-${w}x${h}-to-${w2}x${h2}`);
    check(refitted, `after ${w} × ${h} → ${w2} × ${h2}`);
    assert.notEqual(refitted.zoom, fitted.zoom, "the fit follows the new size");
    // once the reader moves the view, a change of size leaves it
    await dragFrom({ x: refitted.canvas.left + 20, y: refitted.canvas.top + 20 }, 60, 40);
    const moved = await restingView();
    await windowSize(w, h);
    const after = await restingView();
    assert.equal(after.zoom, moved.zoom, "a moved view keeps its zoom through a resize");
  }
  await windowSize(...SIZES[0]);
});

test("a probability of 0.01 in a dynamic tree is labelled 1.00×10⁻² on the canvas", async () => {
  await windowSize(...SIZES[0]);
  await openProject({
    ...projectOf([
      node("top", "T", { label: "停机", gate: { type: "or" }, children: ["M1", "X1"] }),
      node("intermediate", "M1", { label: "顺序失效", gate: { type: "pand" }, children: ["X2", "X3"] }),
      node("basic", "X1", { prob: 0.01 }),
      node("basic", "X2", { probMode: "rate", rate: 0.001 }),
      node("basic", "X3", { probMode: "rate", rate: 0.002 }),
    ]),
    taskTime: 100,
  });
  await page(() => {
    __kolveStores.useUiStore.getState().setShowNodeProbs(true);
    return __kolveStores.useDocumentStore.getState().compute().then(() => true);
  });
  const labels = await waitFor(
    () =>
      page(() => {
        const texts = [...document.querySelectorAll('[data-testid="tree-canvas"] [data-node-id="X1"] text')].map((t) => t.textContent);
        return texts.some((t) => t.includes("×10")) ? texts : null;
      }),
    { what: "X1's probability on the canvas", timeout: 20000 },
  );
  await screenshot("canvas-view-dynamic-probability");
  assert.ok(labels.includes("1.00×10⁻²"), `X1 reads ${JSON.stringify(labels)}`);
});

test("in the free layout a click on a node only selects it: no move to the grid, no undo step", async () => {
  await windowSize(...SIZES[0]);
  await openProject(projectOf([node("top", "T", { gate: { type: "or" }, children: ["X1", "X2"] }), node("basic", "X1"), node("basic", "X2")]));
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    s.reseedFreeFrom("standard");
    const now = __kolveStores.useDocumentStore.getState();
    const layout = now.docs[now.activeId].project.layout;
    const key = Object.keys(layout).find((k) => k.endsWith("X1"));
    s.setFreePositions({ [key]: { x: layout[key].x + 7, y: layout[key].y + 3 } });
    return true;
  });
  await sleep(500);
  const before = await doc();
  await clickAt(await shapeOf("X1"));
  const after = await doc();
  assert.deepEqual(after.selected, ["T", "X1"]);
  assert.equal(after.past, before.past, "a click records no undo step");
  assert.deepEqual(after.layout, before.layout, "a click moves nothing");
});

test("labels and menus at both sizes: tooltip near the edge, add button and id, full INHIBIT menu, gate list, dormancy", async () => {
  const long = "主泵出口止回阀在长期备用后卡涩导致无法开启";
  const project = projectOf([
    node("top", "T", { label: "供水中断", gate: { type: "or" }, children: ["M3", "M7", "X1"] }),
    node("intermediate", "M3", { label: "禁门事件", gate: { type: "inhibit" }, children: ["X2", "C1"] }),
    node("intermediate", "M7", { label: "备用失效", gate: { type: "spare" }, children: ["X3", "X4"] }),
    node("basic", "X1", { label: long, prob: 0.01 }),
    node("basic", "X2", { prob: 0.01 }),
    node("conditional", "C1", { label: "条件", prob: 0.5 }),
    node("basic", "X3", { probMode: "rate", rate: 0.001 }),
    node("basic", "X4", { probMode: "rate", rate: 0.001, dormancy: 0.05 }),
  ]);
  for (const [w, h] of SIZES) {
    await windowSize(w, h);
    await openProject({ ...project, taskTime: 100 });
    const tag = `${w}x${h}`;

    // The label tooltip of the rightmost leaf, pushed to the canvas's right edge.
    const canvas = await boxOf('[data-testid="tree-canvas"]');
    const x1 = await shapeOf("X1");
    await dragFrom({ x: canvas.left + 20, y: canvas.bottom - 20 }, canvas.right - 30 - x1.x, 0);
    await pointerTo(await shapeOf("X1"));
    const tip = await waitFor(() => boxOf('[data-testid="tree-canvas"] [role="tooltip"]'), { what: "the label tooltip", timeout: 5000 });
    await screenshot(`canvas-view-tooltip-${tag}`);
    assert.ok(tip.right - tip.left >= 200, `the tooltip keeps its width near the edge (${JSON.stringify(tip)})`);
    assert.ok(inside(tip, canvas), "the tooltip stays inside the canvas");
    await press("f");
    await restingView();

    // The add-child button beside M7's id, not over it.
    await pointerTo(await shapeOf("M7"));
    const add = await waitFor(() => boxOf('[data-handle="add"][data-id="M7"] circle'), { what: "the add button of M7", timeout: 5000 });
    const id = await page(() => {
      const g = document.querySelector('[data-testid="tree-canvas"] [data-node-id="M7"]');
      const text = [...g.querySelectorAll("text")].find((t) => t.textContent.replace(/\s/g, "") === "M7");
      const r = text.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    });
    assert.ok(add.right <= id.left || add.bottom <= id.top, `the add button leaves the id clear (${JSON.stringify({ add, id })})`);

    // A full INHIBIT gate's menu at the pointer, low in the canvas.
    await press("Escape");
    const m3 = await shapeOf("M3");
    await dragFrom({ x: canvas.left + 20, y: canvas.top + 20 }, 0, canvas.bottom - 200 - m3.y);
    const low = await shapeOf("M3");
    await clickAt(low, 3);
    const menu = await waitFor(() => boxOf('[aria-label="节点菜单"]'), { what: "the node menu", timeout: 5000 });
    await screenshot(`canvas-view-inhibit-menu-${tag}`);
    assert.ok(Math.abs(menu.top - low.y) <= 3, `the menu opens at the pointer (${menu.top} vs ${low.y})`);
    assert.ok(inside(menu, canvas), "the menu stays inside the canvas");
    await press("Escape");

    // The gate list of M7 whole in the panel.
    await page(() => (__kolveStores.useDocumentStore.getState().selectPath(["T", "M7"]), true));
    await clickAt(await waitFor(() => boxOf('[data-testid="property-panel"] [aria-label="下级逻辑门"]'), { what: "the gate picker" }));
    await waitFor(() => boxOf('[aria-label="选择逻辑门"]'), { what: "the gate list", timeout: 5000 });
    await sleep(300);
    const seen = await page(() => {
      const spare = [...document.querySelectorAll('[aria-label="选择逻辑门"] [role="option"]')].find((o) => o.textContent.includes("SPARE"));
      let scroller = spare.parentElement;
      while (scroller && !/(auto|scroll|hidden)/.test(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement;
      const r = spare.getBoundingClientRect();
      const s = (scroller ?? document.documentElement).getBoundingClientRect();
      return { option: { top: r.top, bottom: r.bottom }, visible: { top: Math.max(0, s.top), bottom: Math.min(innerHeight, s.bottom) } };
    });
    await screenshot(`canvas-view-gate-list-${tag}`);
    assert.ok(seen.option.bottom <= seen.visible.bottom + 1 && seen.option.top >= seen.visible.top - 1, `SPARE shows whole (${JSON.stringify(seen)})`);
    await press("Escape");

    // The dormancy slider of the standby input steps by hundredths; its legend reads apart.
    await page(() => (__kolveStores.useDocumentStore.getState().selectPath(["T", "M7", "X4"]), true));
    await waitFor(() => boxOf('[aria-label="休眠因子 α"]'), { what: "the dormancy slider" });
    await page(() => (document.querySelector('[aria-label="休眠因子 α"]').focus(), true));
    for (let i = 0; i < 4; i++) await press("Left");
    const alpha = (await doc()).nodes.X4.dormancy;
    assert.ok(Math.abs(alpha - 0.01) < 1e-9, `four steps down from 0.05 give 0.01 (${alpha})`);
    const legend = await page(() => {
      const spans = [...document.querySelectorAll('[data-testid="property-panel"] span')].filter((s) => /^(冷 0|热 1)/.test(s.textContent));
      return spans.map((s) => {
        const r = s.getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top };
      });
    });
    assert.equal(legend.length, 2);
    assert.ok(legend[1].left - legend[0].right >= 8 || legend[1].top > legend[0].top, `the legend's ends stand apart (${JSON.stringify(legend)})`);
    const panelText = await page(() => document.querySelector('[data-testid="property-panel"]').textContent);
    assert.ok(panelText.includes("α = 0.01"));
    await page(() => (document.querySelector('[aria-label="休眠因子 α"]').scrollIntoView({ block: "center" }), true));
    await screenshot(`canvas-view-dormancy-${tag}`);

    // A batch value over leaves of both modes says which take it as λ and which as q.
    await page(() => (__kolveStores.useDocumentStore.getState().selectMany([["T", "M3", "X2"], ["T", "M7", "X3"], ["T", "X1"]]), true));
    const note = await waitFor(() => page(() => document.querySelector('[data-testid="batch-mixed-modes"]')?.textContent ?? null), { what: "the mixed-modes note" });
    assert.match(note, /作为失效率 λ 写入 1 个叶子，作为固定概率 q 写入 2 个叶子/);
    await screenshot(`canvas-view-batch-modes-${tag}`);
  }
  await windowSize(...SIZES[0]);
});
