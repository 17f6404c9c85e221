// Starts Debian's chromium through playwright-core (never a downloaded
// browser) with a fresh profile, and loads the harness bundle into a page.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { type BrowserContext, type Page, chromium } from "playwright-core";
import { build } from "vite";

const CHROMIUM = process.env.KOLVE_CHROMIUM ?? "/usr/bin/chromium";

const FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export interface Session {
  context: BrowserContext;
  page: Page;
  close(): Promise<void>;
}

/** The harness and the modules it uses, bundled as one classic script. */
export async function harnessBundle(entry = "browser-tests/harness.ts", name = "kolveHarness"): Promise<string> {
  const root = new URL("..", import.meta.url).pathname;
  const out = await build({
    configFile: false,
    root,
    logLevel: "silent",
    mode: "production",
    oxc: { jsx: { runtime: "automatic", development: false } },
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: {
      write: false,
      minify: false,
      lib: { entry: join(root, entry), formats: ["iife"], name, fileName: "harness" },
    },
  });
  const outputs = Array.isArray(out) ? out : [out];
  for (const o of outputs) {
    if ("output" in o) {
      const chunk = o.output.find((c) => c.type === "chunk");
      if (chunk && chunk.type === "chunk") return chunk.code;
    }
  }
  throw new Error("harness bundle not built");
}

/** A fresh browser with the script loaded; `extraFlags` change how it renders (e.g. font hinting). */
export async function openSession(script: string, extraFlags: readonly string[] = []): Promise<Session> {
  const profile = mkdtempSync(join(tmpdir(), "kolve-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...FLAGS, ...extraFlags],
    viewport: { width: 1600, height: 1200 },
    deviceScaleFactor: 1,
    offline: true,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  await page.setContent("<!doctype html><html><head><meta charset='utf-8'></head><body style='margin:0'></body></html>");
  await page.addScriptTag({ content: script });
  return {
    context,
    page,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
