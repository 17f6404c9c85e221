// End-to-end tests of the real program under Xvfb, driven by WebKitWebDriver.
// One file, since its suites share one running program and one WebDriver
// session (started once in the top-level before): a program per file would
// start it again for each of the bridge, channel, policy, content, window,
// dialog, lifecycle and command suites below.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { Driver, ready, repoRoot, sleep, waitFor } from "./webdriver.mjs";
import { lastExitCode, runProgram, scratch, wrapper, xdotoolMissing } from "./rig.mjs";

let driver;
let session;

async function openSession(args = []) {
  const s = await driver.session(args, wrapper);
  await ready(s);
  return s;
}

/** Runs `fn` in the page and returns its value; throws with the rejection. */
async function page(fn, ...args) {
  const r = await session.execute(fn, ...args);
  if (!r.ok) throw Object.assign(new Error(`page rejected: ${JSON.stringify(r.v)}`), { value: r.v });
  return r.v;
}

/** The rejection value of `fn` in the page (fails when it resolves). */
async function rejection(fn, ...args) {
  const r = await session.execute(fn, ...args);
  assert.equal(r.ok, false, `expected a rejection, got ${JSON.stringify(r.v)}`);
  return r.v;
}

/**
 * The paths handed to the page: what our own take returns, or, when the web
 * UI's own listener took them first, the names it shows (opened tabs or the
 * message that a file could not be read).
 */
async function expectHandedOver(paths) {
  const taken = await page(() => __kolve.invoke("take_pending_open_files"));
  if (taken.length > 0) {
    assert.deepEqual(taken, paths);
  } else {
    // The page names a file without its .kol or .kolve extension.
    const names = paths.map((p) => path.basename(p).replace(/\.(kol|kolve)$/i, ""));
    await waitFor(() => page((n) => n.every((name) => document.body.innerText.includes(name)), names), {
      what: `the page to show ${names.join(", ")}`,
    });
  }
  assert.deepEqual(await page(() => __kolve.invoke("take_pending_open_files")), []);
}

async function closeWindowAndWait() {
  // The page goes with the window, so the script's own answer may be lost.
  await session.execute(() => __kolve.appWindow.close()).catch(() => {});
  const code = await lastExitCode();
  await session.close();
  return code;
}

before(async () => {
  driver = await Driver.start();
  session = await openSession();
});

after(async () => {
  if (session) await session.close();
  if (driver) await driver.stop();
});

describe("command bridge", () => {
  test("synchronous and asynchronous commands answer through the bridge", async () => {
    assert.ok(Array.isArray(await page(() => __kolve.invoke("take_pending_open_files"))));
    const echoed = { path: "事故树.kol", n: 3, nested: { list: [1, null, true] } };
    assert.deepEqual(await page((a) => __kolve.invoke("automation_echo", a), echoed), echoed);
    assert.equal(await page(() => __kolve.invoke("automation_sleep", { ms: 5 })), null);
    assert.equal(
      await rejection(() => __kolve.invoke("download_update", { url: "http://example.com/setup.exe" })),
      "不支持的下载链接",
    );
    assert.equal(await rejection(() => __kolve.invoke("open_installer", { path: "/tmp/setup.exe" })), "安装包不存在");
  });

  test("argument errors name the key and the command, sync and async", async () => {
    assert.deepEqual(await rejection(() => __kolve.invoke("write_file", { path: "/tmp/x.kol" })), {
      code: "invalid_arguments",
      message: "invalid args `contents` for command `write_file`: command write_file missing required key contents",
    });
    assert.deepEqual(await rejection(() => __kolve.invoke("analyze_curve", { tree: {}, numPoints: 2.5 })), {
      code: "invalid_arguments",
      message: "invalid args `numPoints` for command `analyze_curve`: invalid type: floating point `2.5`, expected u64",
    });
    const negative = await rejection(() => __kolve.invoke("analyze_curve", { tree: {}, numPoints: -1 }));
    assert.equal(negative.code, "invalid_arguments");
    assert.match(negative.message, /^invalid args `numPoints` for command `analyze_curve`/);
    const chat = await rejection(() => __kolve.invoke("ai_chat", { docId: "d" }));
    assert.equal(chat.code, "invalid_arguments");
    assert.match(chat.message, /^invalid args `provider` for command `ai_chat`/);
  });

  test("unknown names are rejected as not found, with the code the page decides on", async () => {
    for (const name of ["Read_file", "read_file ", "nope", ""]) {
      assert.deepEqual(await rejection((n) => __kolve.invoke(n), name), {
        code: "unknown_command",
        message: `command ${name} not found`,
      });
    }
  });

  test("arguments nested absurdly deep are refused, and the program goes on", async () => {
    const text = await rejection(() => {
      let deep = 0;
      for (let i = 0; i < 2000; i++) deep = [deep];
      return __kolve.invoke("read_file", { path: deep });
    });
    assert.deepEqual(text, { code: "invalid_arguments", message: "invalid args for command `read_file`: nested more than 512 levels deep" });
    assert.equal(await page(() => __kolve.app.getVersion()), "1.9.0");
  });

  test("a failing body still answers its call, as the program's own fault", async () => {
    assert.deepEqual(await rejection(() => __kolve.invoke("automation_throw")), {
      code: "internal",
      message: "command automation_throw failed: deliberate failure",
    });
  });

  test("built-in commands follow the capability", async () => {
    assert.equal(await page(() => __kolve.app.getVersion()), "1.9.0");
    assert.equal(await page(() => __kolve.app.getName()), "Kolve");
    assert.equal(await page(() => __kolve.appWindow.isMaximized()), false);
    // The setup hook switched the native frame off.
    assert.equal(await page(() => __kolve.invoke("plugin:window|is_decorated", { label: "main" })), false);
    assert.equal(await page(() => __kolve.invoke("plugin:window|minimize", { label: "main" })), null);
    for (const name of ["plugin:window|set_title", "plugin:window|set_size", "plugin:fs|read_file"]) {
      assert.deepEqual(await rejection((n) => __kolve.invoke(n, { label: "main", value: "x" }), name), {
        code: "not_allowed",
        message: `${name} not allowed: the command is not granted to this window`,
      });
    }
    assert.deepEqual(await rejection(() => __kolve.invoke("plugin:tray|new")), {
      code: "unknown_command",
      message: "plugin:tray|new is allowed but not provided by this host",
    });
  });

  test("events emitted from the page reach its listeners", async () => {
    const got = await page(async () => {
      const seen = [];
      const un = await __kolve.listen("menu-action", (e) => seen.push(e.payload));
      await __kolve.invoke("plugin:event|emit", { event: "menu-action", payload: "help:usage" });
      await __kolve.invoke("automation_echo");
      un();
      await __kolve.invoke("plugin:event|emit", { event: "menu-action", payload: "new" });
      await __kolve.invoke("automation_echo");
      return seen;
    });
    assert.deepEqual(got, ["help:usage"]);
  });
});

describe("channels", () => {
  test("every channel message arrives in order before its call resolves", async () => {
    const r = await page(async () => {
      const runs = [];
      for (const count of [1, 500, 3]) {
        const log = [];
        const on = new __kolve.Channel((m) => log.push(m));
        runs.push(__kolve.invoke("automation_channel_burst", { count, on }).then((v) => ({ v, log: [...log] })));
      }
      return Promise.all(runs);
    });
    for (const [i, count] of [1, 500, 3].entries()) {
      assert.equal(r[i].v, count);
      assert.deepEqual(r[i].log, Array.from({ length: count }, (_, k) => k));
    }
  });

  test("a message too large for a script is read once under its token, in its place among the others", async () => {
    const r = await page(async () => {
      const tokens = [];
      const receive = window.__kolveReceiveParked;
      window.__kolveReceiveParked = (token) => {
        tokens.push(token);
        receive(token);
      };
      try {
        const order = [];
        const runs = [];
        // bursts of channel messages go in scripts of their own size; an answer of 300 kB among
        // them is parked, and what was sent before and after it still arrives in its order
        const big = "字".repeat(100000);
        const bigEchoes = [];
        for (const count of [40000, 2, 40000]) {
          const log = [];
          const on = new __kolve.Channel((m) => log.push(m));
          runs.push(
            __kolve.invoke("automation_channel_burst", { count, on }).then((v) => {
              order.push(count);
              return { v, log: log.length, inOrder: log.every((m, k) => m === k) };
            }),
          );
          bigEchoes.push(__kolve.invoke("automation_echo_async", { big }).then((v) => v.big === big));
        }
        const echoed = __kolve.invoke("automation_echo", { after: "the bursts" });
        const results = await Promise.all(runs);
        const bigIntact = await Promise.all(bigEchoes);
        const handler = window.webkit.messageHandlers.kolveParked;
        const again = await handler.postMessage(tokens[0]).then(() => "served again", (e) => String(e));
        const unknown = await handler.postMessage("0".repeat(32)).then(() => "served", (e) => String(e));
        return { results, bigIntact, echoed: await echoed, parked: tokens.length, tokenLength: tokens[0]?.length, again, unknown };
      } finally {
        window.__kolveReceiveParked = receive;
      }
    });
    assert.ok(r.parked >= 1, "no batch was parked");
    assert.equal(r.tokenLength, 32);
    assert.deepEqual(r.results, [40000, 2, 40000].map((n) => ({ v: n, log: n, inOrder: true })));
    assert.deepEqual(r.bigIntact, [true, true, true]);
    assert.deepEqual(r.echoed, { after: "the bursts" });
    assert.match(r.again, /no batch is parked under this token/);
    assert.match(r.unknown, /no batch is parked under this token/);
  });
});

describe("content security policy", () => {
  let server;
  let hits = 0;
  before(async () => {
    server = http.createServer((req, res) => {
      hits++;
      res.setHeader("access-control-allow-origin", "*");
      res.end("reachable");
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
  });
  after(() => server.close());

  test("a fetch to an outside address is blocked", async () => {
    const url = `http://127.0.0.1:${server.address().port}/`;
    const r = await session.execute((u) => fetch(u).then((x) => x.text()), url);
    assert.equal(r.ok, false);
    assert.equal(hits, 0);
  });

  test("inline scripts and eval do not run; data: and blob: images load", async () => {
    const r = await page(async () => {
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true;";
      document.body.appendChild(s);
      await new Promise((ok) => setTimeout(ok, 100));
      let evalRan = false;
      try {
        evalRan = eval("true");
      } catch {}
      const png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";
      const load = (src) =>
        new Promise((ok) => {
          const img = new Image();
          img.onload = () => ok(true);
          img.onerror = () => ok(false);
          img.src = src;
        });
      const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
      const blobUrl = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
      return {
        inline: window.__inlineRan === true,
        evalRan,
        dataImage: await load(`data:image/png;base64,${png}`),
        blobImage: await load(blobUrl),
      };
    });
    assert.deepEqual(r, { inline: false, evalRan: false, dataImage: true, blobImage: true });
  });

  test("no frame loads, not even one of our own content", async () => {
    const loaded = await page(async () => {
      const frame = document.createElement("iframe");
      frame.src = "/index.html";
      const outcome = new Promise((ok) => {
        frame.onload = () => {
          let reachable = false;
          try {
            reachable = !!frame.contentWindow.document.querySelector("script");
          } catch {}
          ok(reachable);
        };
        setTimeout(() => ok(false), 2000);
      });
      document.body.appendChild(frame);
      const r = await outcome;
      frame.remove();
      return r;
    });
    assert.equal(loaded, false);
  });

  test("navigation to other origins and new windows are refused", async () => {
    const url = `http://127.0.0.1:${server.address().port}/page`;
    const opened = await page((u) => window.open(u) === null, url);
    assert.equal(opened, true);
    await session.execute((u) => {
      setTimeout(() => (location.href = u), 0);
      return true;
    }, url);
    await sleep(500);
    assert.match(await session.url(), /^kolve:\/\/localhost\//);
    assert.equal(hits, 0);
    await ready(session);
  });
});

describe("embedded content", () => {
  test("edge paths resolve as the host's table says", async () => {
    const r = await page(async () => {
      const get = async (p) => {
        const res = await fetch(p);
        return { status: res.status, type: res.headers.get("content-type"), csp: res.headers.get("content-security-policy"), text: await res.text() };
      };
      const bundle = document.querySelector("script[type=module]")?.getAttribute("src") ?? null;
      const abs = bundle ? new URL(bundle, location.href).pathname : null;
      return {
        root: await get("/"),
        index: await get("/index.html"),
        escaped: await get("/index%2Ehtml"),
        route: await get("/editor/some/route"),
        missingAsset: await get("/assets/missing-12345678.js"),
        dotdot: await get("/assets/../index.html"),
        bundlePath: abs,
        bundle: abs ? await get(abs) : null,
        bundleSlash: abs ? await get(abs + "/") : null,
      };
    });
    assert.equal(r.root.status, 200);
    assert.equal(r.root.type, "text/html");
    for (const other of [r.index, r.escaped, r.route, r.missingAsset]) {
      assert.equal(other.status, 200);
      assert.equal(other.text, r.root.text);
    }
    assert.equal(r.dotdot.text, r.root.text);
    assert.match(r.root.csp, /^default-src 'self'; script-src 'self'/);
    const dist = path.join(repoRoot, "ui/dist");
    if (r.bundlePath && fs.existsSync(path.join(dist, r.bundlePath))) {
      const bytes = fs.readFileSync(path.join(dist, r.bundlePath));
      assert.equal(r.bundle.text, bytes.toString("utf8"));
      assert.equal(r.bundle.type, "text/javascript");
      assert.equal(r.bundle.csp, null);
      assert.equal(r.bundleSlash.text, r.bundle.text);
      const hash = `'sha256-${crypto.createHash("sha256").update(bytes).digest("base64")}'`;
      assert.ok(r.root.csp.includes(`script-src 'self' ${hash}`), r.root.csp);
    }
  });

  test("the page is a secure context", async () => {
    const r = await page(() => ({ secure: window.isSecureContext, uuid: crypto.randomUUID() }));
    assert.equal(r.secure, true);
    assert.match(r.uuid, /^[0-9a-f-]{36}$/);
  });
});

describe("frameless window", () => {
  // Real pointer input through the X server (xdotool), since the window
  // moves and resizes outside the page.
  const xdo = (...args) => execFileSync("xdotool", args.map(String), { stdio: "pipe" });
  async function pointerDrag(fromX, fromY, dx, dy) {
    xdo("mousemove", fromX, fromY);
    await sleep(200);
    xdo("mousedown", 1);
    await sleep(200);
    for (let i = 1; i <= 10; i++) {
      xdo("mousemove", fromX + (dx * i) / 10, fromY + (dy * i) / 10);
      await sleep(30);
    }
    xdo("mouseup", 1);
    await sleep(400);
  }
  const rect = () => session.request("GET", "/window/rect");

  test("a press in the drag region moves the window; one on a button does not", { skip: xdotoolMissing }, async () => {
    await page(() => {
      const bar = document.createElement("div");
      bar.id = "e2e-title-bar";
      bar.setAttribute("data-kolve-drag-region", "");
      bar.style.cssText = "position:fixed;left:0;top:0;width:100%;height:40px;z-index:9999;background:#ddd";
      const button = document.createElement("button");
      button.textContent = "x";
      button.style.cssText = "position:absolute;left:600px;top:5px;width:60px;height:30px";
      bar.appendChild(button);
      document.body.appendChild(bar);
    });
    const before = await rect();
    await pointerDrag(before.x + 300, before.y + 20, 100, 50);
    const moved = await rect();
    assert.deepEqual([moved.x - before.x, moved.y - before.y], [100, 50]);
    await pointerDrag(moved.x + 630, moved.y + 20, 80, 40);
    assert.deepEqual(await rect(), moved);
    await page(() => document.getElementById("e2e-title-bar").remove());
  });

  test("the edges stay resizable without the native frame", { skip: xdotoolMissing }, async () => {
    const before = await rect();
    await pointerDrag(before.x + before.width - 2, before.y + 300, -150, 0);
    const after = await rect();
    assert.equal(after.width, before.width - 150);
    assert.equal(after.x, before.x);
    await pointerDrag(after.x + after.width - 2, after.y + after.height - 2, 150, 0);
    assert.equal((await rect()).width, before.width);
  });
});

describe("native dialogs", () => {
  // The dialogs are GTK windows of their own; xdotool presses their keys.

  async function answerDialog(title, call, arg, keys) {
    const pending = session.execute(call, arg);
    // Found once it is mapped and takes the keyboard focus.
    await waitFor(
      () => {
        try {
          const id = execFileSync("xdotool", ["search", "--onlyvisible", "--name", title], { stdio: "pipe" })
            .toString()
            .trim()
            .split("\n")
            .pop();
          execFileSync("xdotool", ["windowfocus", "--sync", id], { stdio: "pipe" });
          return true;
        } catch {
          return false;
        }
      },
      { what: `the dialog "${title}"`, interval: 100 },
    );
    await sleep(300);
    for (const key of keys) {
      execFileSync("xdotool", ["key", key]);
      await sleep(200);
    }
    const r = await pending;
    assert.equal(r.ok, true, JSON.stringify(r.v));
    return r.v;
  }

  test("open lists files by the UI's filters in any letter case; cancel gives null", { skip: xdotoolMissing }, async () => {
    const dir = fs.mkdtempSync(path.join(scratch, "dialog-"));
    // Sorted by name a.txt comes first; the filter hides it and shows B.KOL.
    fs.writeFileSync(path.join(dir, "a.txt"), "x");
    fs.writeFileSync(path.join(dir, "B.KOL"), "{}");
    const open = (d) =>
      __kolve.dialog.open({ title: "打开项目", defaultPath: d, filters: [{ name: "Kolve", extensions: ["kol", "kolve"] }] });
    assert.equal(await answerDialog("打开项目", open, dir, ["Down", "Return"]), path.join(dir, "B.KOL"));
    assert.equal(await answerDialog("打开项目", open, dir, ["Escape"]), null);
  });

  test("save starts in the default path's folder with its name", { skip: xdotoolMissing }, async () => {
    const dir = fs.mkdtempSync(path.join(scratch, "dialog-"));
    const target = path.join(dir, "新项目.kol");
    const save = (p) => __kolve.dialog.save({ title: "另存为", defaultPath: p, filters: [{ name: "Kolve", extensions: ["kol"] }] });
    assert.equal(await answerDialog("另存为", save, target, ["Return"]), target);
  });
});

describe("lifecycle", () => {
  test("local storage survives a restart; closing the window exits with 0 while work still runs", async () => {
    const value = crypto.randomUUID();
    await page((v) => localStorage.setItem("kolve.e2e", v), value);
    // An asynchronous call that is still running when the window closes.
    await session.execute(() => {
      __kolve.invoke("automation_sleep", { ms: 60000 });
      return true;
    });
    await sleep(300);
    assert.equal(await closeWindowAndWait(), 0);
    session = await openSession();
    assert.equal(await page(() => localStorage.getItem("kolve.e2e")), value);
  });

  test("a second launch hands its project files over and exits with 0", async () => {
    const dir = fs.mkdtempSync(path.join(scratch, "second-"));
    const file = path.join(dir, "tree.kol");
    fs.writeFileSync(file, "{}");
    fs.writeFileSync(path.join(dir, "notes.txt"), "x");
    await page(async () => {
      window.__opens = 0;
      await __kolve.listen("kolve://open-files", () => window.__opens++);
    });

    // A relative path is taken against the second process's folder.
    const second = await runProgram(["tree.kol", "notes.txt", "missing.kol"], { cwd: dir });
    assert.equal(second.code, 0, second.stderr);
    await waitFor(() => page(() => window.__opens === 1), { what: "kolve://open-files" });
    await expectHandedOver([file]);

    // Nothing to open: exit 0, no event.
    const nothing = await runProgram(["notes.txt"], { cwd: dir });
    assert.equal(nothing.code, 0, nothing.stderr);
    await sleep(300);
    assert.equal(await page(() => window.__opens), 1);
  });

  test("files on the first launch's command line wait for the page", async () => {
    const dir = fs.mkdtempSync(path.join(scratch, "first-"));
    const a = path.join(dir, "a.kol");
    const b = path.join(dir, "b.KOLVE");
    // Readable projects: when the web UI takes them first, it shows each as a
    // tab of its own (a file it cannot read would only flash a toast that the
    // next file's toast replaces).
    const empty = JSON.stringify({ schemaVersion: 1, tree: { topEventId: "", nodes: {} } });
    for (const f of [a, b, path.join(dir, "c.txt")]) fs.writeFileSync(f, empty);
    fs.mkdirSync(path.join(dir, "dir.kol"));
    // A FIFO named like a project is no file to open: left out, and read_file
    // refuses it at once instead of waiting for a writer.
    const fifo = path.join(dir, "pipe.kol");
    execFileSync("mkfifo", [fifo]);
    assert.equal(await closeWindowAndWait(), 0);
    session = await openSession([a, b, path.join(dir, "c.txt"), path.join(dir, "dir.kol"), fifo]);
    await expectHandedOver([a, b]);
    assert.deepEqual(await rejection((p) => __kolve.invoke("read_file", { path: p }), fifo), {
      code: "not_regular_file",
      message: `不是普通文件，未能读取 ${fifo}`,
      details: { cause: "不是普通文件" },
    });
  });

  test("the program users run has no automation switch and no test commands", () => {
    const plain = fs.readFileSync(path.join(repoRoot, "build/app/app"));
    for (const name of ["automation_echo", "automation_sleep", "automation_channel_burst", "automation_throw"])
      assert.equal(plain.includes(name), false, name);
    const e2e = fs.readFileSync(path.join(repoRoot, "build/app/kolve-e2e"));
    assert.equal(e2e.includes("automation_echo"), true);
  });

  test("without a display the program exits with 101 and says why", async () => {
    const env = { ...process.env, XDG_RUNTIME_DIR: fs.mkdtempSync(path.join(scratch, "run-")) };
    fs.chmodSync(env.XDG_RUNTIME_DIR, 0o700);
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const r = await runProgram([], { env });
    assert.equal(r.code, 101);
    assert.match(r.stderr, /display/);
  });
});

describe("file, analysis, update and key commands", () => {
  const buildDir = path.join(repoRoot, "build");
  const fixtures = process.env.KOLVE_FIXTURES_DIR || path.join(repoRoot, "../shared/fixtures");
  const fixture = (name) => path.join(fixtures, "aralia", `${name}.xml`);
  /** The reference tree as the engine's Tree JSON (text), and the engine driver's answer for it. */
  function engineReference(name) {
    const treeText = execFileSync(path.join(buildDir, "app/commands/kolve_fixture_tree"), [fixture(name)], {
      encoding: "utf8",
    });
    const treeFile = path.join(scratch, `${name}.tree.json`);
    fs.writeFileSync(treeFile, treeText);
    const answer = execFileSync(path.join(buildDir, "kolve-engine/kolve_engine_cli"), [treeFile], {
      encoding: "utf8",
      maxBuffer: 64 << 20,
    });
    return { tree: JSON.parse(treeText), answer: JSON.parse(answer) };
  }

  test("analyze_tree answers with the engine's JSON, keys in the engine's order", async () => {
    const { tree, answer } = engineReference("chinese");
    const got = await page((t) => __kolve.invoke("analyze_tree", { tree: t }).then((r) => JSON.stringify(r)), tree);
    assert.equal(got, JSON.stringify(answer));
    const asArray = [tree.top, tree.gates, tree.events, tree.houses, tree.task_time, tree.mc_trials, tree.solve_method];
    const fromArray = await page((t) => __kolve.invoke("analyze_tree", { tree: t }).then((r) => JSON.stringify(r)), asArray);
    assert.equal(fromArray, got);
  });

  test("a large answer (das9201, 14,217 cut sets) arrives whole, plain and packed", async () => {
    const { tree, answer } = engineReference("das9201");
    const r = await page(async (t) => {
      let parked = 0;
      const receive = window.__kolveReceiveParked;
      window.__kolveReceiveParked = (token) => {
        parked++;
        receive(token);
      };
      try {
        const [plain, packed] = await Promise.all([
          __kolve.invoke("analyze_tree", { tree: t }),
          __kolve.invoke("analyze_tree", { tree: t, packedSets: true }),
        ]);
        return { plain: JSON.stringify(plain), packedCount: packed.min_cut_sets.count, parked };
      } finally {
        window.__kolveReceiveParked = receive;
      }
    }, tree);
    assert.equal(r.plain, JSON.stringify(answer));
    assert.equal(r.packedCount, answer.min_cut_sets.length);
    assert.ok(r.parked >= 1, "the answer was not parked");
  });

  test("a tree with validation errors rejects with the array of errors", async () => {
    const { tree } = engineReference("chinese");
    tree.gates[0].inputs.push("nowhere");
    tree.events[0].prob = 1.5;
    for (const command of ["analyze_tree", "analyze_curve"]) {
      const errors = await rejection((c, t) => __kolve.invoke(c, { tree: t, numPoints: 60 }), command, tree);
      assert.deepEqual(errors, [
        { kind: "unknown_ref", from: tree.gates[0].id, to: "nowhere" },
        { kind: "prob_out_of_range", id: tree.events[0].id },
      ]);
    }
  });

  test("analyze_curve gives numPoints + 1 points; overlapping analyses all answer", async () => {
    const { tree } = engineReference("chinese");
    for (const e of tree.events) Object.assign(e, { prob: null, rate: 0.001 });
    tree.task_time = 100;
    const r = await page(
      (t) =>
        Promise.all([
          __kolve.invoke("analyze_curve", { tree: t, numPoints: 0 }),
          __kolve.invoke("analyze_curve", { tree: t, numPoints: 60 }),
          __kolve.invoke("analyze_tree", { tree: t }),
        ]).then(([zero, sixty, full]) => ({
          zero,
          zeroKeys: Object.keys(zero[0]), // read in the page: WebDriver's own transfer sorts keys
          sixty: sixty.length,
          cuts: full.min_cut_sets.length,
        })),
      tree,
    );
    assert.equal(r.zero.length, 2);
    assert.deepEqual(r.zeroKeys, ["t", "unreliability", "density"]);
    assert.equal(r.zero[1].t, 100);
    assert.equal(r.sixty, 61);
    assert.equal(r.cuts, 392);
  });

  test("cancel_analysis stops a running analysis of its document; a later call of it answers", async () => {
    // An and of random three-event clauses: its diagram explodes, so the call
    // would run for the whole work budget.
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
    const events = Array.from({ length: 60 }, (_, i) => ({ id: `e${i}`, prob: 0.05 }));
    const clauses = Array.from({ length: 258 }, (_, c) => {
      const inputs = new Set();
      while (inputs.size < 3) inputs.add(`e${Math.floor((next() / 2147483648) * 60)}`);
      return { id: `c${c}`, gate: { type: "or" }, inputs: [...inputs] };
    });
    const explosive = {
      top: "T",
      gates: [{ id: "T", gate: { type: "and" }, inputs: clauses.map((g) => g.id) }, ...clauses],
      events,
      houses: [],
    };
    const { tree: small } = engineReference("chinese");
    const r = await page(
      async (big, t) => {
        const settle = (p) => p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e }));
        let done = false;
        const running = settle(__kolve.invoke("analyze_tree", { tree: big, docId: "e2e-analysis-tab" })).then((x) => {
          done = true;
          return x;
        });
        // The call is registered once its worker picks it up: cancel until it ends.
        const cancels = [];
        while (!done) {
          cancels.push(await __kolve.invoke("cancel_analysis", { docId: "e2e-analysis-tab" }));
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        const later = await settle(__kolve.invoke("analyze_tree", { tree: t, docId: "e2e-analysis-tab" }));
        const unknown = await __kolve.invoke("cancel_analysis", { docId: "e2e-never-computed" });
        return {
          running: await running,
          cancels: cancels.every((c) => c === null),
          later: later.ok && later.v.min_cut_sets.length,
          unknown,
        };
      },
      explosive,
      small,
    );
    assert.deepEqual(r.running, { ok: false, e: { code: "cancelled", message: "计算已取消" } });
    assert.equal(r.cancels, true);
    assert.equal(r.later, 392);
    assert.equal(r.unknown, null);
  });

  test("files: text with BOM, base64 bytes, the path test, and a write without contents", async () => {
    const dir = fs.mkdtempSync(path.join(scratch, "files-"));
    const file = path.join(dir, "事故树.kol");
    const text = "\uFEFF{\"a\":1}\r\n中文";
    assert.equal(await page((p, c) => __kolve.invoke("write_file", { path: p, contents: c }), file, text), null);
    assert.equal(fs.readFileSync(file, "utf8"), text);
    assert.equal(await page((p) => __kolve.invoke("read_file", { path: p }), file), text);

    assert.deepEqual(await rejection((p) => __kolve.invoke("write_file", { path: p }), file), {
      code: "invalid_arguments",
      message: "invalid args `contents` for command `write_file`: command write_file missing required key contents",
    });
    assert.equal(fs.readFileSync(file, "utf8"), text);

    const png = path.join(dir, "image.png");
    assert.equal(await page((p) => __kolve.invoke("write_file_base64", { path: p, b64: "AP8A" }), png), null);
    assert.deepEqual([...fs.readFileSync(png)], [0, 255, 0]);
    assert.deepEqual(await rejection((p) => __kolve.invoke("write_file_base64", { path: p, b64: "QQ" }), png), { code: "invalid_arguments", message: "Invalid padding" });
    assert.deepEqual([...fs.readFileSync(png)], [0, 255, 0]);

    assert.equal(await rejection((p) => __kolve.invoke("read_file", { path: p }), `${dir}/x/../事故树.kol`), "非法路径（含 ..）");
    assert.deepEqual(await rejection((p) => __kolve.invoke("read_file", { path: p }), path.join(dir, "missing.kol")), {
      code: "file_missing",
      message: `文件不存在，未能读取 ${path.join(dir, "missing.kol")}`,
      details: { cause: "文件不存在" },
    });
    assert.equal(await rejection((p) => __kolve.invoke("write_file", { path: p, contents: "" }), path.join(dir, "no/x.kol")), `所在文件夹不存在，未能写入 ${path.join(dir, "no/x.kol")}`);
    assert.equal(fs.existsSync(path.join(dir, "no")), false);
    for (const url of ["ftp://x", "Https://x", "javascript:alert(1)", ""]) {
      assert.equal(await rejection((u) => __kolve.invoke("open_url", { url: u }), url), "不支持的链接类型");
    }
  });

  test("files: a binary file in parts replaces the old one only when finished, and an abort leaves it", async () => {
    const dir = fs.mkdtempSync(path.join(scratch, "parts-"));
    const file = path.join(dir, "数据表.xlsx");
    fs.writeFileSync(file, "old");
    // Two parts of 1 MiB each of base64 (3 MiB of bytes 0..255 over and over, split on whole quads).
    const r = await page(async (p) => {
      const bytes = new Uint8Array(3 * 1024 * 1024).map((_, i) => i % 256);
      let binary = "";
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      const b64 = btoa(binary);
      const half = Math.floor(b64.length / 8) * 4;
      const id = await __kolve.invoke("write_file_begin", { path: p });
      await __kolve.invoke("write_file_part", { id, b64: b64.slice(0, half) });
      await __kolve.invoke("write_file_part", { id, b64: b64.slice(half) });
      const dropped = await __kolve.invoke("write_file_begin", { path: p });
      await __kolve.invoke("write_file_part", { id: dropped, b64: "QUJD" });
      await __kolve.invoke("write_file_abort", { id: dropped });
      const before = await __kolve.invoke("read_file", { path: p });
      await __kolve.invoke("write_file_finish", { id });
      return { before, again: await __kolve.invoke("write_file_finish", { id }).then(() => "finished twice", (e) => e) };
    }, file);
    assert.equal(r.before, "old");
    assert.match(r.again, /^没有进行中的分段写入/);
    const written = fs.readFileSync(file);
    assert.equal(written.length, 3 * 1024 * 1024);
    assert.ok(written.every((b, i) => b === i % 256));
    assert.deepEqual(fs.readdirSync(dir), ["数据表.xlsx"]);
  });

  test("the skipped version is kept in update.json under the configuration folder", async () => {
    const file = path.join(process.env.XDG_CONFIG_HOME, "Kolve", "update.json");
    fs.rmSync(file, { force: true });
    assert.equal(await page(() => __kolve.invoke("update_get_skipped")), null);
    assert.equal(await page(() => __kolve.invoke("update_set_skipped", { version: "2.0.0" })), null);
    assert.equal(fs.readFileSync(file, "utf8"), '{\n  "skipped": "2.0.0"\n}');
    assert.equal(await page(() => __kolve.invoke("update_get_skipped")), "2.0.0");
    fs.writeFileSync(file, '{"skipped":"1","skipped":"2"}');
    assert.equal(await page(() => __kolve.invoke("update_get_skipped")), null);
  });

  test("API keys that could not be stored safely are refused before the store is reached", async () => {
    // Only refusals: a real Secret Service of the machine running the suite is never written.
    assert.match(await rejection(() => __kolve.invoke("ai_set_key", { provider: "deepseek", key: "sk-1\r\nX: y" })), /控制字符/);
    assert.equal(
      await rejection(() => __kolve.invoke("ai_set_key", { provider: "deepseek", key: "k".repeat(1281) })),
      "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars",
    );
    assert.deepEqual(await rejection(() => __kolve.invoke("ai_key_status", { provider: 7 })), {
      code: "invalid_arguments",
      message: "invalid args `provider` for command `ai_key_status`: invalid type: integer `7`, expected a string",
    });
  });
});
