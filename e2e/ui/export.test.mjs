// End-to-end tests of the export dialog in the real program: each kind of
// export is written through the real file commands (only the file dialogs'
// answers are injected, in the page's platform library), and every file is
// opened by an independent reader: xmllint, Debian's openpyxl and python-docx,
// the PNG signature. Screenshots go to $KOLVE_E2E_SHOTS (default: scratch).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { Driver, ready, repoRoot, waitFor } from "../host/webdriver.mjs";
import { scratch, wrapper } from "../host/rig.mjs";
import { sessionHelpers } from "./page-rig.mjs";
import { namedProject } from "./generated-tree.mjs";

const shots = process.env.KOLVE_E2E_SHOTS ?? path.join(scratch, "shots");
fs.mkdirSync(shots, { recursive: true });
const out = fs.mkdtempSync(path.join(scratch, "exports-"));
const python = process.env.KOLVE_DEBIAN_PYTHON ?? "/usr/bin/python3";
const readers = path.join(repoRoot, "ui/export/testing");

let driver;
let session;

function projectText() {
  const leaf = (id, label, prob) => ({ kind: "basic", id, label, prob });
  const nodes = {
    T: { kind: "top", id: "T", label: "储罐泄漏", gate: { type: "or" }, children: ["M1", "X3"] },
    M1: { kind: "intermediate", id: "M1", label: "密封失效", gate: { type: "and" }, children: ["X1", "X2"] },
    X1: leaf("X1", "垫片老化", 0.02),
    X2: leaf("X2", "螺栓松动", 0.05),
    X3: { kind: "basic", id: "X3", label: "阀门误开", probMode: "rate", rate: 0.0001 },
  };
  return JSON.stringify({
    schemaVersion: 1,
    meta: { name: "储罐区", createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z" },
    tree: { topEventId: "T", nodes },
    layout: {},
    breaks: { M1: { x: 0, y: 420, n: 1 } },
    taskTime: 1000,
  });
}

const { page, screenshot } = sessionHelpers(() => session, shots);

/** The next save dialog answers this path; what it was asked is kept on the page. */
const answerSave = (file) =>
  page((p) => {
    window.__saveAsked = [];
    __kolve.dialog.save = async (options) => (window.__saveAsked.push(options), p);
    return true;
  }, file);
const answerFolder = (dir) =>
  page((p) => {
    __kolve.dialog.open = async () => p;
    return true;
  }, dir);

async function openDialog() {
  await page(() => {
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "e", code: "KeyE", ctrlKey: true, bubbles: true }));
    return true;
  });
  await waitFor(() => page(() => !!document.querySelector('[role="dialog"][aria-label="导出"]')), { what: "the export dialog" });
}

const clickText = (text) =>
  page((t) => {
    const b = [...document.querySelectorAll('[role="dialog"] button')].find((x) => x.textContent === t);
    if (!b) throw new Error("no button " + t);
    b.click();
    return true;
  }, text);
const typeInto = (label, text) =>
  page(
    (l, t) => {
      const input = document.querySelector(`[aria-label="${l}"]`);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, t);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      return true;
    },
    label,
    text,
  );
const clickSelector = (sel) =>
  page((s) => {
    document.querySelector(s).click();
    return true;
  }, sel);
async function dialogGone() {
  try {
    await waitFor(() => page(() => !document.querySelector('[role="dialog"][aria-label="导出"]')), { timeout: 60000, what: "the dialog to close" });
  } catch (error) {
    await screenshot("export-failed");
    throw new Error(`${error.message}; the dialog says: ${await message()}`);
  }
}
const message = () => page(() => document.querySelector("[data-export-message]")?.textContent ?? "");

function run(cmd, args, input) {
  const r = spawnSync(cmd, args, { encoding: "utf8", input, timeout: 60000 });
  assert.equal(r.error, undefined, `${cmd} could not run`);
  assert.equal(r.status, 0, `${cmd} ${args.join(" ")}: ${r.stderr}`);
  return r.stdout;
}

before(async () => {
  const file = path.join(out, "储罐区.kol");
  fs.writeFileSync(file, projectText());
  driver = await Driver.start();
  session = await driver.session([file], wrapper);
  await ready(session);
  await waitFor(() => page(() => [...document.querySelectorAll('[role="tab"]')].filter((t) => !t.closest("[data-results-panel]")).length === 1), { timeout: 30000, what: "the project's tab" });
});

after(async () => {
  if (session) await session.close();
  if (driver) await driver.stop();
});

test("the tree as a 2× PNG through the save dialog", async () => {
  await openDialog();
  await screenshot("export-01-tree");
  const file = path.join(out, "tree.png");
  await answerSave(file);
  await clickSelector("[data-export-main]");
  await dialogGone();
  const asked = await page(() => window.__saveAsked[0]);
  // the save dialog starts in the folder of the project it exports
  assert.deepEqual(asked, { defaultPath: path.join(out, "储罐区.png"), filters: [{ name: "PNG 图", extensions: ["png"] }] });
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.subarray(0, 8).toString("hex"), "89504e470d0a1a0a");
  // IHDR width and height: the drawing at scale 2.
  assert.ok(bytes.readUInt32BE(16) > 400 && bytes.readUInt32BE(20) > 300);
});

test("the PNG, painted in bands and encoded off the page, has the bytes of the web view's own canvas encoding", async () => {
  // The same drawing as SVG, rasterised here at 2× in one piece and encoded by the page's canvas.
  await openDialog();
  await clickText("SVG");
  await clickText("合并为一张");
  const file = path.join(out, "tree.svg");
  await answerSave(file);
  await clickSelector("[data-export-main]");
  await dialogGone();
  const expected = await page(async (svgText, scale) => {
    const tag = /<svg\b[^>]*>/i.exec(svgText)[0];
    const size = (name) => Number(new RegExp(`\\s${name}="([\\d.]+)"`).exec(tag)[1]);
    const img = new Image();
    await new Promise((resolve, reject) => {
      img.onload = resolve;
      img.onerror = () => reject(new Error("the SVG did not load"));
      img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svgText);
    });
    const canvas = document.createElement("canvas");
    canvas.width = Math.max(1, Math.round(size("width") * scale));
    canvas.height = Math.max(1, Math.round(size("height") * scale));
    canvas.getContext("2d").drawImage(img, 0, 0, canvas.width, canvas.height);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
    const url = await new Promise((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.readAsDataURL(blob);
    });
    return url.slice(url.indexOf(",") + 1);
  }, fs.readFileSync(file, "utf8"), 2);
  const png = fs.readFileSync(path.join(out, "tree.png"));
  assert.ok(png.readUInt32BE(20) > 64, "a drawing of several bands");
  assert.equal(png.toString("base64"), expected);
});

test("one SVG per block into a folder; each passes xmllint", async () => {
  await openDialog();
  await clickText("SVG");
  await clickText("每块一张");
  await screenshot("export-02-per-block");
  const dir = fs.mkdtempSync(path.join(out, "blocks-"));
  await answerFolder(dir);
  await clickSelector("[data-export-main]");
  await dialogGone();
  assert.deepEqual(fs.readdirSync(dir).sort(), ["储罐区_1.svg", "储罐区_主图.svg"]);
  for (const name of fs.readdirSync(dir)) run("xmllint", ["--noout", path.join(dir, name)]);
});

test("the workbook opens in openpyxl with its four sheets", async () => {
  await openDialog();
  await clickSelector('[data-kind="table"]');
  const file = path.join(out, "data.xlsx");
  await answerSave(file);
  await clickSelector("[data-export-main]");
  await dialogGone();
  assert.equal((await page(() => window.__saveAsked[0])).defaultPath, path.join(out, "储罐区_数据表.xlsx"));
  const sheets = JSON.parse(run(python, [path.join(readers, "readWorkbook.py"), file]));
  assert.deepEqual(sheets.map((s) => s.name), ["最小割集", "最小径集", "重要度", "事件对照"]);
  assert.deepEqual(sheets[0].rows[0].map((c) => c[0]), ["序号", "阶", "事件", "发生概率"]);
  const x3 = sheets[3].rows.find((r) => r[0][0] === "X3");
  assert.ok(Math.abs(x3[2][0] - (1 - Math.exp(-0.1))) < 1e-12, "the rate's q at the task time");
});

test("the Word report opens in python-docx with its chapters, figures and curve", async () => {
  await openDialog();
  await clickSelector('[data-kind="report"]');
  // An empty file name makes the report's name from its title.
  await typeInto("分析对象", "液氨储罐区");
  await typeInto("文件名", "");
  await screenshot("export-03-report");
  const file = path.join(out, "report.docx");
  await answerSave(file);
  await clickSelector("[data-export-main]");
  await dialogGone();
  assert.equal((await page(() => window.__saveAsked[0])).defaultPath, path.join(out, "液氨储罐区_事故树分析报告.docx"));
  const doc = JSON.parse(run(python, [path.join(readers, "readDocx.py"), file]));
  const headings = doc.blocks.filter((b) => b.type === "p" && b.size === 28).map((b) => b.text);
  assert.deepEqual(headings.slice(0, 2), ["一、事故树分析概述", "二、事故树图"]);
  assert.ok(headings.includes("六、定量分析"), JSON.stringify(headings));
  const captions = doc.blocks.filter((b) => b.type === "p" && b.size === 22).map((b) => b.text);
  assert.deepEqual(captions.slice(0, 2), ["图 2-1　液氨储罐区事故树（主图）", "图 2-2　液氨储罐区事故树（转移 1）"]);
  assert.ok(captions.includes("图 6-1　顶事件不可靠度曲线 F(t)"), JSON.stringify(captions));
  assert.equal(doc.images.length, 3);
  for (const im of doc.images) assert.ok(im.png && im.svg, "SVG with its PNG fallback");
  assert.equal(await page(() => __kolveStores.useDocumentStore.getState().docs[__kolveStores.useDocumentStore.getState().activeId].project.report.subject), "液氨储罐区");
  fs.copyFileSync(file, path.join(shots, "export-report.docx"));
});

test("the report's figure PNGs, painted off the page, show what their SVGs show", async () => {
  // The figures of the report written above: each PNG against its SVG rasterised here by the web view.
  const file = path.join(out, "report.docx");
  const media = JSON.parse(
    run(python, [
      "-c",
      "import base64,json,sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nn=sorted(x for x in z.namelist() if x.startswith('word/media/'))\n" +
        "print(json.dumps({x: base64.b64encode(z.read(x)).decode() for x in n}))",
      file,
    ]),
  );
  const pairs = Object.keys(media)
    .filter((name) => name.endsWith(".svg"))
    .map((name) => [media[name], media[name.replace(/\.svg$/, ".png")]])
    .filter(([, png]) => png);
  assert.ok(pairs.length >= 2, `figures in the report: ${Object.keys(media).join(", ")}`);
  for (const [svg, png] of pairs.slice(0, 2)) {
    const seen = await page(async (svgB64, pngB64) => {
      const load = (src) => new Promise((ok, no) => Object.assign(new Image(), { onload() { ok(this); }, onerror: () => no(new Error("image")), src }));
      const ink = (img, w, h) => {
        const c = Object.assign(document.createElement("canvas"), { width: w, height: h });
        const g = c.getContext("2d");
        g.fillStyle = "#fff";
        g.fillRect(0, 0, w, h);
        g.drawImage(img, 0, 0, w, h);
        const d = g.getImageData(0, 0, w, h).data;
        // Cells of 8 × 8 pixels, inked when any pixel in them is dark.
        const cells = new Set();
        for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) if (d[(y * w + x) * 4] < 140) cells.add(`${x >> 3},${y >> 3}`);
        return cells;
      };
      const pngImg = await load("data:image/png;base64," + pngB64);
      const svgImg = await load("data:image/svg+xml;base64," + svgB64);
      const w = pngImg.naturalWidth;
      const h = pngImg.naturalHeight;
      const a = ink(pngImg, w, h);
      const b = ink(svgImg, w, h);
      const differ = [...a].filter((k) => !b.has(k)).length + [...b].filter((k) => !a.has(k)).length;
      return { w, h, svgW: svgImg.naturalWidth, svgH: svgImg.naturalHeight, inked: b.size, differ };
    }, svg, png);
    assert.deepEqual([seen.w, seen.h], [seen.svgW, seen.svgH], "the PNG at the drawing's size");
    assert.ok(seen.inked > 50, JSON.stringify(seen));
    // Antialiasing may tip a cell at a stroke's edge; a missing or misplaced text or shape changes dozens.
    assert.ok(seen.differ <= Math.max(4, seen.inked * 0.03), JSON.stringify(seen));
  }
});

test("取消 while a report builds stops it with nothing written; the next 导出 writes it", async () => {
  await openDialog();
  await clickSelector('[data-kind="report"]');
  const file = path.join(out, "stopped.docx");
  await answerSave(file);
  // 取消 is pressed as soon as the dialog says the first step.
  await page(() => {
    window.__stoppedAt = null;
    const watch = new MutationObserver(() => {
      const step = document.querySelector("[data-export-step]");
      if (!step) return;
      watch.disconnect();
      window.__stoppedAt = step.textContent;
      [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === "取消").click();
    });
    watch.observe(document.body, { subtree: true, childList: true, characterData: true });
    document.querySelector("[data-export-main]").click();
    return true;
  });
  await waitFor(() => page(() => window.__stoppedAt !== null && !document.querySelector("[data-export-step]")), { timeout: 30000, what: "the stop" });
  await page(() => new Promise((r) => setTimeout(() => r(true), 1500)));
  const after = await page(() => ({
    stoppedAt: window.__stoppedAt,
    open: !!document.querySelector('[role="dialog"][aria-label="导出"]'),
    main: document.querySelector("[data-export-main]").textContent,
    asked: window.__saveAsked.length,
  }));
  assert.deepEqual(after, { stoppedAt: "计算事故树…", open: true, main: "导出", asked: 0 });
  assert.equal(fs.existsSync(file), false);
  await clickSelector("[data-export-main]");
  await dialogGone();
  assert.ok(fs.statSync(file).size > 0);
});

test("Galileo text from the dialog's own button", async () => {
  await openDialog();
  const file = path.join(out, "tree.dft");
  await answerSave(file);
  await clickText("导出 Galileo .dft");
  await waitFor(async () => (await message()) !== "", { what: "the message" });
  assert.equal(await message(), "已导出 Galileo .dft");
  await screenshot("export-04-galileo");
  assert.equal(
    fs.readFileSync(file, "utf8"),
    'toplevel "T";\n"T" or "M1" "X3";\n"M1" and "X1" "X2";\n"X1" prob=0.02;\n"X2" prob=0.05;\n"X3" lambda=0.0001;\n',
  );
  await clickText("取消");
  await dialogGone();
});

/** Every gate shape, conditions, a house and an undeveloped event, a block and a floating FDEP gate. */
function allGatesProject() {
  const gate = (id, type, children, extra = {}) => ({ kind: "intermediate", id, label: `${id}门`, gate: typeof type === "string" ? { type } : type, children, ...extra });
  const nodes = [
    { ...gate("T", "or", ["M1", "M2", "M3", "M4", "M5", "M6"]), kind: "top", label: "顶事件" },
    gate("M1", "and", ["X1", "X2"]),
    gate("M2", "inhibit", ["X3", "C1"], { condition: "C1" }),
    gate("M3", { type: "vote", k: 2 }, ["X4", "X5", "X6"]),
    gate("M4", "pand", ["X7", "H1"]),
    gate("M5", "spare", ["X8", "D1"]),
    gate("M6", "seq", ["X9", "X10"]),
    { kind: "conditional", id: "C1", label: "点火源存在" },
    { kind: "house", id: "H1", label: "检修中", state: true },
    { kind: "undeveloped", id: "D1", label: "外部原因" },
    ...Array.from({ length: 11 }, (_, i) => ({ kind: "basic", id: `X${i + 1}`, label: `X${i + 1}失效`, prob: 0.01 })),
    gate("F1", "fdep", ["X11", "X1", "X8"], { trigger: "X11", label: "共因" }),
  ];
  return {
    schemaVersion: 1,
    meta: { name: "all-gates", createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z" },
    tree: { topEventId: "T", nodes: Object.fromEntries(nodes.map((n) => [n.id, n])) },
    layout: {},
    breaks: { M3: { x: 900, y: 0, n: 4 } },
    floatingRoots: { F1: { x: -400, y: 0 } },
  };
}

/** A chain of 40 gates, each over an event and the next gate: a drawing far taller than wide. */
function deepProject() {
  const nodes = {};
  for (let i = 0; i < 40; i++) {
    const next = i < 39 ? `G${i + 1}` : `Y${i + 1}`;
    nodes[`G${i}`] = { kind: i === 0 ? "top" : "intermediate", id: `G${i}`, label: `第${i}层失效`, gate: { type: i % 2 ? "and" : "or" }, children: [`Y${i}`, next] };
    nodes[`Y${i}`] = { kind: "basic", id: `Y${i}`, label: `部件${i}`, prob: 0.01 };
  }
  nodes.Y40 = { kind: "basic", id: "Y40", label: "末端", prob: 0.01 };
  return {
    schemaVersion: 1,
    meta: { name: "deep", createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z" },
    tree: { topEventId: "T", nodes: { T: { kind: "top", id: "T", label: "顶", gate: { type: "or" }, children: ["G0"] }, ...nodes } },
    layout: {},
  };
}

/** The active project's merged drawing written through the dialog as SVG, or as PNG at the scale. */
async function exportMerged(format, scale, file) {
  await openDialog();
  await clickText(format);
  await clickText("合并为一张");
  if (format === "PNG") await clickText(`${scale}×`);
  await answerSave(file);
  await clickSelector("[data-export-main]");
  await dialogGone();
}

/** In the page: the SVG painted in one piece on a canvas of the raster size and encoded by it; where the PNG differs, which pixels. */
async function comparedWithOnePiece(svgText, scale, pngB64) {
  const tag = /<svg\b[^>]*>/i.exec(svgText)[0];
  const size = (name) => Number(new RegExp(`\\s${name}="([\\d.]+)"`).exec(tag)[1]);
  const [w, h] = [size("width"), size("height")];
  const s = Math.max(w, h) * scale > 16000 ? 16000 / Math.max(w, h) : scale;
  const load = (src) =>
    new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = () => reject(new Error("an image did not load"));
      img.src = src;
    });
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.round(w * s));
  canvas.height = Math.max(1, Math.round(h * s));
  const ctx = canvas.getContext("2d");
  ctx.drawImage(await load("data:image/svg+xml;charset=utf-8," + encodeURIComponent(svgText)), 0, 0, canvas.width, canvas.height);
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
  const url = await new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.readAsDataURL(blob);
  });
  const same = url.slice(url.indexOf(",") + 1) === pngB64;
  if (same) return { same, width: canvas.width, height: canvas.height };
  // the pixels that differ: how many, where, and by how much at most
  const png = await load("data:image/png;base64," + pngB64);
  const other = Object.assign(document.createElement("canvas"), { width: canvas.width, height: canvas.height }).getContext("2d");
  other.drawImage(png, 0, 0);
  const a = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
  const b = other.getImageData(0, 0, canvas.width, canvas.height).data;
  let pixels = 0;
  let most = 0;
  const rows = new Set();
  for (let i = 0; i < a.length; i += 4) {
    const d = Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2]), Math.abs(a[i + 3] - b[i + 3]));
    if (d === 0) continue;
    pixels++;
    most = Math.max(most, d);
    rows.add(Math.floor(i / 4 / canvas.width));
  }
  return { same, width: canvas.width, height: canvas.height, png: [png.naturalWidth, png.naturalHeight], pixels, most, rows: [...rows].slice(0, 12) };
}

test("the PNG painted in bands has the bytes of the one-piece painting: trees of several shapes, at 1×, 2×, 3× and at the size cap", async () => {
  const cases = [
    { project: null, name: "储罐区 (a block)", scales: [1, 2, 3] },
    { project: namedProject(83), name: "83 named nodes", scales: [1, 2, 3] },
    { project: allGatesProject(), name: "every gate, a floating FDEP", scales: [2, 3] },
    { project: deepProject(), name: "40 levels deep", scales: [1, 3] },
    // 2× of it passes the 16000-pixel cap: a scale that is not a whole number
    { project: namedProject(320), name: "320 named nodes", scales: [2] },
  ];
  let tallest = 0;
  for (const { project, name, scales } of cases) {
    if (project) await page((p) => (__kolveStores.useDocumentStore.getState().addDoc(p, null), true), project);
    const svgFile = path.join(out, `bands-${project?.meta.name ?? "tank"}.svg`);
    await exportMerged("SVG", 1, svgFile);
    const svgText = fs.readFileSync(svgFile, "utf8");
    for (const scale of scales) {
      const file = path.join(out, `bands-${project?.meta.name ?? "tank"}-${scale}.png`);
      await exportMerged("PNG", scale, file);
      const png = fs.readFileSync(file);
      const seen = await page(comparedWithOnePiece, svgText, scale, png.toString("base64"));
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [seen.width, seen.height], `${name} at ${scale}×: the raster size`);
      assert.ok(seen.same, `${name} at ${scale}×: ${JSON.stringify(seen)}`);
      tallest = Math.max(tallest, seen.height);
    }
  }
  assert.ok(tallest > 2048, "drawings of many bands");
});
