// Frame times of the canvas while panning and zooming generated trees of 200,
// 1000 and 3000 nodes: an in-page timer takes the interval between animation
// frames while one pan or wheel step is sent per frame, and the time the
// page's script, style and layout work takes for that step.
import type { Page } from "playwright-core";
import type * as CanvasHarness from "./canvasHarness";
import { type Session, harnessBundle, openSession } from "./browser.mjs";

declare global {
  interface Window {
    kolveCanvas: typeof CanvasHarness;
  }
}

let session: Session;
let page: Page;

beforeAll(async () => {
  session = await openSession(await harnessBundle("browser-tests/canvasHarness.tsx", "kolveCanvas"));
  page = session.page;
  await page.evaluate(() => window.kolveCanvas.mount());
});

afterAll(async () => {
  await session?.close();
});

const FRAMES = Number(process.env.KOLVE_FRAMES ?? 240);
const rows: string[] = [];

it.each((process.env.KOLVE_SIZES ?? "200,1000,3000").split(",").map(Number))("pans and zooms a tree of %i nodes", async (size) => {
  const nodes = await page.evaluate((n) => window.kolveCanvas.openGenerated(n), size);
  await page.waitForTimeout(1500);
  const instances = await page.locator('[data-testid="tree-canvas"] [data-key]').count();
  const pan = await page.evaluate((f) => window.kolveCanvas.measureFrames("pan", f), FRAMES);
  const zoom = await page.evaluate((f) => window.kolveCanvas.measureFrames("zoom", f), FRAMES);
  const f = (x: number) => x.toFixed(1);
  rows.push(
    `| ${nodes} nodes, ${instances} instances | ${f(pan.p50)} / ${f(pan.p95)} | ${f(pan.workP50)} / ${f(pan.workP95)} | ${f(zoom.p50)} / ${f(zoom.p95)} | ${f(zoom.workP50)} / ${f(zoom.workP95)} |`,
  );
  expect(pan.frames).toBe(FRAMES);
});

afterAll(() => {
  console.log(
    ["| tree | pan frame p50 / p95 (ms) | pan work p50 / p95 | zoom frame p50 / p95 | zoom work p50 / p95 |", "|---|---|---|---|---|", ...rows].join("\n"),
  );
});
