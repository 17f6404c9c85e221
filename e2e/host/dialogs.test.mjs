// The native file and message dialogs of the real program, answered with real
// key presses and the window manager's close (xdotool and a small helper under
// Xvfb): a dialog cancelled in any way leaves every later dialog working.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { Driver, builtProgram, ready, sleep, waitFor } from "./webdriver.mjs";
import { loggedCriticals, scratch, wrapper, xdotoolMissing } from "./rig.mjs";

let driver;
let session;


before(async () => {
  driver = await Driver.start();
  session = await driver.session([], wrapper);
  await ready(session);
});

after(async () => {
  if (session) await session.close();
  if (driver) await driver.stop();
});

/** The visible X window with this title, focused; null while there is none. */
function focusedWindow(title) {
  try {
    const id = execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { stdio: "pipe" })
      .toString()
      .trim()
      .split("\n")
      .pop();
    execFileSync("xdotool", ["windowfocus", "--sync", id], { stdio: "pipe" });
    return id;
  } catch {
    return null;
  }
}

const windowGone = (title) => {
  try {
    execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { stdio: "pipe" });
    return false;
  } catch {
    return true;
  }
};

/** Starts `call` in the page and waits for its dialog titled `title` to show. */
async function showDialog(title, call, arg) {
  let answered = null;
  const pending = session.execute(call, arg);
  pending.then((r) => (answered = r));
  const id = await waitFor(
    () => {
      if (answered) throw new Error(`the dialog "${title}" answered ${JSON.stringify(answered)} without showing`);
      return focusedWindow(title);
    },
    { timeout: 30000, interval: 100, what: `the dialog "${title}" to show` },
  );
  return { id, pending, answeredYet: () => answered !== null };
}

/** Shows the dialog, answers it with `answer(windowId)` and returns what the call gave. */
async function answerDialog(title, call, arg, answer) {
  const { id, pending } = await showDialog(title, call, arg);
  await sleep(300);
  answer(id);
  const r = await pending;
  await waitFor(() => windowGone(title), { timeout: 10000, what: `the dialog "${title}" to go` });
  return r;
}

const xdo = (...args) => execFileSync("xdotool", args.map(String), { stdio: "pipe" });
const keys =
  (...names) =>
  () => {
    for (const k of names) xdo("key", k);
  };
const windowManagerClose = (id) => execFileSync(builtProgram("kolve-e2e-wm-close"), [id]);
// An Escape sent to the window (XSendEvent), as scripts and some tools send keys:
// the X server may keep the key down afterwards and repeat it.
const sentEscape = (id) => xdo("key", "--window", id, "Escape");

const save = (p) => __kolve.dialog.save({ title: "保存测试", defaultPath: p, filters: [{ name: "PNG 图", extensions: ["png"] }] });
const open = (d) => __kolve.dialog.open({ title: "打开测试", defaultPath: d, directory: false });
const message = (text) => __kolve.dialog.message(text, { title: "提示测试" });

describe("native dialogs cancelled in every way", { skip: xdotoolMissing }, () => {
  test("after a sent Escape, with the key left down and repeating, the next chooser still shows and waits", async () => {
    const target = path.join(fs.mkdtempSync(path.join(scratch, "dialogs-")), "图.png");
    assert.deepEqual(await answerDialog("保存测试", save, target, sentEscape), { ok: true, v: null });
    // The server leaves the key down after a sent Escape only at times: hold it for sure.
    xdo("keydown", "Escape");
    try {
      const next = await showDialog("保存测试", save, target);
      // Long enough for the held key to repeat many times (the X server's delay is 660 ms).
      await sleep(1500);
      assert.equal(next.answeredYet(), false, "the chooser answered by itself");
      windowManagerClose(next.id);
      assert.deepEqual(await next.pending, { ok: true, v: null });
    } finally {
      xdo("keyup", "Escape");
    }
  });

  test("a key held down when a chooser opens does not answer it: a held Return saves nothing", async () => {
    const target = path.join(fs.mkdtempSync(path.join(scratch, "dialogs-")), "图.png");
    xdo("keydown", "Return");
    try {
      const held = await showDialog("保存测试", save, target);
      await sleep(1500);
      assert.equal(held.answeredYet(), false, "the held Return answered the chooser");
      xdo("keyup", "Return");
      await sleep(200);
      xdo("key", "Escape");
      assert.deepEqual(await held.pending, { ok: true, v: null });
    } finally {
      xdo("keyup", "Return");
    }
    assert.equal(fs.existsSync(target), false);
  });

  test("a real Escape closes each chooser without a GTK critical", async () => {
    const dir = fs.mkdtempSync(path.join(scratch, "dialogs-"));
    for (const [title, call, arg] of [
      ["保存测试", save, path.join(dir, "图.png")],
      ["打开测试", open, dir],
    ]) {
      assert.deepEqual(await answerDialog(title, call, arg, keys("Escape")), { ok: true, v: null }, title);
      // The chooser is destroyed once the events queued beside its answer ran.
      await sleep(500);
      assert.deepEqual(loggedCriticals(), [], `after Escape on "${title}"`);
    }
  });

  test("save, open and message dialogs show again after each kind of cancel", async () => {
    const dir = fs.mkdtempSync(path.join(scratch, "dialogs-"));
    const target = path.join(dir, "图.png");
    const rounds = [
      ["保存测试", save, target, keys("Escape"), null],
      ["保存测试", save, target, windowManagerClose, null],
      ["打开测试", open, dir, keys("Escape"), null],
      ["打开测试", open, dir, windowManagerClose, null],
      ["提示测试", message, "第一条", keys("Escape"), false],
      ["提示测试", message, "第二条", windowManagerClose, false],
      ["保存测试", save, target, keys("Escape"), null],
      ["保存测试", save, target, keys("Return"), target],
    ];
    for (const [i, [title, call, arg, answer, expected]] of rounds.entries()) {
      assert.deepEqual(await answerDialog(title, call, arg, answer), { ok: true, v: expected }, `round ${i + 1}: ${title}`);
    }
  });
});
