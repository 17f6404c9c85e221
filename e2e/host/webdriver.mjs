// A small W3C WebDriver client over plain fetch, and the rig that starts
// WebKitWebDriver and sessions of the real program.
import { spawn } from "node:child_process";
import net from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../..");
// The program built for the end-to-end tests: the program users run
// (build/app/app) accepts no --automation and has no test commands.
export const appBinary = process.env.KOLVE_APP ?? path.join(repoRoot, "build/app/kolve-e2e");
/** A program of the build folder by its name (build/app/NAME). */
export const builtProgram = (name) => path.join(repoRoot, "build/app", name);

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(check, { timeout = 10000, interval = 50, what = "condition" } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

export class Driver {
  constructor(port, child) {
    this.base = `http://127.0.0.1:${port}`;
    this.child = child;
  }

  static async start() {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: "ignore" });
    const driver = new Driver(port, child);
    await waitFor(
      async () => {
        try {
          const r = await fetch(`${driver.base}/status`);
          return r.ok;
        } catch {
          return false;
        }
      },
      { what: "WebKitWebDriver" },
    );
    return driver;
  }

  async request(method, url, body) {
    const r = await fetch(this.base + url, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(30000),
    });
    const json = await r.json();
    if (!r.ok) throw new Error(`${method} ${url}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  async session(args = [], binary = appBinary) {
    const value = await this.request("POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] } },
      },
    });
    return new Session(this, value.sessionId);
  }

  async stop() {
    if (this.child.exitCode !== null) return;
    const exited = new Promise((r) => this.child.once("exit", r));
    this.child.kill("SIGTERM");
    const timer = setTimeout(() => this.child.kill("SIGKILL"), 3000);
    await exited;
    clearTimeout(timer);
  }
}

/** In the page: repaints one transparent pixel every 50 ms for the next 3 s. */
function paintSoon() {
  const dot = document.createElement("div");
  dot.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;background:rgba(0,0,0,0)";
  document.documentElement.appendChild(dot);
  let n = 0;
  const timer = setInterval(() => {
    dot.style.background = n++ % 2 ? "rgba(0,0,0,0)" : "rgba(255,255,255,0)";
    if (n >= 60) {
      clearInterval(timer);
      dot.remove();
    }
  }, 50);
  return true;
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  async request(method, url, body) {
    // The program's web view paints without compositing; its snapshot then waits for the
    // next paint, which an idle page never makes: a transparent pixel changes a few times.
    if (method === "GET" && url === "/screenshot") await this.execute(paintSoon).catch(() => {});
    return this.driver.request(method, `/session/${this.id}${url}`, body);
  }

  /** Runs `fn` (its text) in the page; `fn` may return a promise. */
  execute(fn, ...args) {
    return this.request("POST", "/execute/async", {
      script: `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${fn.toString()})(...Array.from(arguments).slice(0, -1)))
          .then((v) => done({ ok: true, v }), (e) => done({ ok: false, v: e instanceof Error ? String(e) : e }));`,
      args,
    });
  }

  title() {
    return this.request("GET", "/title");
  }

  navigate(url) {
    return this.request("POST", "/url", { url });
  }

  url() {
    return this.request("GET", "/url");
  }

  async close() {
    try {
      await this.driver.request("DELETE", `/session/${this.id}`);
    } catch {
      // the program may already have ended
    }
  }
}

/** Waits until the page has the client library ready. */
export async function ready(session) {
  await waitFor(
    async () => {
      const r = await session.execute(() => typeof globalThis.__kolve === "object");
      return r.ok && r.v;
    },
    { what: "the page's client library" },
  );
}

/** Runs `fn` in the page with `args` and gives its value; a script that fails throws with what it said. */
export function pageOf(session) {
  return async (fn, ...args) => {
    const r = await session.execute(fn, ...args);
    if (!r.ok) throw new Error(JSON.stringify(r.v));
    return r.v;
  };
}
