// Helpers the end-to-end suites of the web UI share: a script run in the page
// whose rejection fails the test, and a screenshot of the painted window.
import fs from "node:fs";
import path from "node:path";

export async function inPage(session, fn, ...args) {
  const r = await session.execute(fn, ...args);
  if (!r.ok) throw new Error(`page rejected: ${JSON.stringify(r.v)}`);
  return r.v;
}

/** Saves a PNG of the window as `name`.png in `dir` once the page has painted; returns its path. */
export async function saveScreenshot(session, dir, name) {
  // The snapshot shows the last painted frame: let the page paint first.
  await inPage(session, () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => r(true), 300)))));
  const b64 = await session.request("GET", "/screenshot");
  const file = path.join(dir, name + ".png");
  fs.writeFileSync(file, Buffer.from(b64, "base64"));
  return file;
}
