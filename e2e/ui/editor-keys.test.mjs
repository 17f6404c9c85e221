// The editor's keys in the real program, pressed through the X server (xdotool), so that they
// arrive as the GTK key events a user's keyboard makes (Shift+Tab as ISO_Left_Tab, which the page
// sees as key "Unidentified" with code "Tab"). One table: the key, where the focus is, what the
// key must do. Screenshots of the menus near the canvas edges go to $KOLVE_E2E_SHOTS.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { Driver, ready, sleep, waitFor } from "../host/webdriver.mjs";
import { scratch, wrapper } from "../host/rig.mjs";
import { saveScreenshot, sessionHelpers } from "./page-rig.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });

let driver;
let session;
let windowId = null;
const { page } = sessionHelpers(() => session);
const xdo = (...args) => execFileSync("xdotool", args.map(String), { stdio: "pipe" }).toString();

/** Presses the keys (xdotool names, e.g. "ctrl+shift+Tab") as real key events of the focused window. */
async function press(keys) {
  xdo("windowfocus", "--sync", windowId);
  xdo("key", "--clearmodifiers", "--delay", 40, keys);
  await sleep(250);
}

/** Moves the real pointer to viewport coordinates and clicks (button 1, or 3 for the context menu). */
async function clickAt(p, button = 1) {
  const win = await session.request("GET", "/window/rect");
  xdo("mousemove", Math.round(win.x + p.x), Math.round(win.y + p.y));
  await sleep(120);
  xdo("click", button);
  await sleep(300);
}

const nodeCentre = (id) =>
  page((nodeId) => {
    const el = document.querySelector(`[data-testid="tree-canvas"] [data-node-id="${nodeId}"] rect, [data-testid="tree-canvas"] [data-node-id="${nodeId}"] circle`);
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, id);

const state = () =>
  page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    const d = s.docs[s.activeId];
    const focus = document.activeElement;
    return {
      tabs: s.order.length,
      active: s.order.indexOf(s.activeId),
      past: d ? d.past.length : null,
      nodes: d ? Object.keys(d.project.tree.nodes).length : null,
      label: d ? d.project.tree.nodes.X1?.label ?? null : null,
      focus: focus ? focus.getAttribute("aria-label") ?? focus.tagName : null,
      selected: String(window.getSelection()),
      dialog: document.querySelector('[role="dialog"]')?.getAttribute("aria-label") ?? null,
      exportOpen: __kolveStores.useUiStore.getState().exportOpen,
      keys: window.__e2eKeys ?? [],
    };
  });

/** A fresh window state: one project of the template with X1 selected, nothing focused. */
async function oneProject() {
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    for (const id of [...s.order]) s.closeTab(id);
    __kolveStores.useUiStore.getState().setExportOpen(false);
    s.newTab();
    return true;
  });
  await waitFor(() => nodeCentre("T"), { what: "the top event" });
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    s.addChild("T", "basic");
    s.selectPath(["T", "X1"]);
    document.activeElement?.blur();
    return true;
  });
  await sleep(300);
}

/** F with the canvas focused: the whole small tree in view, clear of the zoom controls. */
async function fitWithF() {
  assert.ok(await focusOn('[data-testid="tree-canvas"]'));
  await press("f");
  await sleep(600);
}

const focusOn = (selector) =>
  page((sel) => {
    const el = document.querySelector(sel);
    if (!el) return false;
    el.focus();
    return document.activeElement === el;
  }, selector);

before(async () => {
  driver = await Driver.start();
  session = await driver.session([], wrapper);
  await ready(session);
  await waitFor(() => page(() => typeof __kolveStores === "object"), { what: "the stores" });
  const ids = await waitFor(() => {
    try {
      return xdo("search", "--onlyvisible", "--name", "^Kolve$").trim().split("\n").filter(Boolean);
    } catch {
      return null;
    }
  }, { what: "the program's window", timeout: 20000 });
  windowId = ids[ids.length - 1];
  await session.request("POST", "/window/rect", { width: 1100, height: 720 });
  await page(() => {
    window.__e2eKeys = [];
    window.addEventListener("keydown", (e) => window.__e2eKeys.push(e.key + "/" + e.code), true);
    return true;
  });
});

after(async () => {
  if (session) await session.close();
  if (driver) await driver.stop();
});

const cases = [
  {
    name: "Tab with the canvas focused adds a sibling of the selected node",
    focus: '[data-testid="tree-canvas"]',
    keys: "Tab",
    check: (b, a) => assert.deepEqual([a.nodes - b.nodes, a.past - b.past], [1, 1]),
  },
  {
    name: "Tab on a toolbar button moves the focus and leaves the tree alone",
    focus: '[role="toolbar"] button',
    keys: "Tab",
    check: (b, a) => {
      assert.deepEqual([a.nodes, a.past], [b.nodes, b.past]);
      assert.notEqual(a.focus, b.focus);
    },
  },
  {
    name: "Enter on the fit button presses it, not the canvas's add-child",
    focus: 'button[aria-label="适应窗口"]',
    keys: "Return",
    check: (b, a) => assert.deepEqual([a.nodes, a.past], [b.nodes, b.past]),
  },
  {
    name: "Ctrl+Shift+Tab goes to the previous tab",
    setup: () => page(() => (__kolveStores.useDocumentStore.getState().newTab(), true)),
    focus: '[data-testid="tree-canvas"]',
    keys: "ctrl+shift+Tab",
    check: (b, a) => assert.deepEqual([b.tabs, b.active, a.active], [2, 1, 0]),
  },
  {
    name: "Enter on a tab reached by the keyboard switches to it",
    setup: () => page(() => (__kolveStores.useDocumentStore.getState().newTab(), true)),
    focus: '[role="tab"]',
    keys: "Return",
    check: (b, a) => assert.deepEqual([b.tabs, b.active, a.active], [2, 1, 0]),
  },
  {
    name: "Ctrl+Z in the name field undoes the field's typing as one step",
    setup: async () => {
      await waitFor(() => page(() => !!document.querySelector('input[aria-label="名称"]')), { what: "the name field" });
    },
    focus: 'input[aria-label="名称"]',
    keys: ["End", "a", "b", "c", "ctrl+z"],
    check: (b, a) => assert.deepEqual([a.label, a.past], [b.label, b.past]),
  },
  {
    name: "Ctrl+A on the canvas selects no page text",
    focus: '[data-testid="tree-canvas"]',
    keys: "ctrl+a",
    check: (b, a) => assert.equal(a.selected, ""),
  },
  {
    name: "Escape closes the link picker, whose search field had the focus",
    setup: () => page(() => (__kolveStores.useUiStore.getState().openLinkPicker("T", "dependent"), true)),
    focus: null,
    keys: "Escape",
    check: (b, a) => {
      assert.equal(b.dialog, "引用已有节点");
      assert.equal(b.focus, "搜索编号或名称");
      assert.equal(a.dialog, null);
    },
  },
];

for (const c of cases) {
  test(`${c.name} (${[c.keys].flat().join(" ")})`, async () => {
    await oneProject();
    if (c.setup) await c.setup();
    await sleep(200);
    if (c.focus) assert.ok(await focusOn(c.focus), `the focus on ${c.focus}`);
    const beforeKeys = await state();
    for (const k of [c.keys].flat()) await press(k);
    const afterKeys = await state();
    c.check(beforeKeys, afterKeys);
  });
}

test("Shift+Tab reaches the page as WebKitGTK reports it, and still moves the focus back", async () => {
  await oneProject();
  assert.ok(await focusOn('[role="toolbar"] button'));
  await press("Tab");
  const forward = (await state()).focus;
  await page(() => ((window.__e2eKeys = []), true));
  await press("shift+Tab");
  const back = await state();
  assert.ok(back.keys.some((k) => k.endsWith("/Tab")), `keys seen: ${back.keys.join(", ")}`);
  assert.notEqual(back.focus, forward);
});

test("Ctrl+E on the home page opens no export dialog", async () => {
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    for (const id of [...s.order]) s.closeTab(id);
    return true;
  });
  await waitFor(() => page(() => __kolveStores.useDocumentStore.getState().order.length === 0), { what: "the home page" });
  await press("ctrl+e");
  assert.equal((await state()).exportOpen, false);
  await page(() => (__kolveStores.useDocumentStore.getState().newTab(), true));
  await sleep(300);
  assert.equal((await state()).dialog, null);
});

test("a pan selects no page text, and the gate palette flips to stay inside the canvas near its right edge", async () => {
  await oneProject();
  // Move the camera so that X1 sits close to the canvas's right edge.
  const canvas = await page(() => {
    const r = document.querySelector('[data-testid="tree-canvas"]').getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
  });
  const t = await nodeCentre("T");
  const win = await session.request("GET", "/window/rect");
  // Drag the background with the real pointer until T is 60 px from the right edge.
  const from = { x: canvas.left + 40, y: canvas.bottom - 40 };
  const dx = canvas.right - 60 - t.x;
  xdo("mousemove", Math.round(win.x + from.x), Math.round(win.y + from.y));
  xdo("mousedown", 1);
  for (let i = 1; i <= 10; i++) {
    xdo("mousemove", Math.round(win.x + from.x + (dx * i) / 10), Math.round(win.y + from.y));
    await sleep(30);
  }
  xdo("mouseup", 1);
  await sleep(400);
  assert.equal((await state()).selected, "", "a pan selects no page text");
  await clickAt(await nodeCentre("T"), 3);
  const entry = await waitFor(
    () =>
      page(() => {
        const el = [...document.querySelectorAll('[aria-label="节点菜单"] [role="menuitem"]')].find((b) => b.firstChild.textContent === "中间事件");
        if (!el) return null;
        const r = el.getBoundingClientRect();
        return { x: r.left + 30, y: r.top + r.height / 2 };
      }),
    { what: "the node menu" },
  );
  xdo("mousemove", Math.round(win.x + entry.x), Math.round(win.y + entry.y));
  const palette = await waitFor(
    () =>
      page(() => {
        const el = document.querySelector('[aria-label="选择门类型"]');
        if (!el) return null;
        const r = el.getBoundingClientRect();
        return r.width > 0 ? { left: r.left, right: r.right, top: r.top, bottom: r.bottom } : null;
      }),
    { what: "the gate palette" },
  );
  await saveScreenshot(session, shots, "editor-01-palette-right-edge");
  assert.ok(palette.right <= canvas.right && palette.left >= canvas.left, `palette ${JSON.stringify(palette)} in canvas ${JSON.stringify(canvas)}`);
  // Escape closes the palette first, then the menu.
  const open = () => page(() => [!!document.querySelector('[aria-label="选择门类型"]'), !!document.querySelector('[aria-label="节点菜单"]')]);
  await press("Escape");
  assert.deepEqual(await open(), [false, true]);
  await press("Escape");
  assert.deepEqual(await open(), [false, false]);
});

/** One project with an AND gate M1 under the top, fitted; the pointer rests on M1 so its connect port shows. */
async function wireDragStart() {
  await oneProject();
  await page(() => (__kolveStores.useDocumentStore.getState().addGateChild("T", { type: "and" }), true));
  await fitWithF();
  const move = (p, duration = 0) => ({ type: "pointerMove", x: Math.round(p.x), y: Math.round(p.y), duration, origin: "viewport" });
  const pointer = (steps) => ({ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: steps });
  const m1 = await waitFor(() => nodeCentre("M1"), { what: "M1" });
  await session.request("POST", "/actions", { actions: [pointer([move(m1)])] });
  const port = await waitFor(
    () =>
      page(() => {
        const el = document.querySelector('[data-handle="port"][data-id="M1"] circle');
        if (!el) return null;
        const r = el.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }),
    { what: "M1's connect port" },
  );
  const x1 = await nodeCentre("X1");
  return { move, pointer, port, x1 };
}

test("Escape during a wire drag drops the wire: no menu, no edit", async () => {
  const { move, pointer, port, x1 } = await wireDragStart();
  const before = await state();
  const mid = { x: (port.x + x1.x) / 2, y: (port.y + x1.y) / 2 };
  // The drag and the key in one timeline: Escape is pressed while the button is still down over X1.
  await session.request("POST", "/actions", {
    actions: [
      pointer([move(port), { type: "pointerDown", button: 0 }, move(mid, 100), move(x1, 100), { type: "pause", duration: 200 }, { type: "pause", duration: 200 }, { type: "pointerUp", button: 0 }]),
      { type: "key", id: "keyboard", actions: [{ type: "pause" }, { type: "pause" }, { type: "pause" }, { type: "pause" }, { type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }, { type: "pause" }] },
    ],
  });
  await session.request("DELETE", "/actions");
  await sleep(400);
  const after = await page(() => ({
    wire: !!document.querySelector('[data-testid="tree-canvas"] line[stroke-dasharray="5 4"]'),
    menu: !!document.querySelector('[aria-label="连线菜单"]'),
  }));
  assert.deepEqual([after.wire, after.menu, (await state()).past], [false, false, before.past]);
});

test("without Escape the same drag ends in the wire menu", async () => {
  const { move, pointer, port, x1 } = await wireDragStart();
  const mid = { x: (port.x + x1.x) / 2, y: (port.y + x1.y) / 2 };
  await session.request("POST", "/actions", {
    actions: [pointer([move(port), { type: "pointerDown", button: 0 }, move(mid, 100), move(x1, 100), { type: "pause", duration: 200 }, { type: "pointerUp", button: 0 }])],
  });
  await session.request("DELETE", "/actions");
  await waitFor(() => page(() => !!document.querySelector('[aria-label="连线菜单"]')), { what: "the wire menu" });
  await saveScreenshot(session, shots, "editor-03-wire-menu");
  await press("Escape");
  assert.equal(await page(() => !!document.querySelector('[aria-label="连线菜单"]')), false);
});

test("the 编辑 menu leaves the focus and the selection in the name field", async () => {
  await oneProject();
  await waitFor(() => page(() => !!document.querySelector('input[aria-label="名称"]')), { what: "the name field" });
  await page(() => {
    const field = document.querySelector('input[aria-label="名称"]');
    field.focus();
    field.select();
    return true;
  });
  const label = await page(() => {
    const el = [...document.querySelectorAll("button[aria-haspopup='menu']")].find((b) => b.textContent === "编辑");
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await clickAt(label);
  const after = await page(() => {
    const field = document.activeElement;
    return {
      menu: !!document.querySelector('[role="menu"]'),
      focus: field?.getAttribute("aria-label"),
      selected: field && "selectionStart" in field ? field.value.slice(field.selectionStart, field.selectionEnd) : "",
      value: field?.value,
    };
  });
  assert.deepEqual([after.menu, after.focus, after.selected], [true, "名称", after.value]);
  await press("Escape");
});

test("a toolbar icon reached with Tab names itself at once", async () => {
  await oneProject();
  assert.ok(await focusOn('[role="toolbar"] button'));
  await press("Tab");
  const shown = await waitFor(
    () =>
      page(() => {
        const tip = document.querySelector("[data-hover-label]");
        return tip ? { tip: tip.textContent, focus: document.activeElement?.getAttribute("aria-label") } : null;
      }),
    { what: "the focused button's label" },
  );
  assert.ok(shown.tip.startsWith(shown.focus), JSON.stringify(shown));
  await saveScreenshot(session, shots, "editor-02-focused-icon-label");
});

test("an FDEP made from an event's menu is brought into view", async () => {
  await oneProject();
  await fitWithF();
  await clickAt(await nodeCentre("X1"), 3);
  const entry = await waitFor(
    () =>
      page(() => {
        const el = [...document.querySelectorAll('[aria-label="节点菜单"] [role="menuitem"]')].find((b) => b.textContent.includes("新建功能相关门"));
        if (!el) return null;
        const r = el.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }),
    { what: "the event's menu" },
  );
  await clickAt(entry);
  await sleep(900);
  const seen = await page(() => {
    const canvas = document.querySelector('[data-testid="tree-canvas"]').getBoundingClientRect();
    const gate = document.querySelector('[data-testid="tree-canvas"] [data-node-id="F1"] rect');
    if (!gate) return null;
    const r = gate.getBoundingClientRect();
    return { inside: r.left >= canvas.left && r.right <= canvas.right && r.top >= canvas.top && r.bottom <= canvas.bottom };
  });
  await saveScreenshot(session, shots, "editor-04-fdep-framed");
  assert.deepEqual(seen, { inside: true });
});
