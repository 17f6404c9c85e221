// How long opening a project takes in the real program (WebKitGTK under Xvfb),
// by the length of one node id and by the file's size, and what one SVG text
// element of a long run costs WebKit to lay out (why ids are bounded).
// Each open runs in a fresh program: from the call of openPath until the
// store holds the tab (or the refusal's toast shows), then one frame later.
// Figures only, not a test:
//   e2e/host/with-display node bench/files/open-times.mjs
import fs from "node:fs";
import path from "node:path";
import { Driver, ready, sleep, waitFor } from "../../e2e/host/webdriver.mjs";
import { lastExitCode, scratch, wrapper } from "../../e2e/host/rig.mjs";
import { inPage } from "../../e2e/ui/page-rig.mjs";

const dir = fs.mkdtempSync(path.join(scratch, "open-times-"));

function projectText({ id = "X1", padding = 0 }) {
  const nodes = {
    T: { kind: "top", id: "T", label: "顶事件", gate: { type: "or" }, children: [id, "X2"] },
    [id]: { kind: "basic", id, label: "事件", prob: 0.1 },
    X2: { kind: "basic", id: "X2", label: "事件", prob: 0.2 },
  };
  // The size is made up by the thumbnail, which the loader drops.
  return JSON.stringify({ schemaVersion: 1, meta: { name: "p" }, tree: { topEventId: "T", nodes }, layout: {}, thumbnailSvg: "A".repeat(padding) });
}

async function timeOpen(driver, name, text) {
  const file = path.join(dir, name + ".kol");
  fs.writeFileSync(file, text);
  const session = await driver.session([], wrapper);
  try {
    await ready(session);
    await inPage(
      session,
      (p) => {
        window.__openStart = performance.now();
        void __kolveStores.useDocumentStore.getState().openPath(p);
        return true;
      },
      file,
    );
    await waitFor(
      () => inPage(session, () => __kolveStores.useDocumentStore.getState().order.length > 0 || document.body.innerText.includes("打不开")),
      { timeout: 900000, what: "the tab or the refusal" },
    );
    return await inPage(
      session,
      () =>
        new Promise((resolve) =>
          requestAnimationFrame(() =>
            setTimeout(
              () =>
                resolve({
                  ms: Math.round(performance.now() - window.__openStart),
                  opened: !document.body.innerText.includes("打不开") && __kolveStores.useDocumentStore.getState().order.length > 0,
                }),
              0,
            ),
          ),
        ),
    );
  } finally {
    await closeProgram(session);
  }
}

/**
 * Closes the tabs (so the next program restores no session) and the window,
 * and waits for the program to end, so the next one is no second launch.
 */
async function closeProgram(session) {
  await inPage(session, () => {
    const s = __kolveStores.useDocumentStore.getState();
    for (const id of [...s.order]) s.closeTab(id);
    return true;
  }).catch(() => {});
  await sleep(800); // the session record is written 400 ms after the change
  await session.execute(() => __kolve.appWindow.close()).catch(() => {});
  await lastExitCode(60000).catch(() => {});
  await session.close().catch(() => {});
}

const driver = await Driver.start();
try {
  const load = () => fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
  console.log("load average", load());

  const probe = await driver.session([], wrapper);
  await ready(probe);
  const svgText = await inPage(probe, () => {
    const out = {};
    for (const n of [100, 1000, 2000, 4000]) {
      const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
      document.body.appendChild(svg);
      const t = document.createElementNS("http://www.w3.org/2000/svg", "text");
      t.textContent = "A".repeat(n);
      const start = performance.now();
      svg.appendChild(t);
      t.getBBox();
      out[n] = Math.round(performance.now() - start);
      svg.remove();
    }
    return out;
  });
  await closeProgram(probe);
  console.log("one SVG text element, characters → ms:", JSON.stringify(svgText));

  for (const length of [100, 101, 30000]) {
    const r = await timeOpen(driver, "id" + length, projectText({ id: "A".repeat(length) }));
    console.log(`id of ${length} characters: ${r.opened ? "opened" : "refused"} in ${r.ms} ms`);
  }
  for (const mb of [1, 8, 31, 33]) {
    const r = await timeOpen(driver, "size" + mb, projectText({ padding: mb << 20 }));
    console.log(`file of ${mb} MB: ${r.opened ? "opened" : "refused"} in ${r.ms} ms`);
  }
  console.log("load average", load());
} finally {
  await driver.stop();
}
