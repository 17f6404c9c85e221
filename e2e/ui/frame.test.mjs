// End-to-end tests of the web UI's frame in the real program: tabs from the
// command line, open and save through the real file commands (only the file
// dialogs are stubbed, in the page's platform library), undo and redo, the
// unsaved-changes question on close, and the session across a restart.
// Screenshots of the frame go to $KOLVE_E2E_SHOTS (default: the scratch folder).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { Driver, ready, waitFor } from "../host/webdriver.mjs";
import { lastExitCode, scratch, wrapper } from "../host/rig.mjs";
import { sessionHelpers } from "./page-rig.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });

let driver;
let session;

function projectText(name, labels) {
  const nodes = { T: { kind: "top", id: "T", label: labels[0], gate: { type: "or" }, children: ["X1", "X2"] } };
  nodes.X1 = { kind: "basic", id: "X1", label: labels[1], prob: 0.01 };
  nodes.X2 = { kind: "basic", id: "X2", label: labels[2], prob: 0.02 };
  return JSON.stringify({
    schemaVersion: 1,
    meta: { name, createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z" },
    tree: { topEventId: "T", nodes },
    layout: {},
  });
}

async function openSession(args = []) {
  const s = await driver.session(args, wrapper);
  await ready(s);
  return s;
}

const { page, screenshot } = sessionHelpers(() => session, shots);

const tabTitles = () =>
  page(() =>
    [...document.querySelectorAll('[role="tab"]')].filter((t) => !t.closest("[data-results-panel]")).map((t) => t.textContent.replace("✕", "")),
  );
const docState = () =>
  page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    const d = s.docs[s.activeId];
    return d ? { filePath: d.filePath, dirty: d.dirty, past: d.past.length, future: d.future.length, x1: d.project.tree.nodes.X1?.label } : null;
  });

/** Clicks a title-bar menu item the way a user does: press and release on it. */
function chooseMenu(menu, item) {
  return page(
    async (m, i) => {
      const label = [...document.querySelectorAll("button")].find((b) => b.textContent === m);
      label.click();
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const entry = [...document.querySelectorAll('[role="menuitem"]')].find((e) => e.firstChild.textContent === i);
      entry.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
      entry.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
      return true;
    },
    menu,
    item,
  );
}

const dir = fs.mkdtempSync(path.join(scratch, "frame-"));
const pump = path.join(dir, "泵站.kol");
const valve = path.join(dir, "阀门.kol");
const saved = path.join(dir, "新方案.kol");

before(async () => {
  fs.writeFileSync(pump, projectText("泵站", ["泵站停机", "主泵故障", "备泵故障"]));
  fs.writeFileSync(valve, projectText("阀门", ["阀门失效", "卡涩", "泄漏"]));
  driver = await Driver.start();
  session = await openSession([pump]);
});

after(async () => {
  if (session) await session.close();
  if (driver) await driver.stop();
});

test("a project file on the command line opens as a tab", async () => {
  await waitFor(async () => (await tabTitles()).includes("泵站"), { what: "the tab of 泵站.kol" });
  assert.equal((await docState()).filePath, pump);
  await screenshot("01-command-line-tab");
});

test("打开… opens through the dialog and read_file; an open file only switches to its tab", async () => {
  await page((p) => {
    __kolve.dialog.open = async () => p;
    return true;
  }, valve);
  await chooseMenu("文件", "打开…");
  await waitFor(async () => (await tabTitles()).length === 2, { what: "the second tab" });
  assert.deepEqual(await tabTitles(), ["泵站", "阀门"]);
  await page((p) => {
    __kolve.dialog.open = async () => p;
    return true;
  }, pump);
  await chooseMenu("文件", "打开…");
  await waitFor(async () => (await docState()).filePath === pump, { what: "the 泵站 tab to be active" });
  assert.equal((await tabTitles()).length, 2);
  await page(() => {
    [...document.querySelectorAll("button")].find((b) => b.textContent === "帮助").click();
    return true;
  });
  await waitFor(() => page(() => !!document.querySelector('[role="menu"]')), { what: "the 帮助 menu" });
  await screenshot("01b-help-menu");
  await page(() => {
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    return true;
  });
});

test("edits undo and redo; the tab shows unsaved changes", async () => {
  await page(() => {
    __kolveStores.useDocumentStore.getState().rename("X1", "主泵电机故障");
    return true;
  });
  let s = await docState();
  assert.deepEqual([s.x1, s.dirty, s.past], ["主泵电机故障", true, 1]);
  assert.ok(await page(() => !!document.querySelector('[aria-label="未保存"]')));
  await page(() => {
    document.querySelector('[role="toolbar"] button[aria-label="撤销（Ctrl+Z）"]').click();
    return true;
  });
  s = await docState();
  assert.deepEqual([s.x1, s.future], ["主泵故障", 1]);
  await page(() => {
    document.querySelector('[role="toolbar"] button[aria-label="重做（Ctrl+Shift+Z）"]').click();
    return true;
  });
  assert.equal((await docState()).x1, "主泵电机故障");
  await screenshot("02-dirty-tab");
});

test("Ctrl+S on a new project saves through the dialog and write_file", async () => {
  await page((p) => {
    __kolve.dialog.save = async () => p;
    const s = __kolveStores.useDocumentStore.getState();
    s.newTab();
    __kolveStores.useDocumentStore.getState().rename("T", "新顶事件");
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "s", ctrlKey: true, bubbles: true, cancelable: true }));
    return true;
  }, saved);
  await waitFor(async () => (await docState()).dirty === false, { what: "the save" });
  const file = JSON.parse(fs.readFileSync(saved, "utf8"));
  assert.equal(file.meta.name, "新方案");
  assert.equal(file.tree.nodes.T.label, "新顶事件");
  assert.equal(typeof file.thumbnailSvg, "string");
  assert.equal(typeof file.thumbnail, "string", "the thumbnail's PNG");
  assert.deepEqual(await tabTitles(), ["泵站", "阀门", "新方案"]);
});

test("closing the window with a dirty document asks first; 取消 keeps the window", async () => {
  await page(() => {
    document.querySelector('[aria-label="关闭"]').click();
    return true;
  });
  await waitFor(() => page(() => !!document.querySelector('[role="dialog"]')), { what: "the dialog" });
  assert.equal(await page(() => document.querySelector('[role="dialog"]').getAttribute("aria-label")), "「泵站」尚未保存");
  await screenshot("03-close-asks");
  await page(() => {
    [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === "取消").click();
    return true;
  });
  assert.equal(await page(() => document.querySelector('[role="dialog"]')), null);
  assert.equal((await tabTitles()).length, 3);
});

test("不保存 closes the window; the next start restores the session", async () => {
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    s.switchTab(s.order[1]); // 阀门 active
    return true;
  });
  // the session is written shortly after the last change: wait until it names 阀门 as the active tab
  await waitFor(
    () =>
      page(() => {
        const record = JSON.parse(localStorage.getItem("kolve.session") ?? "null");
        return record !== null && record.paths.length === 3 && record.activeIndex === 1;
      }),
    { what: "the session written" },
  );
  await page(() => {
    document.querySelector('[aria-label="关闭"]').click();
    return true;
  });
  await waitFor(() => page(() => !!document.querySelector('[role="dialog"]')), { what: "the dialog" });
  // The page goes with the window, so the script's own answer may be lost.
  await session
    .execute(() => {
      [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === "不保存").click();
      return true;
    })
    .catch(() => {});
  assert.equal(await lastExitCode(), 0);
  await session.close();

  session = await openSession();
  await waitFor(async () => (await tabTitles()).length === 3, { what: "the restored tabs" });
  assert.deepEqual(await tabTitles(), ["泵站", "阀门", "新方案"]);
  const s = await docState();
  assert.deepEqual([s.filePath, s.dirty], [valve, false]);
  assert.equal(
    await page(() => __kolveStores.useDocumentStore.getState().docs[__kolveStores.useDocumentStore.getState().order[0]].project.tree.nodes.X1.label),
    "主泵故障",
    "unsaved changes are gone",
  );
  await screenshot("04-restored-session");
});

test("a damaged file from the command line shows the message and opens no tab", async () => {
  const bad = path.join(dir, "坏文件.kol");
  fs.writeFileSync(bad, "{ broken");
  await session.execute(() => __kolve.appWindow.close()).catch(() => {});
  await lastExitCode();
  await session.close();
  session = await openSession([bad]);
  await waitFor(() => page(() => document.body.innerText.includes("打不开「坏文件」：文件已损坏或不存在")), {
    what: "the message",
  });
  assert.ok(!(await tabTitles()).includes("坏文件"));
  await screenshot("05-damaged-file");
});
