// The editor's keys in the real program, pressed through the X server (xdotool), so that they
// arrive as the GTK key events a user's keyboard makes (Shift+Tab as ISO_Left_Tab, which the page
// sees as key "Unidentified" with code "Tab"). One table: the key, where the focus is, what the
// key must do. Screenshots of the menus near the canvas edges go to $KOLVE_E2E_SHOTS.
// One file, since every key test runs in one program started once: the keys of the canvas,
// the menus and the panels act on one editor and share its setup.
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

/** Clicks the node menu's (or any open menu's) entry with this text, the n-th of that text. */
async function clickEntry(text, nth = 0) {
  const at = await waitFor(
    () =>
      page(
        (t, n) => {
          const el = [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].filter((b) => b.textContent === t)[n];
          if (!el) return null;
          const r = el.getBoundingClientRect();
          return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
        },
        text,
        nth,
      ),
    { what: `the menu entry ${text}` },
  );
  await clickAt(at);
}

const docNow = () =>
  page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    const d = s.docs[s.activeId];
    return { nodes: d.project.tree.nodes, selected: d.selectedPath, focus: document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.tagName };
  });

/** A blank project (the top event only), fitted. */
async function blankProject() {
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    for (const id of [...s.order]) s.closeTab(id);
    s.newTab();
    return true;
  });
  await waitFor(() => nodeCentre("T"), { what: "the top event" });
  await fitWithF();
}

test("a deleted trigger does not come back as the trigger when its id is handed out again", async () => {
  await blankProject();
  await clickAt(await nodeCentre("T"), 3);
  await clickEntry("基本事件");
  await waitFor(() => nodeCentre("X1"), { what: "X1" });
  await clickAt(await nodeCentre("X1"));
  await press("Tab");
  await waitFor(() => nodeCentre("X2"), { what: "the sibling X2" });
  await clickAt(await nodeCentre("X1"), 3);
  await clickEntry("以此为从属新建功能相关门");
  await sleep(600);
  await clickAt(await waitFor(() => nodeCentre("F1"), { what: "F1" }), 3);
  await clickEntry("基本事件");
  await sleep(600);
  assert.equal((await docNow()).nodes.F1.trigger, "X3");
  await clickAt(await waitFor(() => nodeCentre("X3"), { what: "the trigger X3" }));
  await press("Delete");
  let d = await docNow();
  assert.deepEqual([d.nodes.X3, d.nodes.F1.trigger, d.nodes.F1.children], [undefined, undefined, ["X1"]]);
  await fitWithF();
  await clickAt(await nodeCentre("T"), 3);
  await clickEntry("基本事件");
  await sleep(600);
  assert.ok((await docNow()).nodes.X3, "the new basic event takes the free id X3");
  await fitWithF();
  await clickAt(await nodeCentre("F1"));
  await clickAt(await nodeCentre("F1"), 3);
  await clickEntry("引用事件…", 1);
  await waitFor(() => page(() => document.activeElement?.getAttribute("aria-label") === "搜索编号或名称"), { what: "the link picker" });
  xdo("type", "--delay", 60, "X3");
  await sleep(300);
  await press("Return");
  await sleep(400);
  d = await docNow();
  assert.deepEqual([d.nodes.F1.children, d.nodes.F1.trigger], [["X1", "X3"], undefined]);
  // the panel lists X3 among the dependent events and shows no trigger
  const panel = await page(() => [!!document.querySelector('[aria-label="移除触发事件"]'), !!document.querySelector('[aria-label="移除 X3"]')]);
  assert.deepEqual(panel, [false, true]);
  await saveScreenshot(session, shots, "editor-05-relinked-dependent");
  // undo back to before the delete: the trigger is X3 again
  for (let i = 0; i < 3; i++) await press("ctrl+z");
  d = await docNow();
  assert.equal(d.nodes.F1.trigger, "X3");
});

test("the keyboard moves between nodes, Escape clears the selection and Shift+Tab leaves the canvas", async () => {
  await oneProject();
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    s.addChild("T", "basic");
    s.addGateChild("T", { type: "and" });
    return true;
  });
  await fitWithF();
  await clickAt(await nodeCentre("X1"));
  const walk = [];
  for (const key of ["Right", "Right", "Up", "Down", "Escape"]) {
    await press(key);
    walk.push(((await docNow()).selected ?? ["—"]).join("/"));
  }
  const before = await state();
  assert.deepEqual(walk, ["T/X2", "T/M1", "T", "T/X1", "—"]);
  await press("shift+Tab");
  const after = await state();
  assert.notEqual(after.focus, "事故树画布", "Shift+Tab leaves the canvas");
  assert.deepEqual([after.nodes, after.past], [before.nodes, before.past], "and adds nothing");
  // Tab from the control before comes back to the canvas, with nothing selected: Tab adds nothing then
  await press("Tab");
  assert.equal((await state()).focus, "事故树画布");
  await press("Tab");
  const out = await state();
  assert.deepEqual([out.nodes, out.past], [before.nodes, before.past]);
  assert.notEqual(out.focus, "事故树画布", "without a selection Tab moves on");
});

test("Enter adds a node of the kind last added in this document, not in the other tab", async () => {
  await oneProject();
  // this document last added a house event; the next tab an undeveloped one
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    s.addChild("T", "house");
    s.newTab();
    s.addChild("T", "undeveloped");
    s.switchTab(s.order[0]);
    s.selectPath(["T"]);
    return true;
  });
  await sleep(300);
  assert.ok(await focusOn('[data-testid="tree-canvas"]'));
  await press("Return");
  const kinds = await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    return Object.values(s.docs[s.activeId].project.tree.nodes).map((n) => n.kind);
  });
  assert.deepEqual(kinds, ["top", "basic", "house", "house"]);
});

test("the id-conflict box keeps the focus after Enter: Tab reaches 交换编号, Escape closes the box", async () => {
  await oneProject();
  await page(() => (__kolveStores.useDocumentStore.getState().addChild("T", "basic"), true));
  await page(() => (__kolveStores.useDocumentStore.getState().selectPath(["T", "X1"]), true));
  const field = 'aside input[aria-label="编号数字"]';
  await waitFor(() => page((sel) => !!document.querySelector(sel), field), { what: "the id field" });
  const open = () => page(() => !!document.querySelector('[aria-label="编号冲突"]'));
  assert.ok(await focusOn(field));
  await press("ctrl+a");
  await press("2");
  await press("Return");
  assert.deepEqual([await open(), (await state()).focus], [true, "编号数字"]);
  await saveScreenshot(session, shots, "editor-06-id-conflict");
  await press("Tab");
  await press("Tab");
  assert.equal(await page(() => document.activeElement?.textContent), "交换编号");
  await press("Escape");
  assert.deepEqual([await open(), (await state()).focus], [false, "编号数字"]);
  // and once more, this time swapping from the keyboard
  await press("ctrl+a");
  await press("2");
  await press("Return");
  await press("Tab");
  await press("Tab");
  await press("Return");
  const labels = await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    const n = s.docs[s.activeId].project.tree.nodes;
    return [n.X1.label, n.X2.label, n.T.children];
  });
  assert.deepEqual(labels[2], ["X2", "X1"], "the two nodes changed ids");
});

/** The project computed, in its analysis view. */
async function analysed() {
  await oneProject();
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    s.addChild("T", "basic");
    s.setProb("X1", 0.1);
    s.setProb("X2", 0.2);
    return true;
  });
  await page(() => (__kolveStores.useDocumentStore.getState().compute(), true));
  await waitFor(() => page(() => { const s = __kolveStores.useDocumentStore.getState(); const d = s.docs[s.activeId]; return !d.computing && !!d.result; }), { what: "the result", timeout: 60000 });
  await page(() => (__kolveStores.useDocumentStore.getState().setViewMode("analysis"), true));
  await waitFor(() => page(() => !!document.querySelector('[data-testid="node-probability-table"]')), { what: "the results page" });
}

test("in the analysis view the keyboard sorts 失效概率 and Tab never stops behind the page", async () => {
  await analysed();
  const firstRow = () => page(() => document.querySelector('[data-testid="node-probability-table"] tbody tr td')?.textContent);
  const head = '[data-testid="node-probability-table"] th button';
  assert.ok(await focusOn(head));
  const before = await firstRow();
  await press("Return");
  const afterEnter = await firstRow();
  await press("space");
  assert.deepEqual([before !== afterEnter, await firstRow()], [true, before]);
  // a double click on the head selects none of its text
  const at = await page((sel) => { const r = document.querySelector(sel).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; }, head);
  const win = await session.request("GET", "/window/rect");
  xdo("mousemove", Math.round(win.x + at.x), Math.round(win.y + at.y));
  xdo("click", "--repeat", 2, "--delay", 80, 1);
  await sleep(300);
  assert.equal((await state()).selected, "");
  await saveScreenshot(session, shots, "editor-07-analysis-sorted");
  // Tab from the toolbar on, round the page, never lands in the canvas, its side panel or the results panel
  // under the results page
  assert.ok(await focusOn('[role="toolbar"] button'));
  const behind = [];
  let reachedPage = false;
  for (let i = 0; i < 60 && !reachedPage; i++) {
    await press("Tab");
    const where = await page(() => {
      const el = document.activeElement;
      let covered = document.querySelector('[data-testid="tree-canvas"]');
      while (covered.parentElement && !covered.parentElement.querySelector('[data-testid="node-probability-table"]')) covered = covered.parentElement;
      return {
        behind: el && (covered.contains(el) || el.closest("[data-results-panel]")) ? (el.getAttribute("aria-label") ?? el.textContent) : null,
        page: !!el?.closest('[data-testid="node-probability-table"]'),
      };
    });
    if (where.behind) behind.push(where.behind);
    reachedPage = where.page;
  }
  assert.deepEqual([behind, reachedPage], [[], true]);
});

test("the event table's heads sort from the keyboard", async () => {
  await oneProject();
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    s.addChild("T", "basic");
    s.rename("X1", "乙");
    s.rename("X2", "甲");
    return true;
  });
  const tab = await page(() => {
    const b = [...document.querySelectorAll("[data-results-panel] button, [data-results-panel] [role=tab]")].find((x) => x.textContent.trim() === "事件清单");
    b?.click();
    return !!b;
  });
  assert.ok(tab, "the panel's event tab");
  const heads = await waitFor(() => page(() => [...document.querySelectorAll("[data-results-panel] thead th button")].map((b) => b.textContent)), { what: "the event table's head buttons" });
  assert.ok(heads.length >= 2, heads.join());
  const order = () => page(() => [...document.querySelectorAll("[data-results-panel] tbody tr")].map((tr) => tr.textContent.slice(0, 12)));
  const before = await order();
  assert.ok(await focusOn("[data-results-panel] thead th button"));
  await press("Return");
  const after = await order();
  assert.notDeepEqual(after, before);
  await saveScreenshot(session, shots, "editor-08-event-table-sorted");
});

test("one Escape closes only the newest of the glossary card and the settings popover", async () => {
  await oneProject();
  assert.ok(await focusOn('button[aria-label="计算设置"]'));
  await press("Return");
  await waitFor(() => page(() => !!document.querySelector('[aria-label="计算设置面板"]')), { what: "the settings popover" });
  assert.ok(await focusOn('[aria-label="计算设置面板"] button[aria-label^="帮助："]'));
  await press("Return");
  await waitFor(() => page(() => !!document.querySelector("[data-glossary]")), { what: "the glossary card" });
  await sleep(600);
  await saveScreenshot(session, shots, "editor-09-glossary-over-settings");
  const open = () => page(() => [!!document.querySelector("[data-glossary]"), !!document.querySelector('[aria-label="计算设置面板"]')]);
  await press("Escape");
  assert.deepEqual(await open(), [false, true]);
  await press("Escape");
  assert.deepEqual(await open(), [false, false]);
});
