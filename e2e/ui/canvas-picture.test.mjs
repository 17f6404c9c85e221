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
    const m = /translate\(([-\d.e]+) ([-\d.e]+)\) scale\(([-\d.e]+)\)/.exec(host.querySelector("[data-camera]").getAttribute("transform"));
    return {
      picture: host.querySelector("[data-canvas-picture]") !== null,
      svgHidden: getComputedStyle(svg).visibility === "hidden",
      camera: { tx: Number(m[1]), ty: Number(m[2]), k: Number(m[3]) },
      zoom: host.querySelector('[data-testid="zoom-percent"]').textContent,
    };
  });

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
  await session.request("POST", "/window/rect", { x: 0, y: 0, width: 1920, height: 1080 });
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
  centre = { x: Math.round(win.x + box.left + box.w / 2), y: Math.round(win.y + box.top + box.h / 2) };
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
  assert.ok(seen.some((s) => s.picture && s.svgHidden), "the picture stood in for the drawing during the drag");
  assert.ok(seen.every((s) => s.picture === s.svgHidden), "the drawing hidden exactly while the picture shows");
  await sleep(800);
  const rest = await state();
  assert.deepEqual([rest.picture, rest.svgHidden], [false, false]);
  assert.ok(Math.abs(rest.camera.tx - before.camera.tx - 120) < 0.5 && Math.abs(rest.camera.ty - before.camera.ty - 60) < 0.5, JSON.stringify({ before, rest }));
  assert.equal(rest.camera.k, before.camera.k);
});

test("a wheel zoom shows the picture while the wheel turns and the drawing at the new zoom at the rest", async () => {
  const before = await state();
  // wheel clicks in, one at a time, until the picture shows (at most ten)
  xdo("mousemove", centre.x, centre.y);
  const seen = [];
  let clicks = 0;
  while (clicks < 10 && !seen.some((s) => s.picture)) {
    xdo("click", 4);
    clicks++;
    seen.push(await state());
  }
  assert.ok(seen.some((s) => s.picture && s.svgHidden), "the picture stood in for the drawing during the zoom");
  await sleep(800);
  const rest = await state();
  assert.deepEqual([rest.picture, rest.svgHidden], [false, false]);
  // each click in zooms by 1.1 about the pointer
  assert.ok(Math.abs(rest.camera.k / before.camera.k - 1.1 ** clicks) < 1e-6, JSON.stringify({ clicks, before: before.camera, rest: rest.camera }));
  assert.equal(rest.zoom, `${Math.round(rest.camera.k * 100)}%`);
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
  assert.ok(seen.every((s) => !s.picture && !s.svgHidden), JSON.stringify(seen.filter((s) => s.picture)));
  assert.ok(rest.camera.k < 0.47, "the fit zoomed out to the whole tree");
});
