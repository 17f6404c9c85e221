// A pan and a wheel zoom of a large view in the real program: while the real
// pointer (xdotool) drags or wheels, a picture of the drawing stands in for
// the hidden SVG; once the view rests the live drawing is back, with the
// camera the gesture left. Needs a screen with room for a 1920 × 1080 window:
//   KOLVE_E2E_SCREEN=1920x1200x24 e2e/host/with-display node --test e2e/ui/canvas-picture.test.mjs
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, test } from "node:test";
import { Driver, ready, sleep, waitFor } from "../host/webdriver.mjs";
import { wrapper } from "../host/rig.mjs";
import { sessionHelpers } from "./page-rig.mjs";
import { namedProject } from "./generated-tree.mjs";

let driver;
let session;
let windowId;
let centre;
const { page } = sessionHelpers(() => session);
const xdo = (...args) => execFileSync("xdotool", args.map(String), { stdio: "pipe" }).toString();
/** What the canvas shows: the picture or the drawing, and the drawing's camera. */
const state = () =>
  page(() => {
    const host = document.querySelector('[data-testid="tree-canvas"]');
    const svg = host.querySelector("svg");
    const view = host.getBoundingClientRect();
    const drawing = svg.getBoundingClientRect();
    const m = /translate\(([-\d.e]+) ([-\d.e]+)\) scale\(([-\d.e]+)\)/.exec(host.querySelector("[data-camera]").getAttribute("transform"));
    return {
      picture: host.querySelector("[data-canvas-picture]") !== null,
      // out of the view or invisible: nothing of it can show
      svgHidden:
        getComputedStyle(svg).visibility === "hidden" ||
        drawing.right <= view.left ||
        drawing.left >= view.right ||
        drawing.bottom <= view.top ||
        drawing.top >= view.bottom,
      camera: { tx: Number(m[1]), ty: Number(m[2]), k: Number(m[3]) },
      zoom: host.querySelector('[data-testid="zoom-percent"]').textContent,
    };
  });

before(async () => {
  driver = await Driver.start();
  session = await driver.session([], wrapper);
  await ready(session);
  await waitFor(() => page(() => typeof __kolveStores === "object"), {
    what: "the stores",
  });
  const ids = await waitFor(
    () => {
      try {
        return xdo("search", "--onlyvisible", "--name", "^Kolve$").trim().split("\n").filter(Boolean);
      } catch {
        return null;
      }
    },
    { what: "the program's window", timeout: 20000 },
  );
  windowId = ids[ids.length - 1];
  await session.request("POST", "/window/rect", {
    x: 0,
    y: 0,
    width: 1920,
    height: 1080,
  });
  const project = namedProject(1142);
  await page((p) => {
    __kolveStores.useDocumentStore.getState().addDoc(p, null);
    __kolveStores.useUiStore.getState().setAiCollapsed(true);
    return true;
  }, project);
  await waitFor(() => page(() => document.querySelectorAll('[data-testid="tree-canvas"] [data-node-id]').length > 0), { what: "the drawing" });
  await sleep(1000);
  // a node in the middle of the tree centred at zoom 1, then wheeled out to 47 %: labels drawn, the view full of nodes
  const middle = Object.keys(project.tree.nodes).find((id) => id.startsWith("M")) ?? "T";
  await page((id) => {
    __kolveStores.useUiStore.getState().requestFocusNode(id);
    return true;
  }, middle);
  await sleep(1000);
  const win = await session.request("GET", "/window/rect");
  const box = await page(() => {
    const r = document.querySelector('[data-testid="tree-canvas"]').getBoundingClientRect();
    return { left: r.left, top: r.top, w: r.width, h: r.height };
  });
  assert.ok(box.w * box.h >= 600000, `a large view (${box.w} × ${box.h})`);
  centre = {
    x: Math.round(win.x + box.left + box.w / 2),
    y: Math.round(win.y + box.top + box.h / 2),
  };
  xdo("windowfocus", "--sync", windowId);
  xdo("mousemove", centre.x, centre.y);
  for (let i = 0; i < 8; i++) xdo("click", "--delay", 60, 5);
  await sleep(1200);
});

after(async () => {
  if (session) await session.close();
  if (driver) await driver.stop();
});

test("a pan shows the picture while the pointer drags and the drawing again at the rest, moved by the drag", async () => {
  const before = await state();
  assert.equal(before.picture, false);
  // the pointer pressed and moved to and fro by 2 × 1 px steps until the picture shows (however busy the
  // machine), then on to 120 × 60 px from the press
  xdo("mousemove", centre.x, centre.y, "mousedown", 1);
  const seen = [];
  for (let i = 0; i < 400 && !seen.some((s) => s.picture); i++) {
    const d = i % 2 === 0 ? 1 : 0;
    xdo("mousemove", centre.x + 2 * d, centre.y + d);
    seen.push(await state());
  }
  for (let i = 1; i <= 20; i++) {
    xdo("mousemove", centre.x + 6 * i, centre.y + 3 * i);
    seen.push(await state());
  }
  xdo("mouseup", 1);
  assert.ok(
    seen.some((s) => s.picture && s.svgHidden),
    "the picture stood in for the drawing during the drag",
  );
  assert.ok(
    seen.every((s) => s.picture === s.svgHidden),
    "the drawing hidden exactly while the picture shows",
  );
  await sleep(800);
  const rest = await state();
  assert.deepEqual([rest.picture, rest.svgHidden], [false, false]);
  assert.ok(
    Math.abs(rest.camera.tx - before.camera.tx - 120) < 0.5 && Math.abs(rest.camera.ty - before.camera.ty - 60) < 0.5,
    JSON.stringify({ before, rest }),
  );
  assert.equal(rest.camera.k, before.camera.k);
});

test("a wheel zoom shows the picture while the wheel turns and the drawing at the new zoom at the rest", async () => {
  const before = await state();
  // wheel clicks in, one at a time, until the picture shows (at most ten), once the tiles the pointer's
  // hover mark changed are made again
  xdo("mousemove", centre.x, centre.y);
  await sleep(1000);
  const seen = [];
  let clicks = 0;
  while (clicks < 10 && !seen.some((s) => s.picture)) {
    xdo("click", 4);
    clicks++;
    seen.push(await state());
  }
  assert.ok(
    seen.some((s) => s.picture && s.svgHidden),
    "the picture stood in for the drawing during the zoom",
  );
  await sleep(800);
  const rest = await state();
  assert.deepEqual([rest.picture, rest.svgHidden], [false, false]);
  // each click in zooms by 1.1 about the pointer
  assert.ok(Math.abs(rest.camera.k / before.camera.k - 1.1 ** clicks) < 1e-6, JSON.stringify({ clicks, before: before.camera, rest: rest.camera }));
  assert.equal(rest.zoom, `${Math.round(rest.camera.k * 100)}%`);
});

test("a wheel zoom that rests between clicks with the pointer on a gate shows the picture again at the first click after each rest", async () => {
  // an unselected gate near the middle of the view: its hover glow and handles show at every rest
  const gate = await page(() => {
    const host = document.querySelector('[data-testid="tree-canvas"]');
    const v = host.getBoundingClientRect();
    let best = null;
    for (const g of host.querySelectorAll("[data-node-id]")) {
      const id = g.getAttribute("data-node-id");
      if (!id.startsWith("M") || host.querySelector(`[data-handle="resize"][data-id="${id}"]`)) continue;
      const r = g.getBoundingClientRect();
      if (r.width === 0 || r.left < v.left + 100 || r.right > v.right - 250 || r.top < v.top + 80 || r.bottom > v.bottom - 80) continue;
      const d = Math.hypot(r.left + r.width / 2 - (v.left + v.width / 2), r.top + r.height / 2 - (v.top + v.height / 2));
      if (!best || d < best.d) best = { d, x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
    }
    return best;
  });
  assert.ok(gate, "an unselected gate in the view");
  const win = await session.request("GET", "/window/rect");
  xdo("mousemove", win.x + gate.x, win.y + gate.y);
  const hoverShows = () =>
    waitFor(() => page(() => document.querySelector('[data-testid="tree-canvas"] [data-handle="port"]') !== null), { what: "the gate's hover handles" });
  await hoverShows();
  await sleep(1000);
  // the first clicks: until the picture shows (the tiles of the view made at rest, however busy the machine)
  let clicks = 0;
  let shown = false;
  while (clicks < 10 && !shown) {
    xdo("click", 4);
    clicks++;
    shown = (await state()).picture;
  }
  assert.ok(shown, "the picture stood in for the drawing during the first clicks");
  for (let rest = 0; rest < 2; rest++) {
    // the rest: the drawing at the new zoom, the hover mark on the gate again
    await waitFor(async () => !(await state()).picture, { what: "the rest" });
    await hoverShows();
    await sleep(150);
    // watched in the page, so that a busy machine's late look cannot miss it (or see it gone at the next rest)
    await page(() => {
      const host = document.querySelector('[data-testid="tree-canvas"]');
      window.__kolvePictureSeen = false;
      const seen = new MutationObserver(() => {
        if (!host.querySelector("[data-canvas-picture]")) return;
        window.__kolvePictureSeen = true;
        seen.disconnect();
      });
      seen.observe(host, { childList: true, subtree: true });
      return true;
    });
    xdo("click", 4);
    await waitFor(() => page(() => window.__kolvePictureSeen), { what: `the picture at the first click after rest ${rest + 1}` });
  }
  await sleep(800);
  assert.equal((await state()).picture, false);
  // back out to the zoom the next tests start at
  xdo("click", "--repeat", clicks + 2, "--delay", 30, 5);
  await sleep(1200);
});

test("the picture is the drawing as it stands: ready before the pan, made again after a node is renamed and selected", async () => {
  // the tiles of the view made first, so that the change changes what they hold
  await sleep(1500);
  // a node near the middle of the view renamed and selected, then a moment's rest
  const node = await page(() => {
    const host = document.querySelector('[data-testid="tree-canvas"]').getBoundingClientRect();
    const mid = {
      x: host.left + host.width / 2,
      y: host.top + host.height / 2,
    };
    const d = (r) => Math.hypot(r.left + r.width / 2 - mid.x - 200, r.top + r.height / 2 - mid.y);
    const groups = [...document.querySelectorAll('[data-testid="tree-canvas"] [data-node-id]')].filter((g) => g.textContent.trim() !== "");
    const g = groups.sort((a, b) => d(a.getBoundingClientRect()) - d(b.getBoundingClientRect()))[0];
    const store = __kolveStores.useDocumentStore.getState();
    const inst = store.docs[store.activeId];
    const path = [inst.project.tree.topEventId];
    // the node's path: up its parents (the generated tree holds each node once)
    const parentOf = (id) => Object.values(inst.project.tree.nodes).find((n) => (n.children ?? []).includes(id))?.id;
    for (let id = g.dataset.nodeId; id && id !== path[0]; id = parentOf(id)) path.splice(1, 0, id);
    store.selectPath(path);
    store.rename(g.dataset.nodeId, "改过名字的节点");
    return { id: g.dataset.nodeId };
  });
  await sleep(1500);
  const box = await page((id) => {
    const r = document.querySelector(`[data-testid="tree-canvas"] [data-node-id="${id}"]`).getBoundingClientRect();
    const v = document.querySelector('[data-testid="tree-canvas"]').getBoundingClientRect();
    return {
      node: {
        left: r.left - 8,
        top: r.top - 8,
        right: r.right + 8,
        bottom: r.bottom + 8,
      },
      view: {
        left: v.left,
        top: v.top,
        right: v.right - 200,
        bottom: v.bottom - 60,
      },
    };
  }, node.id);
  // the pointer on the background near the middle, away from every node (no hover mark, no tooltip)
  const spot = await page(() => {
    const host = document.querySelector('[data-testid="tree-canvas"]');
    const r = host.getBoundingClientRect();
    const clear = (x, y) => {
      for (const [dx, dy] of [
        [0, 0],
        [-24, 0],
        [24, 0],
        [0, -24],
        [0, 24],
      ]) {
        const el = document.elementFromPoint(x + dx, y + dy);
        if (!el || !host.contains(el) || el.closest("[data-key], [data-handle], [data-box], button, [data-kolve-overlay]")) return false;
      }
      return true;
    };
    for (let d = 0; d < 300; d += 12)
      for (const [sx, sy] of [
        [1, 0],
        [-1, 0],
        [0, 1],
        [0, -1],
        [1, 1],
        [-1, -1],
        [1, -1],
        [-1, 1],
      ]) {
        const x = r.left + r.width / 2 + sx * d;
        const y = r.top + r.height / 2 + sy * d;
        if (clear(x, y))
          return {
            x: Math.round(x - r.left - r.width / 2),
            y: Math.round(y - r.top - r.height / 2),
          };
      }
    return null;
  });
  assert.ok(spot, "a stretch of background near the middle of the view");
  const at = { x: centre.x + spot.x, y: centre.y + spot.y };
  xdo("mousemove", at.x, at.y);
  await sleep(300);
  const live = await session.request("GET", "/screenshot");
  assert.equal((await state()).picture, false);
  // one step and back: the picture shows from the first step, at the camera the drawing rested at
  const rested = await state();
  const moved = (s) => s.camera.tx !== rested.camera.tx || s.camera.ty !== rested.camera.ty;
  xdo("mousedown", 1, "mousemove", at.x + 4, at.y + 2);
  const first = await waitFor(
    async () => {
      const s = await state();
      return moved(s) ? s : null;
    },
    { what: "the pan's first step" },
  );
  // back where it started (a gesture of its own, if the first one has rested meanwhile): the picture,
  // read from the page two frames after the pointer's move, against the live drawing's screenshot
  const readBack = page(
    async (live, boxes) => {
      await new Promise((res) => {
        const on = () => {
          window.removeEventListener("pointermove", on, true);
          requestAnimationFrame(() => requestAnimationFrame(res));
        };
        window.addEventListener("pointermove", on, true);
      });
      const host = document.querySelector('[data-testid="tree-canvas"]');
      const picture = host.querySelector("[data-canvas-picture]");
      if (!picture) return { gone: true };
      const v = host.getBoundingClientRect();
      // the picture as it shows: over the canvas's own background; a canvas of the view's size, or one
      // bitmap moved over the view by its transform (at the tiles' own zoom, a translation)
      const bitmap = picture.tagName === "CANVAS" ? picture : picture.querySelector("canvas");
      if (!bitmap) return { gone: true };
      const moved = /translate\(([-\d.e]+)px, ([-\d.e]+)px\)/.exec(bitmap.style.transform);
      const over = document.createElement("canvas");
      over.width = Math.round(v.width);
      over.height = Math.round(v.height);
      const octx = over.getContext("2d");
      octx.fillStyle = getComputedStyle(host).backgroundColor;
      octx.fillRect(0, 0, over.width, over.height);
      octx.drawImage(bitmap, moved ? Number(moved[1]) : 0, moved ? Number(moved[2]) : 0);
      const shown = octx.getImageData(0, 0, over.width, over.height);
      const img = new Image();
      img.src = "data:image/png;base64," + live;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.width;
      c.height = img.height;
      const ctx = c.getContext("2d");
      ctx.drawImage(img, 0, 0);
      const was = ctx.getImageData(0, 0, c.width, c.height);
      // the share of a box's pixels that differ by more than 64 levels, with the picture shifted by (dx, dy)
      const share = (box, dx, dy) => {
        let n = 0;
        let off = 0;
        for (let y = Math.max(0, Math.round(box.top)); y < Math.min(was.height, Math.round(box.bottom)); y++)
          for (let x = Math.max(0, Math.round(box.left)); x < Math.min(was.width, Math.round(box.right)); x++) {
            const px = x - Math.round(v.left) + dx;
            const py = y - Math.round(v.top) + dy;
            if (px < 0 || py < 0 || px >= shown.width || py >= shown.height) continue;
            const i = 4 * (y * was.width + x);
            const j = 4 * (py * shown.width + px);
            n++;
            if ([0, 1, 2].some((k) => Math.abs(was.data[i + k] - shown.data[j + k]) > 64)) off++;
          }
        return n > 0 ? off / n : 1;
      };
      // a busy machine may read the picture a step before the pan is back: the shift that fits best,
      // within the steps the pointer made (a drawing as it was before the change fits at none)
      let best = { dx: 0, dy: 0, node: share(boxes[0], 0, 0) };
      for (let dy = -3; dy <= 3; dy++)
        for (let dx = -5; dx <= 5; dx++) {
          const node = share(boxes[0], dx, dy);
          if (node < best.node) best = { dx, dy, node };
        }
      return { shares: [best.node, share(boxes[1], best.dx, best.dy)] };
    },
    live,
    [box.node, box.view],
  );
  await sleep(200);
  xdo("mousemove", at.x, at.y);
  const read = await readBack;
  xdo("mouseup", 1);
  assert.ok(first.picture && first.svgHidden, "the picture shows from the pan's first step");
  assert.ok(!read.gone, "and again on the way back");
  const [nodeShare, viewShare] = read.shares;
  // antialiasing of strokes and glyphs differs a little; a node drawn as it was before the change differs in its glyphs
  assert.ok(nodeShare < 0.05, `the changed node as the live drawing shows it (${(100 * nodeShare).toFixed(2)} % of its pixels differ)`);
  assert.ok(viewShare < 0.01, `the view as the live drawing shows it (${(100 * viewShare).toFixed(2)} % of its pixels differ)`);
  await sleep(800);
});

test("a move the canvas makes itself (the fit button's) draws the live drawing throughout, with no picture made", async () => {
  await page(() => {
    document.querySelector('[data-testid="tree-canvas"] button[aria-label="适应窗口"]').click();
    return true;
  });
  const seen = [];
  for (let i = 0; i < 15; i++) {
    seen.push(await state());
    await sleep(30);
  }
  await sleep(800);
  const rest = await state();
  assert.ok(
    seen.every((s) => !s.picture && !s.svgHidden),
    JSON.stringify(seen.filter((s) => s.picture)),
  );
  assert.ok(rest.camera.k < 0.47, "the fit zoomed out to the whole tree");
});
