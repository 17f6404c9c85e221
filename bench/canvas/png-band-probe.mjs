// Where the PNG export's long frame goes, in the real program (WebKitGTK under
// Xvfb): the merged drawing of the named projects of generated-tree.mjs, as
// the export dialog writes it, loaded as an SVG image in the page; the image's
// load, its decode and its paint at the raster size timed apart, at several
// scales, with the drawing's texts and without them. Then the drawing painted
// in bands of rows, each band compared pixel by pixel with the one-piece paint.
// Figures only, not a test:
//   e2e/host/with-display node bench/canvas/png-band-probe.mjs [nodes…]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Driver, ready, sleep, waitFor } from "../../e2e/host/webdriver.mjs";
import { wrapper } from "../../e2e/host/rig.mjs";
import { namedProject } from "../../e2e/ui/generated-tree.mjs";

const COUNTS = (process.argv.slice(2).length ? process.argv.slice(2) : ["83"]).map(Number);
const SCALES = (process.env.KOLVE_SCALES ?? "1 2 3").split(" ").map(Number);
const out = fs.mkdtempSync(path.join(os.tmpdir(), "kolve-png-probe-"));

async function page(session, fn, ...args) {
  const r = await session.execute(fn, ...args);
  if (!r.ok) throw new Error(`page rejected: ${JSON.stringify(r.v)}`);
  return r.v;
}

/** The export dialog's merged SVG of the active project, written to `file`. */
function exportSvg(file) {
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "e", code: "KeyE", ctrlKey: true, bubbles: true }));
  return new Promise((resolve, reject) => {
    const begin = performance.now();
    const poll = () => {
      const dialog = document.querySelector('[role="dialog"][aria-label="导出"]');
      if (!dialog) return performance.now() - begin > 10000 ? reject(new Error("no export dialog")) : setTimeout(poll, 50);
      const press = (t) => [...dialog.querySelectorAll("button")].find((x) => x.textContent === t).click();
      press("SVG");
      press("合并为一张");
      __kolve.dialog.save = async () => file;
      setTimeout(() => {
        dialog.querySelector("[data-export-main]").click();
        resolve(true);
      }, 300);
    };
    poll();
  });
}

/** In the page: the timings of the one-piece road at `scale`. */
async function timeOnePiece(svgText, scale) {
  const now = () => performance.now();
  const tag = /<svg\b[^>]*>/i.exec(svgText)[0];
  const size = (name) => Number(new RegExp(`\\s${name}="([\\d.]+)"`).exec(tag)[1]);
  const W = Math.max(1, Math.round(size("width") * scale));
  const H = Math.max(1, Math.round(size("height") * scale));
  const load = (text) =>
    new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = () => reject(new Error("no image"));
      img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(text);
    });
  const paint = (img) => {
    const canvas = document.createElement("canvas");
    canvas.width = W;
    canvas.height = H;
    const ctx = canvas.getContext("2d");
    const t0 = now();
    ctx.drawImage(img, 0, 0, W, H);
    ctx.getImageData(0, 0, 1, 1);
    return now() - t0;
  };
  let t0 = now();
  const img = await load(svgText);
  const loaded = now() - t0;
  t0 = now();
  await img.decode();
  const decoded = now() - t0;
  const first = paint(img);
  const second = paint(img);
  const fresh = await load(svgText);
  const unDecoded = paint(fresh);
  return { W, H, loaded, decoded, first, second, unDecoded };
}

/** In the page: the drawing painted in bands of `rows` rows, each way compared with the one-piece paint. */
async function compareBands(svgText, scale, rows) {
  const now = () => performance.now();
  const tag = /<svg\b[^>]*>/i.exec(svgText)[0];
  const size = (name) => Number(new RegExp(`\\s${name}="([\\d.]+)"`).exec(tag)[1]);
  const vb = /viewBox="([^"]+)"/.exec(tag)[1].split(" ").map(Number);
  const w = size("width");
  const h = size("height");
  const W = Math.max(1, Math.round(w * scale));
  const H = Math.max(1, Math.round(h * scale));
  const load = (text) =>
    new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = () => reject(new Error("no image"));
      img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(text);
    });
  const canvasOf = (cw, ch) => {
    const c = document.createElement("canvas");
    c.width = cw;
    c.height = ch;
    return [c, c.getContext("2d")];
  };
  const img = await load(svgText);
  const [, whole] = canvasOf(W, H);
  whole.drawImage(img, 0, 0, W, H);
  const ref = whole.getImageData(0, 0, W, H).data;
  const diff = (data, y0) => {
    let values = 0;
    let most = 0;
    const box = [Infinity, Infinity, -Infinity, -Infinity];
    for (let i = 0; i < data.length; i++) {
      const d = Math.abs(data[i] - ref[y0 * W * 4 + i]);
      if (d) {
        values++;
        if (d > most) most = d;
        const x = (i >> 2) % W;
        const y = y0 + Math.floor((i >> 2) / W);
        box[0] = Math.min(box[0], x);
        box[1] = Math.min(box[1], y);
        box[2] = Math.max(box[2], x);
        box[3] = Math.max(box[3], y);
      }
    }
    return { values, most, at: values ? [box] : [] };
  };
  const ways = {};
  const run = async (name, bandOf) => {
    const r = { values: 0, most: 0, at: [], ms: [] };
    for (let y0 = 0; y0 < H; y0 += rows) {
      const band = Math.min(rows, H - y0);
      const t0 = now();
      const data = await bandOf(y0, band);
      r.ms.push(now() - t0);
      const d = diff(data, y0);
      r.values += d.values;
      r.most = Math.max(r.most, d.most);
      if (r.at.length < 6) r.at.push(...d.at.slice(0, 6 - r.at.length));
    }
    ways[name] = r;
  };
  // the one-piece paint again: of the same image, and of the markup loaded afresh
  {
    const [, again] = canvasOf(W, H);
    again.drawImage(img, 0, 0, W, H);
    await run("whole again", async (y0, band) => again.getImageData(0, y0, W, band).data);
    const [, fresh] = canvasOf(W, H);
    fresh.drawImage(await load(svgText), 0, 0, W, H);
    await run("whole afresh", async (y0, band) => fresh.getImageData(0, y0, W, band).data);
  }
  // the same image, its own canvas per band, moved up by whole rows
  await run("image moved", async (y0, band) => {
    const [, ctx] = canvasOf(W, band);
    ctx.drawImage(img, 0, -y0, W, H);
    return ctx.getImageData(0, 0, W, band).data;
  });
  // the same image, its source rectangle the band's rows
  await run("source rows", async (y0, band) => {
    const [, ctx] = canvasOf(W, band);
    ctx.drawImage(img, 0, y0 / (H / h), w, band / (H / h), 0, 0, W, band);
    return ctx.getImageData(0, 0, W, band).data;
  });
  // the whole canvas, clipped to the band's rows
  {
    const [, ctx] = canvasOf(W, H);
    await run("whole clipped", async (y0, band) => {
      ctx.save();
      ctx.beginPath();
      ctx.rect(0, y0, W, band);
      ctx.clip();
      ctx.drawImage(img, 0, 0, W, H);
      ctx.restore();
      return ctx.getImageData(0, y0, W, band).data;
    });
  }
  // a document per band: the whole drawing, its viewBox and height the band's rows
  const k = H / h;
  await run("band document", async (y0, band) => {
    const bandTag = tag
      .replace(/viewBox="[^"]+"/, `viewBox="${vb[0]} ${vb[1] + y0 / k} ${vb[2]} ${band / k}"`)
      .replace(/\sheight="[\d.]+"/, ` height="${band / k}"`);
    const bimg = await load(bandTag + svgText.slice(tag.length));
    const [, ctx] = canvasOf(W, band);
    ctx.drawImage(bimg, 0, 0, W, band);
    return ctx.getImageData(0, 0, W, band).data;
  });
  // a document per band, the drawing moved up inside it by a group
  await run("band group", async (y0, band) => {
    const inner = svgText.slice(tag.length, svgText.lastIndexOf("</svg>"));
    const bandTag = tag.replace(/\sheight="[\d.]+"/, ` height="${band / k}"`).replace(/viewBox="[^"]+"/, `viewBox="${vb[0]} ${vb[1]} ${vb[2]} ${band / k}"`);
    const bimg = await load(`${bandTag}<g transform="translate(0 ${-y0 / k})">${inner}</g></svg>`);
    const [, ctx] = canvasOf(W, band);
    ctx.drawImage(bimg, 0, 0, W, band);
    return ctx.getImageData(0, 0, W, band).data;
  });
  for (const r of Object.values(ways)) r.ms = [Math.min(...r.ms).toFixed(1), Math.max(...r.ms).toFixed(1)];
  return { W, H, rows, ways };
}

const driver = await Driver.start();
const session = await driver.session([], wrapper);
try {
  await ready(session);
  await waitFor(async () => (await session.execute(() => typeof __kolveStores === "object")).v === true, { what: "the stores" });
  for (const count of COUNTS) {
    await page(session, (p) => (__kolveStores.useDocumentStore.getState().addDoc(p, null), true), namedProject(count));
    await sleep(1500);
    const file = path.join(out, `tree-${count}.svg`);
    await page(session, exportSvg, file);
    await waitFor(() => fs.existsSync(file) && fs.statSync(file).size > 0, { timeout: 30000, what: "the SVG" });
    await sleep(500);
    const svg = fs.readFileSync(file, "utf8");
    const noText = svg.replace(/<text\b[^>]*>.*?<\/text>/g, "");
    for (const scale of SCALES) {
      for (const [name, text] of [
        ["with texts", svg],
        ["no texts", noText],
      ]) {
        const t = await page(session, timeOnePiece, text, scale);
        const f = (x) => x.toFixed(1);
        console.log(
          `${count} nodes ${name} at ${scale}× (${t.W} × ${t.H}): load ${f(t.loaded)}, decode ${f(t.decoded)}, paint ${f(t.first)}, again ${f(t.second)}, undecoded ${f(t.unDecoded)} ms`,
        );
      }
    }
    if (process.env.KOLVE_COMPARE !== "0") {
      for (const scale of SCALES) {
        const r = await page(session, compareBands, svg, scale, Number(process.env.KOLVE_ROWS ?? 256));
        for (const [name, w] of Object.entries(r.ways)) {
          console.log(`${count} nodes at ${scale}× (${r.W} × ${r.H}), ${r.rows} rows, ${name}: ${w.values} values differ (most ${w.most}), band ${w.ms[0]}–${w.ms[1]} ms ${JSON.stringify(w.at)}`);
        }
      }
    }
  }
  console.log(`load ${fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
} finally {
  await session.close();
  await driver.stop();
  fs.rmSync(out, { recursive: true, force: true });
}
