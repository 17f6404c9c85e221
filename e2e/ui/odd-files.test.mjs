// Odd project files in the real program, through the real file commands and
// loader: each is refused with its real reason (or opens) whether it comes
// from the command line, the open dialog (only the dialog is stubbed, in the
// page's platform library) or the recent list; a lone surrogate in an id does
// not leave 计算 waiting; a failed save says why in the UI's words.
// Screenshots go to $KOLVE_E2E_SHOTS (default: the scratch folder).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { Driver, ready, waitFor } from "../host/webdriver.mjs";
import { scratch, wrapper } from "../host/rig.mjs";
import { sessionHelpers } from "./page-rig.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });
const dir = fs.mkdtempSync(path.join(scratch, "odd-files-"));

let driver;
let session;
const { page, screenshot } = sessionHelpers(() => session, shots);

/** The project file text (JSON.stringify writes a lone surrogate escaped, as a file would hold it). */
function projectText({ id = "X1", label = "主泵故障", meta = '{"name":"p"}' } = {}) {
  const nodes = {
    T: { kind: "top", id: "T", label: "泵站停机", gate: { type: "or" }, children: [id, "X2"] },
    [id]: { kind: "basic", id, label, prob: 0.01 },
    X2: { kind: "basic", id: "X2", label: "备泵故障", prob: 0.02 },
  };
  return JSON.stringify({ schemaVersion: 1, meta: "@META@", tree: { topEventId: "T", nodes }, layout: {} }).replace('"@META@"', meta);
}

function write(name, text) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, text);
  return file;
}

const tabTitles = () =>
  page(() =>
    [...document.querySelectorAll('[role="tab"]')].filter((t) => !t.closest("[data-results-panel]")).map((t) => t.textContent.replace("✕", "")),
  );

const bodyHas = (text) => page((t) => document.body.innerText.includes(t), text);

async function closeAllTabs() {
  await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    for (const id of [...s.order]) s.closeTab(id);
    return true;
  });
}

const oversized = path.join(dir, "巨大.kol");

before(async () => {
  // Sparse: past the read limit without taking the disk.
  fs.writeFileSync(oversized, "");
  fs.truncateSync(oversized, 33 * 1024 * 1024);
  driver = await Driver.start();
  session = await driver.session([oversized], wrapper);
  await ready(session);
});

after(async () => {
  if (session) await session.close();
  if (driver) await driver.stop();
});

test("a file over the size limit on the command line is refused at once with that reason", async () => {
  await waitFor(() => bodyHas("打不开「巨大」：文件超过 32 MiB"), { what: "the size message", timeout: 30000 });
  assert.deepEqual(await tabTitles(), []);
  await screenshot("odd-01-oversized");
});

test("odd files through the open dialog and the recent list get their real reasons", async () => {
  const cases = [
    { name: "坏文件", text: "{ broken", message: "文件已损坏或不存在（不是有效的 JSON）" },
    { name: "缺失", text: null, message: "文件已损坏或不存在" },
    { name: "深层", text: projectText({ meta: '{"name":"p","x":' + "[".repeat(1_000_000) + "]".repeat(1_000_000) + "}" }), message: "文件中的数据嵌套过深（超过 200 层）" },
    { name: "长编号", text: projectText({ id: "A".repeat(30000) }), message: "节点 id 过长（超过 100 个字符）：AAAAAAAAAAAAAAAA…" },
    { name: "二进制", bytes: Buffer.from([0x7b, 0xff, 0xfe, 0x7d]), message: "文件已损坏或不存在（不是 UTF-8 文本）" },
  ];
  for (const [index, c] of cases.entries()) {
    const file = path.join(dir, c.name + ".kol");
    if (c.text !== null && c.text !== undefined) fs.writeFileSync(file, c.text);
    if (c.bytes) fs.writeFileSync(file, c.bytes);
    const expected = "打不开「" + c.name + "」：" + c.message;
    // Alternately through the open dialog and through the recent list.
    if (index % 2 === 0) {
      await page((p) => {
        __kolve.dialog.open = async () => p;
        void __kolveStores.useDocumentStore.getState().openTab();
        return true;
      }, file);
    } else {
      await page((p) => {
        const s = __kolveStores.useDocumentStore.getState();
        s.rememberRecent(p);
        void s.openRecent(p);
        return true;
      }, file);
    }
    await waitFor(() => bodyHas(expected), { what: expected, timeout: 30000 });
    assert.deepEqual(await tabTitles(), [], c.name);
    if (c.name === "长编号") await screenshot("odd-02-long-id");
  }
  // A refused file leaves the recent list.
  assert.deepEqual(await page(() => __kolveStores.useDocumentStore.getState().recentFiles.map((e) => e.path)), []);
});

test("a byte-order mark is accepted", async () => {
  const file = write("带BOM.kol", "\uFEFF" + projectText());
  await page((p) => {
    void __kolveStores.useDocumentStore.getState().openPath(p);
    return true;
  }, file);
  await waitFor(async () => (await tabTitles()).includes("带BOM"), { what: "the tab of 带BOM.kol" });
  await closeAllTabs();
});

test("a lone surrogate in an id is replaced with a note, and 计算 then answers", async () => {
  const file = write("代理项.kol", projectText({ id: "A\ud800", label: "坏\udc00名" }));
  assert.ok(fs.readFileSync(file, "utf8").includes("A\\ud800"), "the file holds the escape");
  await page((p) => {
    void __kolveStores.useDocumentStore.getState().openPath(p);
    return true;
  }, file);
  await waitFor(() => bodyHas("已替换文件中的无效字符（孤立的 UTF-16 代理项）"), { what: "the note" });
  await screenshot("odd-03-repaired-note");
  const ids = await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    return Object.keys(s.docs[s.activeId].project.tree.nodes);
  });
  assert.deepEqual(ids, ["T", "A\uFFFD", "X2"]);
  await page(() => {
    void __kolveStores.useDocumentStore.getState().compute();
    return true;
  });
  await waitFor(
    () =>
      page(() => {
        const s = __kolveStores.useDocumentStore.getState();
        const d = s.docs[s.activeId];
        return !d.computing && (d.result !== null || d.computeError !== null);
      }),
    { what: "the analysis to end", timeout: 30000 },
  );
  const answer = await page(() => {
    const s = __kolveStores.useDocumentStore.getState();
    const d = s.docs[s.activeId];
    return { top: d.result?.quantitative?.top_probability ?? null, error: d.computeError };
  });
  assert.equal(answer.error, null);
  assert.ok(Math.abs(answer.top - (1 - 0.99 * 0.98)) < 1e-12, JSON.stringify(answer));
  await closeAllTabs();
});

test("a call the bridge cannot read is refused, not dropped", async () => {
  const tree = {
    top: "T",
    gates: [{ id: "T", type: "or", children: ["A\ud800"] }],
    events: [{ id: "A\ud800", prob: 0.1 }],
    houses: [],
    task_time: null,
    mc_trials: null,
    solve_method: null,
  };
  const outcome = await page(async (t) => {
    try {
      return { ok: true, value: await __kolve.invoke("analyze_tree", { tree: t }) };
    } catch (error) {
      return { ok: false, value: error };
    }
  }, tree);
  assert.equal(outcome.ok, false);
  assert.equal(outcome.value.code, "invalid_arguments");
  assert.match(outcome.value.message, /^invalid args for command `analyze_tree`: the call's text cannot be read \(/);
});

test("a failed save says why, in the UI's words, and keeps the document dirty", async () => {
  const target = path.join(dir, "没有这个文件夹", "新方案.kol");
  await page((p) => {
    __kolve.dialog.save = async () => p;
    const s = __kolveStores.useDocumentStore.getState();
    s.newTab();
    void s.saveProject().catch(() => {});
    return true;
  }, target);
  const expected = "保存失败：所在文件夹不存在，未能写入 " + target;
  await waitFor(() => bodyHas(expected), { what: expected });
  await screenshot("odd-04-save-failed");
  assert.equal(fs.existsSync(path.dirname(target)), false);
  assert.equal(
    await page(() => {
      const s = __kolveStores.useDocumentStore.getState();
      return s.docs[s.activeId].filePath;
    }),
    null,
  );
});
