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
import type { DrawingComparison } from "./harness";
import type { Tolerance } from "./imageCompare";
import { type Sample, samples } from "./sampleProjects";

declare global {
  interface Window {
    kolveHarness: typeof Harness;
  }
}

const REFERENCES = new URL("./references/", import.meta.url).pathname;
const OUT = process.env.KOLVE_BROWSER_OUT ?? join(tmpdir(), "kolve-ui-browser");
const UPDATE = process.env.KOLVE_UPDATE_REFERENCES === "1";
const PNG_SIGNATURE = "89504e470d0a1a0a";

let session: Session;
let page: Page;
let viewer: Page;
let bundle: string;

beforeAll(async () => {
  mkdirSync(OUT, { recursive: true });
  if (UPDATE) mkdirSync(REFERENCES, { recursive: true });
  bundle = await harnessBundle();
  session = await openSession(bundle);
  page = session.page;
  viewer = await session.context.newPage();
});

afterAll(async () => {
  await session?.close();
});

function referenceOf(file: string): string {
  const refPath = join(REFERENCES, file);
  expect(existsSync(refPath), `reference ${file} is missing (KOLVE_UPDATE_REFERENCES=1 writes it)`).toBe(true);
  return readFileSync(refPath).toString("base64");
}

async function compareWithReference(file: string, b64: string, tolerance?: Tolerance): Promise<DrawingComparison> {
  const ref = referenceOf(file);
  return page.evaluate(([a, r, t]) => window.kolveHarness.compare(a, r, t), [b64, ref, tolerance] as const);
}

async function matchesReference(file: string, b64: string): Promise<void> {
  writeFileSync(join(OUT, file), Buffer.from(b64, "base64"));
  if (UPDATE) {
    writeFileSync(join(REFERENCES, file), Buffer.from(b64, "base64"));
    return;
  }
  const cmp = await compareWithReference(file, b64);
  if (process.env.KOLVE_BROWSER_VERBOSE) console.log(file, cmp.differing, cmp.largestPatch, cmp.total);
  const diffFile = join(OUT, file.replace(/\.png$/, ".diff.png"));
  if (cmp.diffPng) writeFileSync(diffFile, Buffer.from(cmp.diffPng, "base64"));
  expect(cmp.change, `${file} differs from its reference (differing pixels in red: ${diffFile})`).toBeNull();
}

async function browserSvg(sample: Sample): Promise<string> {
  return page.evaluate(([p, o]) => window.kolveHarness.svg(p, o), [sample.project, sample.options] as const);
}

/** The markup as the web view shows it: inline in a page, screenshot of the drawing. */
async function shown(on: Page, markup: string): Promise<string> {
  await on.setContent(`<!doctype html><html><body style="margin:0;background:#888">${markup}</body></html>`);
  return (await on.locator("svg").screenshot({ type: "png" })).toString("base64");
}

describe.each(samples)("$name", (sample) => {
  it("draws the same markup in the browser as in node, and shows it as the reference does", async () => {
    const markup = await browserSvg(sample);
    expect(markup).toBe(renderTreeSvg(sample.project, sample.options));
    writeFileSync(join(OUT, `${sample.name}.svg`), markup);
    await matchesReference(`${sample.name}.svg.png`, await shown(viewer, markup));
  });

  it("rasterises to a PNG of the drawing's size that matches the reference", async () => {
    const markup = renderTreeSvg(sample.project, sample.options);
    const b64 = await page.evaluate(([m]) => window.kolveHarness.png(m, 1), [markup] as const);
    expect(Buffer.from(b64, "base64").subarray(0, 8).toString("hex")).toBe(PNG_SIGNATURE);
    const { width, height } = svgSize(markup);
    expect(await page.evaluate(([p]) => window.kolveHarness.pngSize(p), [b64] as const)).toEqual(rasterSize(width, height, 1));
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

// The comparison itself, on a real drawing against its real reference: what
// another rasteriser does to an image passes, a changed drawing fails.
describe("image comparison", () => {
  const fire = () => samples.find((s) => s.name === "template-fire")!;
  const fireMarkup = () => renderTreeSvg(fire().project, fire().options);
  const raster = (markup: string) => page.evaluate(([m]) => window.kolveHarness.png(m, 1), [markup] as const);
  /** The markup with one text replaced (which must occur). */
  const edited = (markup: string, from: string, to: string) => {
    expect(markup, from).toContain(from);
    return markup.split(from).join(to);
  };
  const strict: Tolerance = { blur: 0, radius: 0, channel: 48, spread: 0 };

  it("passes the drawing moved by a fraction of a pixel, which changes every anti-aliased edge", async () => {
    const markup = fireMarkup();
    const viewBox = /viewBox="(-?[\d.]+) (-?[\d.]+) /.exec(markup)!;
    const moved = edited(markup, viewBox[0], `viewBox="${Number(viewBox[1]) + 0.4} ${Number(viewBox[2]) + 0.3} `);
    const b64 = await raster(moved);
    const exact = await compareWithReference("template-fire.png", b64, strict);
    if (process.env.KOLVE_BROWSER_VERBOSE) console.log("subpixel", exact.differing, exact.total);
    expect(exact.differing / exact.total, "a pixel-by-pixel count sees the move").toBeGreaterThan(0.0002);
    const cmp = await compareWithReference("template-fire.png", b64);
    if (process.env.KOLVE_BROWSER_VERBOSE) console.log("subpixel tolerant", cmp.differing, cmp.largestPatch);
    expect(cmp.change).toBeNull();
  });

  it("passes drawings shown by a browser that hints fonts differently", async () => {
    const other = await openSession(bundle, ["--font-render-hinting=none", "--disable-font-subpixel-positioning"]);
    try {
      for (const name of ["template-fire", "dynamic-merged", "shapes-merged"]) {
        const sample = samples.find((s) => s.name === name)!;
        const b64 = await shown(other.page, renderTreeSvg(sample.project, sample.options));
        const exact = await compareWithReference(`${name}.svg.png`, b64, strict);
        const cmp = await compareWithReference(`${name}.svg.png`, b64);
        if (process.env.KOLVE_BROWSER_VERBOSE) console.log("hinting", name, exact.differing, exact.total, cmp.differing, cmp.largestPatch);
        expect(cmp.change, name).toBeNull();
      }
    } finally {
      await other.close();
    }
  });

  // X4 is the circle at (300, 240) with its id and name, under M2's
  // connector that ends at (300, 212).
  const changes: { name: string; change: (markup: string) => string }[] = [
    {
      name: "one event moved 4 units to the right",
      change: (m) =>
        edited(
          edited(edited(m, '<circle cx="300" cy="240"', '<circle cx="304" cy="240"'), '<text x="300" y="244"', '<text x="304" y="244"'),
          '<text x="300" y="283"',
          '<text x="304" y="283"',
        ),
    },
    { name: "one connector missing", change: (m) => edited(m, '<path d="M250 184 V204 H293 Q300 204 300 211 V212"></path>', "") },
    {
      name: "one event outlined in another colour",
      change: (m) => edited(m, '<circle cx="300" cy="240" r="28" stroke="#111"', '<circle cx="300" cy="240" r="28" stroke="#c2338b"'),
    },
    {
      name: "one event filled with a pale tint",
      change: (m) =>
        edited(
          m,
          '<circle cx="300" cy="240" r="28" stroke="#111" stroke-width="1.5" fill="#fff"',
          '<circle cx="300" cy="240" r="28" stroke="#111" stroke-width="1.5" fill="#ffd8d8"',
        ),
    },
  ];
  it.each(changes)("fails on $name", async ({ change }) => {
    const cmp = await compareWithReference("template-fire.png", await raster(change(fireMarkup())));
    if (process.env.KOLVE_BROWSER_VERBOSE) console.log("change", cmp.differing, cmp.largestPatch, cmp.change);
    expect(cmp.change).not.toBeNull();
  });
});
