// The window manager's close under Xvfb (which runs no window manager: a
// small helper sends WM_DELETE_WINDOW as one would). The close is held back
// only for a page that has said it listens; the fallback page and a page whose
// script failed never say so, and their window closes at once.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { Driver, builtProgram, ready, waitFor } from "./webdriver.mjs";
import { programWrapper } from "./rig.mjs";

let driver;

before(async () => {
  driver = await Driver.start();
});

after(async () => {
  if (driver) await driver.stop();
});

/** The X window of the program's main window, once it is shown. */
function mainWindowId() {
  return waitFor(
    () => {
      try {
        const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Kolve$"], { stdio: "pipe" })
          .toString()
          .trim()
          .split("\n")
          .filter(Boolean);
        return ids.length === 1 ? ids[0] : null;
      } catch {
        return null;
      }
    },
    { timeout: 30000, what: "the main window" },
  );
}

async function windowManagerClose() {
  execFileSync(builtProgram("kolve-e2e-wm-close"), [await mainWindowId()]);
}

describe("the window manager's close", () => {
  for (const [name, what] of [
    ["kolve-e2e-fallback", "the fallback page"],
    ["kolve-e2e-broken", "a page whose script failed"],
  ]) {
    test(`closes the window at once with ${what}`, async () => {
      const program = programWrapper(builtProgram(name), name);
      const session = await driver.session([], program.path);
      try {
        await mainWindowId();
        await windowManagerClose();
        assert.equal(await program.lastExitCode(30000), 0);
      } finally {
        await session.close();
      }
    });
  }

  test("a page that said it listens but does not answer is closed all the same", async () => {
    const program = programWrapper(builtProgram("kolve-e2e-broken"), "kolve-e2e-broken-ready");
    const session = await driver.session([], program.path);
    const page = async (fn, ...args) => {
      const r = await session.execute(fn, ...args);
      if (!r.ok) throw new Error(`page rejected: ${JSON.stringify(r.v)}`);
      return r.v;
    };
    try {
      await mainWindowId();
      // The broken page's own script never ran: the test speaks for it, says
      // it listens and records what reaches it, but never answers a request.
      await page(
        () =>
          new Promise((ok) => {
            window.__received = [];
            window.__kolveReceive = (batch) => {
              for (const m of batch) {
                if (m.k === "ev") window.__received.push(m.event);
                if (m.k === "ok" && m.id === 1) ok(true);
              }
            };
            const args = { label: "main" };
            window.webkit.messageHandlers.kolve.postMessage(
              JSON.stringify({ id: 1, cmd: "plugin:window|close_guard_ready", args }),
            );
          }),
      );
      await windowManagerClose();
      // Held back and handed to the page, which says nothing: the window
      // closes once the time for an answer has passed.
      await waitFor(() => page(() => window.__received.includes("kolve://close-requested")), {
        what: "the close request in the page",
      });
      assert.equal(await program.lastExitCode(60000), 0);
    } finally {
      await session.close();
    }
  });

  test("goes to the web UI once it listens, which closes the window itself", async () => {
    const program = programWrapper(builtProgram("kolve-e2e"), "kolve-e2e");
    let session = await driver.session([], program.path);
    const page = async (fn, ...args) => {
      const r = await session.execute(fn, ...args);
      if (!r.ok) throw new Error(`page rejected: ${JSON.stringify(r.v)}`);
      return r.v;
    };
    try {
      await ready(session);
      // The web UI is up (its frame drawn, so its close guard installed);
      // a listener of the test's own records that the request reached it.
      await waitFor(() => page(() => document.querySelectorAll("button").length > 0), { what: "the web UI" });
      await page(async () => {
        localStorage.removeItem("kolve.e2e.close");
        await __kolve.listen("kolve://close-requested", () => localStorage.setItem("kolve.e2e.close", "asked"));
      });
      for (let i = 0; i < 3; i++) await page(() => __kolve.invoke("automation_echo", {}));
      await windowManagerClose();
      assert.equal(await program.lastExitCode(30000), 0);
      await session.close();

      session = await driver.session([], program.path);
      await ready(session);
      assert.equal(await page(() => localStorage.getItem("kolve.e2e.close")), "asked");
      await page(() => {
        localStorage.removeItem("kolve.e2e.close");
        return true;
      });
    } finally {
      await session.execute(() => __kolve.appWindow.close()).catch(() => {});
      await program.lastExitCode(30000).catch(() => {});
      await session.close();
    }
  });
});
