// End-to-end tests of updates, the home page, About and the help viewer in
// the real program (the end-to-end build, pointed at a loopback HTTPS update
// server with a test CA): the silent check at start shows the banner, the
// dialog downloads with progress and reaches "打开安装包"; a manual check
// without an update shows the toast; the home page opens a template and a
// recent file; a term card of the results panel opens the manual at its
// heading. Screenshots go to $KOLVE_E2E_SHOTS (default: the scratch folder).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { Driver, ready, repoRoot, waitFor } from "../host/webdriver.mjs";
import { scratch, wrapper } from "../host/rig.mjs";
import { sessionHelpers } from "./page-rig.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });
const dir = fs.mkdtempSync(path.join(scratch, "updates-"));

let driver;
let session;
let server;
let ports;

const { page, screenshot } = sessionHelpers(() => session, shots);
const INSTALLER = Buffer.alloc(3 * 1024 * 1024, "kolve installer bytes ");

/** Starts the update tests' loopback servers; resolves with their ports and the test CA. */
function startUpdateServer() {
  const child = spawn(
    "python3",
    [path.join(repoRoot, "app/update/tests/update_server.py"), "--dir", dir, "--servers", path.join(repoRoot, "app/tests/servers")],
    { stdio: ["pipe", "pipe", "inherit"] },
  );
  return new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (d) => {
      text += d;
      const end = text.indexOf("\n");
      if (end >= 0) resolve({ child, ports: JSON.parse(text.slice(0, end)) });
    });
    child.on("exit", (code) => reject(new Error(`the update server ended (${code})`)));
  });
}

async function serve(routes) {
  const r = await fetch(`http://127.0.0.1:${ports.http}/__reset`, { method: "POST", body: "{}" });
  assert.equal(r.status, 200);
  const s = await fetch(`http://127.0.0.1:${ports.http}/__routes`, { method: "POST", body: JSON.stringify({ routes }) });
  assert.equal(s.status, 200);
}

function manifest(version) {
  const base = `https://127.0.0.1:${ports.https}`;
  return {
    "/binary/latest.json": {
      body: JSON.stringify({
        version,
        notes: "修复若干问题\n<b>不是 HTML</b>",
        platforms: {
          linux: {
            version,
            url: `${base}/kolve_${version}_amd64.deb`,
            sha256: crypto.createHash("sha256").update(INSTALLER).digest("hex"),
          },
        },
      }),
    },
    [`/kolve_${version}_amd64.deb`]: { b64: INSTALLER.toString("base64"), write: 65536, write_delay: 0.02 },
  };
}

const updateState = () =>
  page(() => {
    const s = __kolveStores.useUpdateStore.getState();
    return { info: s.info, checking: s.checking, banner: s.bannerVisible(), dialog: s.dialogOpen, toast: s.toast, status: s.downloadStatus, pct: s.downloadPct, path: s.downloadedPath, error: s.downloadError };
  });
const text = (selector) => page((s) => document.querySelector(s)?.textContent ?? null, selector);
const clickText = (selector, label) =>
  waitFor(
    () =>
      page(
        (s, t) => {
          const el = [...document.querySelectorAll(s)].find((e) => e.textContent.trim() === t);
          if (!el) return false;
          el.click();
          return true;
        },
        selector,
        label,
      ),
    { what: `${selector} "${label}"` },
  );

before(async () => {
  ({ child: server, ports } = await startUpdateServer());
  await serve(manifest("2.0.0"));
  // The program takes its update server from these (end-to-end build only)
  // and downloads into this home's Downloads folder.
  process.env.KOLVE_E2E_UPDATE_SERVER = `https://127.0.0.1:${ports.https}`;
  process.env.KOLVE_E2E_UPDATE_CA = ports.ca;
  process.env.HOME = path.join(dir, "home");
  fs.mkdirSync(process.env.HOME);
  driver = await Driver.start();
  session = await driver.session([], wrapper);
  await ready(session);
});

after(async () => {
  if (session) await session.close();
  if (driver) await driver.stop();
  if (server) server.kill();
});

test("the silent check shows the banner; the dialog downloads with progress and reaches 打开安装包", async () => {
  await page(() => __kolveStores.useDocumentStore.getState().newTab());
  await waitFor(async () => (await updateState()).banner, { timeout: 30000, what: "the update banner" });
  assert.match(await text('[data-testid="update-banner"]'), /发现新版本 v2\.0\.0/);
  await screenshot("update-banner");

  await clickText('[data-testid="update-banner"] span', "· 查看 →");
  await waitFor(() => text('[role="dialog"][aria-label="软件更新"]'), { what: "the update dialog" });
  assert.equal(await text('[data-testid="update-notes"]'), "修复若干问题\n<b>不是 HTML</b>");
  await screenshot("update-dialog-idle");

  await clickText('[role="dialog"][aria-label="软件更新"] button', "下载");
  const seen = new Set();
  await waitFor(
    async () => {
      const s = await updateState();
      if (s.status === "downloading") seen.add(s.pct);
      if (s.status === "downloading" && s.pct > 0 && s.pct < 100 && !seen.has("shot")) {
        seen.add("shot");
        await screenshot("update-dialog-downloading");
      }
      return s.status === "done" || s.status === "error" ? s : null;
    },
    { timeout: 60000, interval: 20, what: "the download to end" },
  );
  const done = await updateState();
  assert.equal(done.status, "done", done.error ?? "");
  assert.ok([...seen].some((p) => typeof p === "number" && p > 0 && p < 100), `progress seen: ${[...seen]}`);
  assert.equal(path.dirname(done.path), path.join(process.env.HOME, "Downloads"));
  assert.deepEqual(fs.readFileSync(done.path), INSTALLER);
  await waitFor(() => page(() => [...document.querySelectorAll("button")].some((b) => b.textContent === "打开安装包")), {
    what: "打开安装包",
  });
  await screenshot("update-dialog-done");
  await clickText('[role="dialog"][aria-label="软件更新"] button', "关闭");
});

const manifestOf = (version, fields) => ({ "/binary/latest.json": { body: JSON.stringify({ version, notes: "新版本", ...fields }) } });
const dialogButtons = () => page(() => [...document.querySelectorAll('[role="dialog"][aria-label="软件更新"] button')].map((b) => [b.textContent, b.disabled]));
const downloads = () => (fs.existsSync(path.join(process.env.HOME, "Downloads")) ? fs.readdirSync(path.join(process.env.HOME, "Downloads")) : []);

test("a manifest with only a release page offers the browser, never a download", async () => {
  const base = `https://127.0.0.1:${ports.https}`;
  await serve({ ...manifestOf("2.1.0", { page: `${base}/releases/2.1.0` }), "/releases/2.1.0": { body: "<html>发布说明</html>" } });
  const before = downloads();
  await page(() => __kolveStores.useUpdateStore.getState().check(true));
  await waitFor(() => text('[data-testid="update-page-only"]'), { what: "the page-only note" });
  const buttons = await dialogButtons();
  assert.deepEqual(buttons.map(([t]) => t), ["跳过此版本", "稍后提示", "在浏览器中打开"]);
  await page(() => __kolveStores.useUpdateStore.getState().startDownload());
  assert.equal((await updateState()).status, "idle");
  assert.deepEqual(downloads(), before);
  const asked = await (await fetch(`http://127.0.0.1:${ports.http}/__requests`)).json();
  assert.ok(!asked.some((r) => r.path === "/releases/2.1.0"), "the page was fetched");
  await screenshot("update-dialog-page-only");

  // No link at all: 下载 is disabled and says why.
  await serve(manifestOf("2.1.0", {}));
  await page(() => __kolveStores.useUpdateStore.getState().check(true));
  await waitFor(() => text('[data-testid="update-no-link"]'), { what: "the no-link note" });
  assert.deepEqual((await dialogButtons()).at(-1), ["下载", true]);
  await clickText('[role="dialog"][aria-label="软件更新"] button', "稍后提示");
});

test("a link with a query saves under its path's name; a newer check starts from 下载 again; a cut download leaves no partial file", async () => {
  const base = `https://127.0.0.1:${ports.https}`;
  const small = Buffer.from("kolve 2.1.1 installer");
  await serve({
    ...manifestOf("v2.1.1", { platforms: { linux: { version: "v2.1.1", url: `${base}/kolve_2.1.1_amd64.deb?token=abc` } } }),
    "/kolve_2.1.1_amd64.deb?token=abc": { b64: small.toString("base64") },
  });
  await page(() => __kolveStores.useUpdateStore.getState().check(true));
  await waitFor(() => text('[role="dialog"][aria-label="软件更新"]'), { what: "the dialog" });
  const heading = await text('[role="dialog"][aria-label="软件更新"]');
  assert.match(heading, /Kolve v2\.1\.1 可供下载/);
  assert.doesNotMatch(heading, /vv/);
  await clickText('[role="dialog"][aria-label="软件更新"] button', "下载");
  const done = await waitFor(async () => {
    const s = await updateState();
    return s.status === "done" || s.status === "error" ? s : null;
  }, { timeout: 60000, what: "the download" });
  assert.equal(done.status, "done", done.error ?? "");
  assert.equal(path.basename(done.path), "kolve_2.1.1_amd64.deb");
  assert.deepEqual(fs.readFileSync(done.path), small);

  await serve({
    ...manifestOf("2.1.2", { platforms: { linux: { version: "2.1.2", url: `${base}/kolve_2.1.2_amd64.deb` } } }),
    "/kolve_2.1.2_amd64.deb": { repeat: "k", times: 400000, cut_after: 300000 },
  });
  await page(() => __kolveStores.useUpdateStore.getState().check(true));
  await waitFor(async () => (await updateState()).info?.latest === "2.1.2", { what: "the newer offer" });
  const fresh = await updateState();
  assert.deepEqual([fresh.status, fresh.path], ["idle", null]);
  await waitFor(() => page(() => [...document.querySelectorAll('[role="dialog"][aria-label="软件更新"] button')].some((b) => b.textContent === "下载")), { what: "下载 again" });
  await screenshot("update-dialog-newer-offer");

  await clickText('[role="dialog"][aria-label="软件更新"] button', "下载");
  const cut = await waitFor(async () => {
    const s = await updateState();
    return s.status === "error" || s.status === "done" ? s : null;
  }, { timeout: 60000, what: "the cut download" });
  assert.equal(cut.status, "error");
  const line = await waitFor(() => text('[data-testid="update-error-line"]'), { what: "the failure line" });
  assert.match(line, /^✗ 下载中断：/);
  assert.deepEqual(downloads().filter((n) => n.endsWith(".part")), []);
  await screenshot("update-dialog-cut");
  await clickText('[role="dialog"][aria-label="软件更新"] button', "稍后");
});

test("取消下载 ends a trickling download and removes its partial file; a file that fails its checksum is not offered to the browser; long notes are cut", async () => {
  const base = `https://127.0.0.1:${ports.https}`;
  const notes = "修复 fixed one more problem.\n".repeat(120000); // 3.6 MB, under the manifest's 4 MiB
  await serve({
    "/binary/latest.json": {
      body: JSON.stringify({ version: "2.1.3", notes, platforms: { linux: { version: "2.1.3", url: `${base}/kolve_2.1.3_amd64.deb` } } }),
    },
    // 1 KB a second: it would take minutes.
    "/kolve_2.1.3_amd64.deb": { repeat: "t", times: 400000, write: 100, write_delay: 0.1 },
  });
  await page(() => __kolveStores.useUpdateStore.getState().check(true));
  await waitFor(async () => (await updateState()).info?.latest === "2.1.3", { what: "the offer of 2.1.3" });
  await waitFor(() => text('[data-testid="update-notes-cut"]'), { what: "the note of cut notes" });
  assert.equal((await text('[data-testid="update-notes"]')).length, 20000);
  await screenshot("update-dialog-long-notes");

  await clickText('[role="dialog"][aria-label="软件更新"] button', "下载");
  await waitFor(() => downloads().some((n) => n.endsWith(".part")), { timeout: 30000, what: "the partial file" });
  assert.deepEqual((await dialogButtons()).map(([t]) => t), ["取消下载", "后台下载", "下载中…"]);
  await screenshot("update-dialog-trickling");
  await clickText('[role="dialog"][aria-label="软件更新"] button', "取消下载");
  await waitFor(async () => (await updateState()).status === "idle", { timeout: 15000, what: "the download to stop" });
  assert.equal((await updateState()).error, null);
  await waitFor(() => !downloads().some((n) => n.endsWith(".part")), { what: "the partial file to go" });
  assert.ok(!downloads().includes("kolve_2.1.3_amd64.deb"));
  await waitFor(() => page(() => [...document.querySelectorAll('[role="dialog"][aria-label="软件更新"] button')].some((b) => b.textContent === "下载")), { what: "下载 again" });

  // A file that is not the one the manifest announced: rejected, and the
  // browser is not offered to fetch the same file unchecked.
  await serve({
    ...manifestOf("2.1.4", { platforms: { linux: { version: "2.1.4", url: `${base}/kolve_2.1.4_amd64.deb`, sha256: "0".repeat(64) } } }),
    "/kolve_2.1.4_amd64.deb": { body: "not the announced installer" },
  });
  await page(() => __kolveStores.useUpdateStore.getState().check(true));
  await waitFor(async () => (await updateState()).info?.latest === "2.1.4", { what: "the offer of 2.1.4" });
  await clickText('[role="dialog"][aria-label="软件更新"] button', "下载");
  await waitFor(async () => (await updateState()).status === "error", { timeout: 30000, what: "the checksum failure" });
  await waitFor(() => text('[data-testid="update-failed-check"]'), { what: "the failed-check line" });
  assert.deepEqual((await dialogButtons()).map(([t]) => t), ["稍后", "重试"]);
  assert.equal(await text('[data-testid="update-error-line"]'), "✗ 下载失败：安装包的 SHA-256 校验值与更新清单不符，文件已删除");
  assert.match(await text('[data-testid="update-error"] details'), new RegExp("清单：" + "0".repeat(64)));
  assert.ok(!downloads().includes("kolve_2.1.4_amd64.deb"));
  await screenshot("update-dialog-failed-check");
  await clickText('[role="dialog"][aria-label="软件更新"] button', "稍后");
});

test("a manual check without an update shows the toast", async () => {
  await serve(manifest("1.9.0"));
  await page(() => __kolveStores.useUpdateStore.getState().check(true));
  await waitFor(() => text('[data-testid="update-toast"]'), { what: "the update toast" });
  assert.equal(await text('[data-testid="update-toast"]'), "已是最新版本 v1.9.0");
  await screenshot("update-toast");
});

test("the home page opens a template and a recent file", async () => {
  // Close every tab: the home page shows.
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    for (const id of [...s.order]) s.closeTab(id, true);
  });
  await waitFor(() => text('[data-testid="home-page"]'), { what: "the home page" });
  const file = path.join(dir, "储罐区.kol");
  fs.writeFileSync(
    file,
    JSON.stringify({
      schemaVersion: 1,
      meta: { name: "储罐区", createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z" },
      tree: {
        topEventId: "T",
        nodes: {
          T: { kind: "top", id: "T", label: "储罐区火灾", gate: { type: "or" }, children: ["X1", "X2"] },
          X1: { kind: "basic", id: "X1", label: "阀门泄漏", prob: 0.01 },
          X2: { kind: "basic", id: "X2", label: "静电火花", prob: 0.02 },
        },
      },
      layout: {},
    }),
  );
  await page((f) => __kolveStores.useDocumentStore.setState({ recentFiles: [{ path: f, savedAt: Date.now() - 5 * 60000 }] }), file);
  await waitFor(() => text(".kolve-home-recent .nm"), { what: "the recent row" });
  assert.equal(await text(".kolve-home-recent .nm"), "储罐区");
  await screenshot("home-page");

  await clickText(".kolve-home-recent .nm", "储罐区");
  await waitFor(
    () => page(() => Object.values(__kolveStores.useDocumentStore.getState().docs).some((d) => d.filePath)),
    { what: "the recent file's tab" },
  );
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    for (const id of [...s.order]) s.closeTab(id, true);
  });
  await waitFor(() => text('[data-testid="home-page"]'), { what: "the home page again" });
  await clickText(".kolve-home-tpl div", "触电伤害");
  await waitFor(
    () => page(() => Object.values(__kolveStores.useDocumentStore.getState().docs).some((d) => d.project.meta.name.includes("触电"))),
    { what: "the template's tab" },
  );
});

test("About shows the running version; a term card opens the manual at its heading", async () => {
  await page(() => __kolveStores.useUiStore.getState().setAboutOpen(true));
  await waitFor(async () => (await text('[data-testid="about-version"]'))?.includes("v1.9.0"), { what: "the version line" });
  await screenshot("about");
  await page(() => __kolveStores.useUiStore.getState().setAboutOpen(false));

  await page(() => __kolveStores.useUiStore.getState().openHelp("compute", "重要度含义"));
  await waitFor(() => text('[role="dialog"][aria-label="Kolve 帮助"]'), { what: "the help viewer" });
  const { offset } = await waitFor(
    () =>
      page(() => {
        const area = document.querySelector("[data-help-text]");
        const h = [...area.querySelectorAll("h2, h3")].find((e) => e.id === "重要度含义");
        if (!h || area.scrollTop === 0) return null;
        return { offset: Math.abs(h.getBoundingClientRect().top - area.getBoundingClientRect().top) };
      }),
    { what: "the scroll to 重要度含义" },
  );
  assert.ok(offset < 30, `heading ${offset}px from the top`);
  await screenshot("help-compute");
  await page(() => __kolveStores.useUiStore.getState().setHelpOpen(false));
});
