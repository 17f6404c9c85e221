// The loopback AI test server (app/tests/servers/ai_server.py) for the
// end-to-end suites: started on 127.0.0.1 with ports of its own choosing,
// scripted and read through its control endpoints, stopped by its process id.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { repoRoot } from "./webdriver.mjs";

const script = path.join(repoRoot, "app/tests/servers/ai_server.py");

export class AiServer {
  constructor(child, ports, folder, output) {
    this.child = child;
    this.ports = ports;
    this.folder = folder;
    this.output = output;
  }

  /**
   * What the server wrote to its standard error (kept, not shown: a client
   * that drops a connection, as a cancelled stream does, makes it print a
   * traceback).
   */
  errorOutput() {
    return this.output.text;
  }

  /** Starts the server; resolves once it has printed its ports. */
  static async start({ timeout = 30000 } = {}) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "kolve-ai-server-"));
    const child = spawn("python3", [script, "--dir", folder], { stdio: ["pipe", "pipe", "pipe"] });
    const output = { text: "" };
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (d) => (output.text = (output.text + d).slice(-65536)));
    const line = await new Promise((resolve, reject) => {
      const lines = readline.createInterface({ input: child.stdout });
      const timer = setTimeout(() => reject(new Error("ai_server.py did not start in time")), timeout);
      lines.once("line", (text) => {
        clearTimeout(timer);
        lines.close();
        resolve(text);
      });
      child.once("exit", (code) => {
        clearTimeout(timer);
        reject(new Error(`ai_server.py ended with ${code} before it printed its ports:\n${output.text}`));
      });
    });
    return new AiServer(child, JSON.parse(line), folder, output);
  }

  /** The plain HTTP server's address with `pathname`. */
  url(pathname = "") {
    return `http://127.0.0.1:${this.ports.http}${pathname}`;
  }

  async control(method, pathname, body) {
    const r = await fetch(this.url(pathname), {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(10000),
    });
    if (!r.ok) throw new Error(`${method} ${pathname}: ${r.status}`);
    return r.json();
  }

  /** Appends replies to the queue (their form: see ai_server.py). */
  script(replies) {
    return this.control("POST", "/__script", { replies });
  }

  reset() {
    return this.control("POST", "/__reset", {});
  }

  /** Lets the replies held at `name` go on. */
  release(name) {
    return this.control("POST", "/__release", { name });
  }

  /** The recorded requests: [{method, path, headers: [[name, value]], body}]. */
  requests() {
    return this.control("GET", "/__requests");
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const exited = new Promise((r) => this.child.once("exit", r));
      // It ends when its standard input closes; the signal is the fallback.
      this.child.stdin.end();
      const timer = setTimeout(() => this.child.kill("SIGKILL"), 3000);
      await exited;
      clearTimeout(timer);
    }
    fs.rmSync(this.folder, { recursive: true, force: true });
  }
}

/** One server-sent-event data line. */
export const sse = (value) => `data: ${typeof value === "string" ? value : JSON.stringify(value)}\n\n`;

/** The bytes of `text` cut at the given byte offsets (which may fall inside a UTF-8 character). */
export function cutBytes(text, cuts) {
  const bytes = Buffer.from(text, "utf8");
  const bounds = [0, ...cuts, bytes.length];
  return bounds.slice(0, -1).map((from, i) => bytes.subarray(from, bounds[i + 1]));
}

/**
 * A 200 reply with content type text/event-stream whose body goes out as one
 * HTTP chunk per piece (a text or bytes), each after `delay` seconds (a
 * number, or a list with one delay per piece).
 */
export function streamReply(pieces, delay = 0) {
  const chunks = [].concat(pieces).map((piece, i) =>
    piece !== null && typeof piece === "object" && !Buffer.isBuffer(piece) && !(piece instanceof Uint8Array)
      ? piece
      : { b64: Buffer.from(piece).toString("base64"), delay: Array.isArray(delay) ? delay[i] ?? 0 : delay },
  );
  return { status: 200, headers: { "Content-Type": "text/event-stream" }, chunks };
}

/** A piece of `streamReply` that waits until the test calls `release(name)`. */
export const hold = (name) => ({ hold: name });
