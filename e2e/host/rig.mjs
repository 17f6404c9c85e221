// The program under test: every session starts the end-to-end build of the
// program through a small wrapper that records the program's exit code, in the
// environment the stage script prepared (Xvfb display, private runtime and
// data folders).
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after } from "node:test";
import { appBinary, sleep, waitFor } from "./webdriver.mjs";

export const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kolve-e2e-"));

// The standard error of every program the wrappers start, kept for the
// check below.
export const programLog = path.join(scratch, "program.log");

/** The GLib/GTK critical warnings and errors the programs logged so far ("Gtk-CRITICAL **: ..."). */
export function loggedCriticals() {
  let text = "";
  try {
    text = fs.readFileSync(programLog, "utf8");
  } catch {
    return [];
  }
  return text.split("\n").filter((line) => /\b[\w-]+-(CRITICAL|ERROR) \*\*/.test(line));
}

// Under the test runner, a suite whose program logged a GTK or GLib critical
// fails, whatever its tests said: such a line is a fault of the program's
// (a widget used after it was destroyed, a failed assertion).
if (process.env.NODE_TEST_CONTEXT) {
  after(() => {
    const criticals = loggedCriticals();
    assert.deepEqual(criticals, [], `the program logged ${criticals.length} critical line(s); see ${programLog}`);
  });
}

/**
 * Why the tests that press real keys and move the real pointer (xdotool) cannot
 * run here, or false when they can: a `skip` value for node:test. In CI the
 * tool is a prerequisite, so its absence fails the suite instead.
 */
export const xdotoolMissing = (() => {
  try {
    execFileSync("xdotool", ["version"], { stdio: "ignore" });
    return false;
  } catch {
    if (process.env.CI) throw new Error("xdotool is missing (scripts/install-deps): the real-input tests cannot run in CI");
    return "xdotool is missing (scripts/install-deps): real-input tests skipped";
  }
})();

/**
 * A wrapper that runs `binary` and records its exit code: `path` to start,
 * `lastExitCode()` once the program has ended.
 */
export function programWrapper(binary, name) {
  const exitFile = path.join(scratch, `${name}-exit-code`);
  const file = path.join(scratch, `${name}-wrapper.sh`);
  fs.writeFileSync(file, `#!/bin/sh\nrm -f "${exitFile}"\n"${binary}" "$@" 2>>"${programLog}"\necho $? > "${exitFile}"\n`, {
    mode: 0o755,
  });
  return { path: file, lastExitCode: (timeout) => exitCodeIn(exitFile, timeout) };
}

const exitFile = path.join(scratch, "exit-code");
const startFile = path.join(scratch, "start-ns");
export const wrapper = path.join(scratch, "app-wrapper.sh");
fs.writeFileSync(
  wrapper,
  `#!/bin/sh\ndate +%s%N > "${startFile}"\nrm -f "${exitFile}"\n"${appBinary}" "$@" 2>>"${programLog}"\necho $? > "${exitFile}"\n`,
  { mode: 0o755 },
);

/** The exit code of the last program the wrapper ran, once it has ended. */
export function lastExitCode(timeout = 10000) {
  return exitCodeIn(exitFile, timeout);
}

async function exitCodeIn(exitFile, timeout = 10000) {
  return waitFor(
    () => {
      try {
        const text = fs.readFileSync(exitFile, "utf8").trim();
        return text === "" ? null : { code: Number(text) };
      } catch {
        return null;
      }
    },
    { timeout, what: "the program to exit" },
  ).then((r) => r.code);
}

/** Epoch milliseconds at which the wrapper started the program. */
export function startedAtMs() {
  return Number(BigInt(fs.readFileSync(startFile, "utf8").trim()) / 1000000n);
}

/** Runs the program directly (not under WebDriver); resolves with its exit code and output. */
export function runProgram(args, { env = process.env, cwd = process.cwd(), timeout = 15000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(appBinary, args, { env, cwd, stdio: ["ignore", "pipe", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    child.stdout.on("data", () => {});
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`program did not end within ${timeout} ms`));
    }, timeout);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve({ code, stderr });
    });
  });
}

export { sleep };
