// Helpers the end-to-end suites of the web UI share: a script run in the page
// whose rejection fails the test, a screenshot of the painted window, real
// pointer and keyboard input, and the program with the loopback AI server for
// the assistant's suites.
import fs from "node:fs";
import path from "node:path";
import { AiServer } from "../host/ai-server.mjs";
import { Driver, ready, waitFor } from "../host/webdriver.mjs";
import { wrapper } from "../host/rig.mjs";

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

/**
 * A suite's `page` (a script run in the page, failing the test on rejection) and
 * `screenshot` (saved in `shots`), bound to the session `getSession()` gives at
 * each call: suites open their session later, and some open a new one midway.
 */
export function sessionHelpers(getSession, shots) {
  return {
    page: (fn, ...args) => inPage(getSession(), fn, ...args),
    screenshot: (name) => saveScreenshot(getSession(), shots, name),
  };
}

/** Real pointer and keyboard input: one WebDriver actions call, then its release. */
export async function actions(session, list) {
  await session.request("POST", "/actions", { actions: list });
  await session.request("DELETE", "/actions");
}

/** The viewport centre of the first enabled element matching `selector` (and `text`), scrolled into view; null when none shows. */
export function centreOf(session, selector, text = null) {
  return inPage(
    session,
    (s, t) => {
      const el = [...document.querySelectorAll(s)].find((e) => t === null || e.textContent === t);
      if (!el || el.disabled) return null;
      el.scrollIntoView({ block: "nearest", inline: "nearest" });
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0 ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } : null;
    },
    selector,
    text,
  );
}

/** Types the characters with real key presses. */
export function typeKeys(session, text) {
  const keys = [...text].flatMap((c) => [{ type: "keyDown", value: c }, { type: "keyUp", value: c }]);
  return actions(session, [{ type: "key", id: "keyboard", actions: keys }]);
}

/** Waits for the element (see `centreOf`) and clicks its centre with the real pointer. */
export async function clickOn(session, selector, text = null, { timeout = 30000 } = {}) {
  const p = await waitFor(() => centreOf(session, selector, text), { timeout, what: `${selector} ${text ?? ""}` });
  await actions(session, [
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", x: p.x, y: p.y, origin: "viewport" }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }],
    },
  ]);
}

/**
 * The loopback AI server and the program under WebDriver, for the assistant's
 * suites: the program's requests go straight to the server (proxy variables
 * dropped), and the page has its stores and assistant ready.
 */
export async function startAssistantRig() {
  const server = await AiServer.start();
  for (const name of Object.keys(process.env)) {
    if (/^(http|https|all|no)_proxy$/i.test(name)) delete process.env[name];
  }
  const driver = await Driver.start();
  const session = await driver.session([], wrapper);
  await ready(session);
  await waitFor(() => inPage(session, () => typeof __kolveStores === "object" && typeof __kolveAssistant === "object"), { what: "the stores" });
  return {
    server,
    driver,
    session,
    async stop() {
      await session.close();
      await driver.stop();
      await server.stop();
    },
  };
}
