// Real-browser checks of the tree drawing and the rasteriser: each sample is
// drawn as inline SVG and rasterised to PNG in chromium, and both images are
// compared with the references kept beside this file. Set
// KOLVE_UPDATE_REFERENCES=1 to write new references; every run leaves its
// images in $KOLVE_BROWSER_OUT (default: <tmp>/kolve-ui-browser) for a look.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import type * as Harness from "./harness";
import { rasterSize, svgSize, thumbnailScale } from "../drawing/imageExport";
import { renderTreeSvg } from "../drawing/treeSvg";
import { type Session, harnessBundle, openSession } from "./browser.mjs";
import { type Sample, samples } from "./sampleProjects";

declare global {
  interface Window {
    kolveHarness: typeof Harness;
  }
}

const REFERENCES = new URL("./references/", import.meta.url).pathname;
const OUT = process.env.KOLVE_BROWSER_OUT ?? join(tmpdir(), "kolve-ui-browser");
const UPDATE = process.env.KOLVE_UPDATE_REFERENCES === "1";
/** A pixel differs when some channel differs by more than this. */
const CHANNEL_THRESHOLD = 48;
/**
 * Share of differing pixels an image may have (anti-aliasing and hinting of
 * another chromium build). The same build gives identical images; connectors
 * drawn 0.9 units thicker already change about 0.07 % of the pixels.
 */
const MAX_DIFFERING = 0.0002;

const PNG_SIGNATURE = "89504e470d0a1a0a";

let session: Session;
let page: Page;
let viewer: Page;

beforeAll(async () => {
  mkdirSync(OUT, { recursive: true });
  if (UPDATE) mkdirSync(REFERENCES, { recursive: true });
  session = await openSession(await harnessBundle());
  page = session.page;
  viewer = await session.context.newPage();
});

afterAll(async () => {
  await session?.close();
});

async function matchesReference(file: string, b64: string): Promise<void> {
  writeFileSync(join(OUT, file), Buffer.from(b64, "base64"));
  const refPath = join(REFERENCES, file);
  if (UPDATE) {
    writeFileSync(refPath, Buffer.from(b64, "base64"));
    return;
  }
  expect(existsSync(refPath), `reference ${file} is missing (KOLVE_UPDATE_REFERENCES=1 writes it)`).toBe(true);
  const ref = readFileSync(refPath).toString("base64");
  const cmp = await page.evaluate(
    ([a, r, t]) => window.kolveHarness.compare(a, r, t),
    [b64, ref, CHANNEL_THRESHOLD] as const,
  );
  expect([cmp.width, cmp.height], `${file}: size`).toEqual([cmp.refWidth, cmp.refHeight]);
  if (process.env.KOLVE_BROWSER_VERBOSE) console.log(file, cmp.differing, cmp.total);
  expect(cmp.differing / cmp.total, `${file}: share of differing pixels`).toBeLessThan(MAX_DIFFERING);
}

async function browserSvg(sample: Sample): Promise<string> {
  return page.evaluate(([p, o]) => window.kolveHarness.svg(p, o), [sample.project, sample.options] as const);
}

describe.each(samples)("$name", (sample) => {
  it("draws the same markup in the browser as in node, and shows it as the reference does", async () => {
    const markup = await browserSvg(sample);
    expect(markup).toBe(renderTreeSvg(sample.project, sample.options));
    writeFileSync(join(OUT, `${sample.name}.svg`), markup);
    await viewer.setContent(`<!doctype html><html><body style="margin:0;background:#888">${markup}</body></html>`);
    const shot = await viewer.locator("svg").screenshot({ type: "png" });
    await matchesReference(`${sample.name}.svg.png`, shot.toString("base64"));
  });

  it("rasterises to a PNG of the drawing's size that matches the reference", async () => {
    const markup = renderTreeSvg(sample.project, sample.options);
    const b64 = await page.evaluate(([m]) => window.kolveHarness.png(m, 1), [markup] as const);
    expect(Buffer.from(b64, "base64").subarray(0, 8).toString("hex")).toBe(PNG_SIGNATURE);
    const { width, height } = svgSize(markup);
    expect(await page.evaluate(([p]) => window.kolveHarness.pngSize(p), [b64] as const)).toEqual(
      rasterSize(width, height, 1),
    );
    await matchesReference(`${sample.name}.png`, b64);
  });
});

describe("rasteriser", () => {
  it("caps the longer side at 16000 pixels", async () => {
    const markup = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 5000 50" width="5000" height="50"><rect width="5000" height="50" fill="#c2338b"/></svg>`;
    const b64 = await page.evaluate(([m]) => window.kolveHarness.png(m, 4), [markup] as const);
    expect(await page.evaluate(([p]) => window.kolveHarness.pngSize(p), [b64] as const)).toEqual({ width: 16000, height: 160 });
  });

  it("rasterises markup without a size onto a 1 × 1 canvas", async () => {
    const markup = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10"/></svg>`;
    const b64 = await page.evaluate(([m]) => window.kolveHarness.png(m, 3), [markup] as const);
    expect(await page.evaluate(([p]) => window.kolveHarness.pngSize(p), [b64] as const)).toEqual({ width: 1, height: 1 });
  });

  it("rejects markup that does not load as an image", async () => {
    expect(await page.evaluate(() => window.kolveHarness.pngFailure("<svg", 1))).toBe("SVG 载入失败");
  });
});

describe("thumbnail", () => {
  it.each(samples.filter((s) => s.name.endsWith("merged") || s.name === "template-poison"))(
    "of $name decodes to a PNG whose longer side is 512",
    async (sample) => {
      const thumb = await page.evaluate(([p]) => window.kolveHarness.thumbnail(p), [sample.project] as const);
      expect(thumb).not.toBeNull();
      expect(thumb!.png).toBeTruthy();
      const bytes = Buffer.from(thumb!.png!, "base64");
      expect(bytes.subarray(0, 8).toString("hex")).toBe(PNG_SIGNATURE);
      const got = await page.evaluate(([p]) => window.kolveHarness.pngSize(p), [thumb!.png!] as const);
      const { width, height } = thumb!.size;
      expect(Math.max(got.width, got.height)).toBe(512);
      expect(got).toEqual(rasterSize(width, height, thumbnailScale(width, height)));
      await matchesReference(`thumbnail-${sample.name}.png`, thumb!.png!);
    },
  );
});

describe("saved project file", () => {
  it("carries a thumbnail that decodes to a PNG whose longer side is 512, and the drawing as SVG", async () => {
    const sample = samples.find((s) => s.name === "shapes-merged")!;
    const file = await page.evaluate(([p]) => window.kolveHarness.savedFile(p, "/home/u/储罐.kol"), [sample.project] as const);
    expect(Object.keys(file).slice(-2)).toEqual(["thumbnailSvg", "thumbnail"]);
    const markup = Buffer.from(String(file.thumbnailSvg), "base64").toString("utf8");
    const named = { ...sample.project, meta: { ...sample.project.meta, name: "储罐" } };
    expect(markup).toBe(renderTreeSvg(named, { scope: "merged", labelMode: "full", margin: 48 }));
    const png = String(file.thumbnail);
    expect(Buffer.from(png, "base64").subarray(0, 8).toString("hex")).toBe(PNG_SIGNATURE);
    const { width, height } = svgSize(markup);
    const got = await page.evaluate(([p]) => window.kolveHarness.pngSize(p), [png] as const);
    expect(got).toEqual(rasterSize(width, height, thumbnailScale(width, height)));
    expect(got.width).toBe(512);
  });
});
