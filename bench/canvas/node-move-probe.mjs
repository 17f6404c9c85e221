// What moving drawn nodes costs the web view, in the real program (WebKitGTK
// under Xvfb): a page of 300 nodes shaped like the canvas's (gates: a box with
// the shadow filter, an HTML label, an id; events: a circle with the shadow,
// an id, a label of one or two lines of Chinese characters, a probability
// pill), inside a camera group at 50 %; 200 of them moved by 30 scene units
// and back, the time from the change to the next painted frame, in several
// forms of the same drawing:
//   abs     every element at its scene position, a move sets each one's x / y / d
//   group   each node a <g transform="translate(x y)">, drawn about its anchor
//   nested  each node an <svg x y> of its own inside the scene
//   cssg    each node a <g> moved by a CSS transform
//   fo      each node an HTML box moved by a CSS transform, holding an <svg> of its own, in one foreignObject of the scene
//   fogrid  each node an HTML box placed by its margins in a grid of one cell, holding an <svg> of its own, in one foreignObject
//   html    each node an HTML box moved by a CSS transform, holding an <svg> of its own
// Each form's window is saved (the nodes moved and back) and compared pixel by pixel
// with the first form's (KOLVE_SHOTS=dir keeps them). Figures only, not a test:
//   KOLVE_E2E_SCREEN=1920x1200x24 KOLVE_WINDOW=1920x1080 e2e/host/with-display node bench/canvas/node-move-probe.mjs [form…]
// A form may name parts to leave out after a dash: "abs-filter", "abs-fo" (the HTML labels), "abs-text";
// "-half" draws it at 100 %, the nodes at half units and the camera at a quarter pixel ("abs-half");
// "-zoom40" draws it at 40.19 % with the camera at a fraction of a pixel; "-snap" places the groups of "cssg" and "html" at whole device pixels, the rest drawn into the content.
import fs from "node:fs";
import { Driver, ready, sleep, waitFor } from "../../e2e/host/webdriver.mjs";
import { wrapper } from "../../e2e/host/rig.mjs";

const FORMS = process.argv.slice(2).length ? process.argv.slice(2) : ["abs", "group", "nested", "html"];
const ROUNDS = Number(process.env.KOLVE_ROUNDS ?? 12);

async function page(session, fn, ...args) {
  const r = await session.execute(fn, ...args);
  if (!r.ok) throw new Error(`page rejected: ${JSON.stringify(r.v)}`);
  return r.v;
}

/** In the page: draws the probe's scene in `form` over the window. */
function build(formName) {
  document.getElementById("probe-host")?.remove();
  // "abs-filter-fo": the form "abs" without the shadow filters and the HTML labels
  const [form, ...strip] = formName.split("-");
  const NS = "http://www.w3.org/2000/svg";
  // "-half": at 100 %, the nodes at half units and the camera at a quarter pixel (as a focus may leave them)
  const half = strip.includes("half");
  // "-zoom40": at the bench's zoom of 40.19 %, the camera at a fraction of a pixel
  const zoom40 = strip.includes("zoom40");
  const K = half ? 1 : zoom40 ? 0.4019 : 0.5;
  const TX = half ? 12.25 : zoom40 ? 12.37 : 12;
  const SANS = `"PingFang SC", "Hiragino Sans GB", "Microsoft YaHei", "Noto Sans CJK SC", "Source Han Sans SC", system-ui, sans-serif`;
  const MONO = `"SF Mono", ui-monospace, Consolas, monospace`;
  const chars = "泵阀门压力传感器失效电源控制回路故障冷却系统管道泄漏报警装置误动作人员操作失误";
  let seed = 7;
  const rnd = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff;
  const label = () => {
    const n = 4 + Math.floor(rnd() * 9);
    let s = "";
    for (let i = 0; i < n; i++) s += chars[Math.floor(rnd() * chars.length)];
    return s;
  };
  const nodes = [];
  for (let i = 0; i < 300; i++) {
    const col = i % 25;
    const row = Math.floor(i / 25);
    nodes.push({
      id: (i % 3 === 0 ? "G" : "E") + (i + 1),
      gate: i % 3 === 0,
      x: 80 + col * 150 + (half ? 0.5 : 0),
      y: 60 + row * 170,
      label: label(),
      prob: 1e-3 * (1 + rnd()),
    });
  }
  const host = document.createElement("div");
  host.id = "probe-host";
  host.style.cssText = "position:fixed;inset:0;z-index:100000;background:#fff;overflow:hidden";
  document.body.appendChild(host);
  const svg = document.createElementNS(NS, "svg");
  svg.setAttribute("width", "100%");
  svg.setAttribute("height", "100%");
  svg.style.cssText = "position:absolute;inset:0;display:block";
  // the canvas's shadow bands (ui/editor/NodeShadow.tsx)
  const BANDS_CSS = [
    "g[data-shade] * { fill: #16202E; stroke: #16202E; stroke-dasharray: none; stroke-linejoin: round; fill-opacity: 0 }",
    'g[data-shade="1"] * { fill-opacity: 0.04; stroke-width: 2.8px; stroke-opacity: 0.027 }',
    'g[data-shade="2"] * { stroke-width: 4.6px; stroke-opacity: 0.022 }',
    'g[data-shade="3"] * { stroke-width: 6.8px; stroke-opacity: 0.01 }',
    'g[data-shade] [fill="none"] { fill: none }',
    // "-bands2": two bands
    'g[data-shade="a"] * { fill-opacity: 0.045; stroke-width: 3.4px; stroke-opacity: 0.04 }',
    'g[data-shade="b"] * { stroke-width: 6.4px; stroke-opacity: 0.015 }',
  ].join("\n");
  svg.innerHTML = `<style>${BANDS_CSS}</style><defs><filter id="probeShadow" x="-40%" y="-40%" width="180%" height="180%"><feDropShadow dx="0" dy="1" stdDeviation="1.4" flood-color="#16202E" flood-opacity="0.14"/></filter></defs>`;
  host.appendChild(svg);
  const camera = document.createElementNS(NS, "g");
  camera.setAttribute("transform", `translate(${TX} 8) scale(${K})`);
  svg.appendChild(camera);
  // The markup of one node about (ox, oy): at the scene position for "abs", about 0 0 for the others.
  const markup = (n, ox, oy) => {
    if (n.gate) {
      const w = 112;
      return (
        `<g filter="url(#probeShadow)"><rect x="${ox - w / 2}" y="${oy - 24}" width="${w}" height="48" rx="4" fill="#fff" stroke="#2A6FB0" stroke-width="1.6"/></g>` +
        `<foreignObject x="${ox - w / 2}" y="${oy - 24}" width="${w}" height="48" style="pointer-events:none"><div xmlns="http://www.w3.org/1999/xhtml" style="height:100%;display:flex;align-items:center;justify-content:center;text-align:center;padding:0 4px;box-sizing:border-box;font:12px/1.25 ${SANS.replace(/"/g, "'")};color:#1F2733;word-break:break-word"><span style="display:-webkit-box;-webkit-line-clamp:2;-webkit-box-orient:vertical;overflow:hidden;overflow-wrap:anywhere">${n.label}</span></div></foreignObject>` +
        `<text x="${ox + w / 2 + 4}" y="${oy + 24}" font-size="9.5" font-weight="600" font-family='${MONO}' fill="#4A5566">${n.id}</text>`
      );
    }
    const r = 28;
    const lines = n.label.length > 6 ? [n.label.slice(0, 6), n.label.slice(6)] : [n.label];
    const pillY = oy + r + 15 + 13 * 2 + 12;
    const txt = n.prob.toExponential(2);
    const pw = 6.2 * txt.length + 12;
    return (
      `<g filter="url(#probeShadow)"><circle cx="${ox}" cy="${oy}" r="${r}" fill="#fff" stroke="#2A6FB0" stroke-width="1.6"/></g>` +
      `<text x="${ox}" y="${oy + 4}" text-anchor="middle" font-size="11" font-family='${MONO}' fill="#1F2733">${n.id}</text>` +
      lines
        .map((l, i) => `<text x="${ox}" y="${oy + r + 15 + i * 13}" text-anchor="middle" font-size="11" font-family='${SANS}' fill="#4A5566">${l}</text>`)
        .join("") +
      `<g><rect x="${ox - pw / 2}" y="${pillY - 8}" width="${pw}" height="16" rx="8" fill="#1A1E27"/><text x="${ox}" y="${pillY + 3.3}" text-anchor="middle" font-size="9.5" font-weight="600" font-family='${MONO}' fill="#fff">${txt}</text></g>`
    );
  };
  const stripped = (n, ox, oy) => {
    let m = markup(n, ox, oy);
    if (strip.includes("filter")) m = m.replace(/ filter="url\(#probeShadow\)"/g, "");
    const bands = strip.includes("bands") ? ["1", "2", "3"] : strip.includes("bands2") ? ["a", "b"] : null;
    if (bands)
      m = m.replace(
        /<g filter="url\(#probeShadow\)">(.*?)<\/g>/g,
        (_all, shape) =>
          `<g data-node-shadow="" transform="translate(0 1)" style="pointer-events:none">${bands.map((b) => `<g data-shade="${b}">${shape}</g>`).join("")}</g><g>${shape}</g>`,
      );
    if (strip.includes("fo")) m = m.replace(/<foreignObject[\s\S]*?<\/foreignObject>/g, "");
    if (strip.includes("text")) m = m.replace(/<text[^>]*>[^<]*<\/text>/g, "");
    return m;
  };
  // "-snap": a node's group placed at whole device pixels from the scene's origin, the rest of
  // its position drawn into its content (a shadow filter's result is aligned by its own origin)
  const snap = strip.includes("snap");
  const place = (n) => {
    if (!snap) return [n.x, n.y, 0, 0];
    const [px, py] = [Math.round(K * n.x) / K, Math.round(K * n.y) / K];
    return [px, py, n.x - px, n.y - py];
  };
  const els = [];
  let layer = null;
  if (form === "fogrid") {
    // one foreignObject in the scene holding a grid whose items all share its one cell, each placed by its margins
    const fo = document.createElementNS(NS, "foreignObject");
    for (const [a, v] of [
      ["x", -500],
      ["y", -500],
      ["width", 5000],
      ["height", 3000],
    ])
      fo.setAttribute(a, v);
    layer = document.createElement("div");
    layer.style.cssText = "display:grid;grid-template:0/0;margin:500px 0 0 500px;width:0;height:0";
    fo.appendChild(layer);
    camera.appendChild(fo);
  }
  if (form === "fo") {
    // one foreignObject in the scene holding an HTML layer
    const FO_AT = 6000;
    const fo = document.createElementNS(NS, "foreignObject");
    for (const [a, v] of [
      ["x", -FO_AT],
      ["y", -FO_AT],
      ["width", 2 * FO_AT],
      ["height", 2 * FO_AT],
    ])
      fo.setAttribute(a, v);
    layer = document.createElement("div");
    layer.style.cssText = `position:absolute;left:${FO_AT}px;top:${FO_AT}px;width:0;height:0`;
    fo.appendChild(layer);
    camera.appendChild(fo);
  }
  if (form === "html") {
    layer = document.createElement("div");
    layer.style.cssText = `position:absolute;left:0;top:0;transform-origin:0 0;transform:translate(${TX}px,8px) scale(${K})`;
    host.appendChild(layer);
  }
  for (const n of nodes) {
    if (form === "abs") {
      const g = document.createElementNS(NS, "g");
      g.innerHTML = stripped(n, n.x, n.y);
      camera.appendChild(g);
      els.push(g);
    } else if (form === "group") {
      const g = document.createElementNS(NS, "g");
      g.setAttribute("transform", `translate(${n.x} ${n.y})`);
      g.innerHTML = stripped(n, 0, 0);
      camera.appendChild(g);
      els.push(g);
    } else if (form === "cssg") {
      const g = document.createElementNS(NS, "g");
      const [px, py, ox, oy] = place(n);
      g.style.transform = `translate(${px}px, ${py}px)`;
      g.innerHTML = stripped(n, ox, oy);
      camera.appendChild(g);
      els.push(g);
    } else if (form === "nested") {
      const s = document.createElementNS(NS, "svg");
      s.setAttribute("x", n.x);
      s.setAttribute("y", n.y);
      s.setAttribute("overflow", "visible");
      s.innerHTML = stripped(n, 0, 0);
      camera.appendChild(s);
      els.push(s);
    } else if (form === "fogrid") {
      const d = document.createElement("div");
      d.style.cssText = `grid-area:1/1;width:0;height:0;margin:${n.y}px 0 0 ${n.x}px`;
      const s = document.createElementNS(NS, "svg");
      s.setAttribute("width", "1");
      s.setAttribute("height", "1");
      s.style.cssText = "display:block;overflow:visible";
      s.innerHTML = stripped(n, 0, 0);
      d.appendChild(s);
      layer.appendChild(d);
      els.push(d);
    } else {
      const d = document.createElement("div");
      const [px, py, ox, oy] = place(n);
      d.style.cssText = `position:absolute;left:0;top:0;width:0;height:0;transform:translate(${px}px,${py}px)`;
      const s = document.createElementNS(NS, "svg");
      s.setAttribute("width", "1");
      s.setAttribute("height", "1");
      s.setAttribute("overflow", "visible");
      s.style.cssText = "position:absolute;left:0;top:0;overflow:visible";
      s.innerHTML = stripped(n, ox, oy);
      d.appendChild(s);
      layer.appendChild(d);
      els.push(d);
    }
  }
  // Moves the first 200 nodes by dx scene units.
  const shiftAttrs = (el, dx) => {
    for (const e of el.querySelectorAll("*")) {
      for (const a of ["x", "cx"]) if (e.hasAttribute(a)) e.setAttribute(a, String(Number(e.getAttribute(a)) + dx));
    }
  };
  window.__probeMove = (dx) => {
    for (let i = 0; i < 200; i++) {
      const n = nodes[i];
      n.x += dx;
      const el = els[i];
      if (form === "abs") shiftAttrs(el, dx);
      else if (form === "group") el.setAttribute("transform", `translate(${n.x} ${n.y})`);
      else if (form === "nested") el.setAttribute("x", n.x);
      else if (form === "fogrid") el.style.margin = `${n.y}px 0 0 ${n.x}px`;
      else if (form === "cssg") el.style.transform = `translate(${place(n)[0]}px, ${place(n)[1]}px)`;
      else el.style.transform = `translate(${place(n)[0]}px,${place(n)[1]}px)`;
    }
  };
  return true;
}

/** In the page: `rounds` moves of 30 and back, each timed from the change to its painted frame. */
async function timeMoves(rounds) {
  const painted = () => new Promise((res) => requestAnimationFrame(() => setTimeout(res, 0)));
  const out = [];
  for (let i = 0; i < 2 * rounds; i++) {
    await painted();
    const t0 = performance.now();
    window.__probeMove(i % 2 === 0 ? 30 : -30);
    await painted();
    out.push(performance.now() - t0);
  }
  return out;
}

/** In the page: how many pixels of two PNG screenshots differ, and where. */
async function diffShots(a, b) {
  const load = (b64) =>
    new Promise((res, rej) => {
      const img = new Image();
      img.onload = () => res(img);
      img.onerror = () => rej(new Error("no image"));
      img.src = "data:image/png;base64," + b64;
    });
  const data = (img) => {
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext("2d");
    ctx.drawImage(img, 0, 0);
    return ctx.getImageData(0, 0, img.width, img.height).data;
  };
  const [ia, ib] = [await load(a), await load(b)];
  if (ia.width !== ib.width || ia.height !== ib.height) return { pixels: -1 };
  const [da, db] = [data(ia), data(ib)];
  let pixels = 0;
  let most = 0;
  const box = [Infinity, Infinity, -Infinity, -Infinity];
  for (let i = 0; i < da.length; i += 4) {
    const d = Math.max(Math.abs(da[i] - db[i]), Math.abs(da[i + 1] - db[i + 1]), Math.abs(da[i + 2] - db[i + 2]));
    if (!d) continue;
    pixels++;
    most = Math.max(most, d);
    const x = (i >> 2) % ia.width;
    const y = Math.floor((i >> 2) / ia.width);
    box[0] = Math.min(box[0], x);
    box[1] = Math.min(box[1], y);
    box[2] = Math.max(box[2], x);
    box[3] = Math.max(box[3], y);
  }
  return { pixels, most, box: pixels ? box : null };
}

const pct = (a, p) => [...a].sort((x, y) => x - y)[Math.min(a.length - 1, Math.max(0, Math.ceil((p / 100) * a.length) - 1))];
const driver = await Driver.start();
const session = await driver.session([], wrapper);
try {
  await ready(session);
  await waitFor(async () => (await session.execute(() => typeof __kolveStores === "object")).v === true, { what: "the stores" });
  if (process.env.KOLVE_WINDOW) {
    const [width, height] = process.env.KOLVE_WINDOW.split("x").map(Number);
    await session.request("POST", "/window/rect", {
      x: 0,
      y: 0,
      width,
      height,
    });
    await sleep(1000);
  }
  const size = await page(session, () => [innerWidth, innerHeight]);
  console.log(`window ${size[0]} × ${size[1]}; load ${fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
  const shots = {};
  // two passes of every form in turn, so that the load falls on each alike
  const times = Object.fromEntries(FORMS.map((f) => [f, []]));
  for (let pass = 0; pass < 2; pass++) {
    for (const form of FORMS) {
      await page(session, build, form);
      await sleep(800);
      times[form].push(...(await page(session, timeMoves, ROUNDS)));
      if (pass === 0) {
        // back where they were built: a "-snap" form draws its content for the place it was built at
        await sleep(400);
        shots[form] = await session.request("GET", "/screenshot");
        if (process.env.KOLVE_SHOTS) {
          fs.mkdirSync(process.env.KOLVE_SHOTS, { recursive: true });
          fs.writeFileSync(`${process.env.KOLVE_SHOTS}/${form}.png`, Buffer.from(shots[form], "base64"));
        }
      }
    }
  }
  for (const form of FORMS) {
    const t = times[form];
    const d = form === FORMS[0] ? null : await page(session, diffShots, shots[FORMS[0]], shots[form]);
    console.log(
      `${form.padEnd(7)} move 200 of 300 by 30: p50 ${pct(t, 50).toFixed(1)}, p95 ${pct(t, 95).toFixed(1)}, max ${Math.max(...t).toFixed(1)} ms` +
        (d ? `; pixels differing from ${FORMS[0]}: ${d.pixels}${d.pixels > 0 ? ` (most ${d.most}, box ${d.box})` : ""}` : ""),
    );
  }
  console.log(`load ${fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
  await page(session, () => (document.getElementById("probe-host")?.remove(), true));
} finally {
  await session.close();
  await driver.stop();
}
