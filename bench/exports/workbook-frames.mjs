// The workbook export of a 100,000-cut-set tree in the real program: the time
// from the export button to the written file and the longest gap between the
// page's animation frames meanwhile (the page must not freeze).
//   e2e/host/with-display node bench/exports/workbook-frames.mjs [--no-worker] [--report] [--aralia NAME] [--computed] [--toolbar] [--settle MS] [--choose-pause MS]
// --report exports the Word report of the same tree instead of the workbook.
// --computed computes the tree (the toolbar's button) before the export, as one does to look at the results first.
// --aralia NAME exports a reference tree of the shared fixtures (e.g. das9201) instead.
// It prints the steps the export said (with their times) and the step each long frame gap began in.
// --no-worker hides the page's Worker, so the workbook is built on the page's thread (for comparison).
// --toolbar first computes with the toolbar's button in the same fresh program and prints its frame
// gaps too (the compute the export repeats, without the dialog and the export's workers).
// --settle MS waits that long after the tab appears before opening the export dialog (the page warms up its
// fonts and drawing in its first second, which otherwise falls into the export's first steps).
// --choose-pause MS waits that long between choosing the kind of export and pressing 导出.
// With KOLVE_FRAMES_PROFILE=1 every frame over 50 ms is listed with what ran in it (frame-profile.mjs).
// KOLVE_CSS adds a style sheet to the page first (to try a change of style, e.g. animations off).
import fs from "node:fs";
import path from "node:path";
import { Driver, ready, waitFor } from "../../e2e/host/webdriver.mjs";
import { scratch, wrapper } from "../../e2e/host/rig.mjs";
import { araliaFixture, araliaProject } from "../../e2e/ui/aralia-project.mjs";
import { installFrameProfile, startFrameProfile, stopFrameProfile } from "../../e2e/ui/frame-profile.mjs";
import { addPageStyle } from "../../e2e/ui/page-style.mjs";

// The top is an AND of five OR gates of ten events: 10^5 minimal cut sets.
function projectText() {
  const nodes = { T: { kind: "top", id: "T", label: "顶事件", gate: { type: "and" }, children: [] } };
  for (let g = 1; g <= 5; g++) {
    const kids = [];
    for (let k = 1; k <= 10; k++) {
      const id = `X${(g - 1) * 10 + k}`;
      kids.push(id);
      nodes[id] = { kind: "basic", id, label: `事件${id}`, prob: 0.01 };
    }
    nodes[`M${g}`] = { kind: "intermediate", id: `M${g}`, label: `支路${g}`, gate: { type: "or" }, children: kids };
    nodes.T.children.push(`M${g}`);
  }
  const stamp = "2026-01-01T00:00:00.000Z";
  return JSON.stringify({ schemaVersion: 1, meta: { name: "十万割集", createdAt: stamp, updatedAt: stamp }, tree: { topEventId: "T", nodes }, layout: {} });
}

const araliaAt = process.argv.indexOf("--aralia");
const settleAt = process.argv.indexOf("--settle");
const settle = settleAt > 0 ? Number(process.argv[settleAt + 1]) : 0;
const choosePauseAt = process.argv.indexOf("--choose-pause");
const choosePause = choosePauseAt > 0 ? Number(process.argv[choosePauseAt + 1]) : 0;
const aralia = araliaAt > 0 ? process.argv[araliaAt + 1] : null;
const dir = fs.mkdtempSync(path.join(scratch, "bench-workbook-"));
const file = path.join(dir, aralia ? `${aralia}.kol` : "十万割集.kol");
fs.writeFileSync(file, aralia ? JSON.stringify(araliaProject(araliaFixture(aralia), aralia)) : projectText());
const target = path.join(dir, process.argv.includes("--report") ? "out.docx" : "out.xlsx");
const driver = await Driver.start();
const session = await driver.session([file], wrapper);
const page = async (fn, ...args) => {
  const r = await session.execute(fn, ...args);
  if (!r.ok) throw new Error(`page rejected: ${JSON.stringify(r.v)}`);
  return r.v;
};
try {
  await ready(session);
  await waitFor(() => page(() => !!document.querySelector('[role="tab"]')), { timeout: 30000, what: "the tab" });
  await addPageStyle(page, process.env.KOLVE_CSS);
  // As a person would: the export starts a while after the file has opened (the page's own warm-up done).
  if (settle > 0) await new Promise((r) => setTimeout(r, settle));
  const profiling = !!process.env.KOLVE_FRAMES_PROFILE;
  if (profiling) await installFrameProfile(session);
  const printProfile = async (what) => {
    if (!profiling) return;
    // In a page built with `vite build --mode profile`: React's commits of 5 ms or more, and who rendered.
    const taken = await page(() => window.__kolveRenderProfile?.take() ?? { commits: [], reads: [], tasks: [] });
    const commits = taken.commits.filter((c) => c.render >= 5);
    const reads = taken.reads.map((r) => [r.end, `forced style+layout ${r.ms.toFixed(1)} ms (ended) by ${r.stack.join(" < ")}`]);
    const ptasks = taken.tasks.filter((k) => k.ms >= 5).map((k) => [k.end, `${k.what} ${k.ms.toFixed(1)} ms (ended)`]);
    const lines = [...reads, ...ptasks, ...commits.map((c) => [c.end, `React commit ${c.render.toFixed(1)} ms (ended) over ${c.fibers} fibers: ${c.top.map(([n, ms]) => `${n} ${ms.toFixed(1)}`).join(", ")}`])];
    for (const f of await stopFrameProfile(session, 50))
      lines.push([f.start, `frame ${f.gap} ms (drawing after its callbacks ${f.untilNextTask} ms): ${f.tasks.join("; ") || "no task of 1 ms"} ${JSON.stringify(f.small)}`]);
    const t0 = await page(() => window.__clickedAt ?? window.__tb?.t0 ?? 0);
    for (const m of await page((t0) => performance.getEntriesByType("mark").filter((m) => m.startTime >= t0).map((m) => [m.startTime, m.name]), t0)) lines.push([m[0], "mark " + m[1]]);
    await page(() => (performance.clearMarks(), true));
    for (const [t, line] of lines.sort((a, b) => a[0] - b[0])) console.log(`  ${what} at ${Math.round(t - t0)} ms: ${line}`);
  };
  if (profiling) await page(() => (window.__kolveRenderProfile?.take(), true));
  if (process.argv.includes("--toolbar")) {
    if (profiling) await startFrameProfile(session);
    await page(() => {
      window.__tb = { gaps: [], stop: false, t0: performance.now() };
      let last = performance.now();
      const tick = (now) => {
        window.__tb.gaps.push(now - last);
        last = now;
        if (!window.__tb.stop) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      document.querySelector('button[aria-label="计算"]').click();
      return true;
    });
    await new Promise((r) => setTimeout(r, 300));
    await waitFor(() => page(() => !document.querySelector('button[aria-label="计算中…"]')), { timeout: 120000, interval: 50, what: "the analysis" });
    await new Promise((r) => setTimeout(r, 500));
    const t = await page(() => {
      window.__tb.stop = true;
      const g = window.__tb.gaps.slice(1);
      return { worst: [...g].sort((a, b) => b - a).slice(0, 5).map(Math.round), over50: g.filter((x) => x > 50).length };
    });
    console.log(`toolbar compute (fresh program): longest frame gaps ${t.worst.join(" / ")} ms, ${t.over50} over 50 ms`);
    await printProfile("toolbar");
    await new Promise((r) => setTimeout(r, 1500));
  }
  if (process.argv.includes("--computed")) {
    await page(() => (document.querySelector('button[aria-label="计算"]').click(), true));
    await new Promise((r) => setTimeout(r, 500));
    await waitFor(() => page(() => !document.querySelector('button[aria-label="计算中…"]')), { timeout: 120000, what: "the analysis" });
    await new Promise((r) => setTimeout(r, 2000));
  }
  await page(() => document.dispatchEvent(new KeyboardEvent("keydown", { key: "e", code: "KeyE", ctrlKey: true, bubbles: true })));
  await waitFor(() => page(() => !!document.querySelector('[role="dialog"][aria-label="导出"]')), { what: "the export dialog" });
  const report = process.argv.includes("--report");
  await page((k) => (document.querySelector(`[data-kind="${k}"]`).click(), true), report ? "report" : "table");
  // A person takes a moment from the choice to the export button.
  if (choosePause > 0) await new Promise((r) => setTimeout(r, choosePause));
  if (process.argv.includes("--no-worker")) await page(() => ((window.Worker = undefined), true));
  if (profiling) {
    await page(() => (window.__kolveRenderProfile?.take(), true));
    await startFrameProfile(session);
  }
  await page((p) => {
    __kolve.dialog.save = async () => {
      window.__saveShownAt = performance.now();
      return p;
    };
    // Gaps between animation frames from the click until the dialog closes; the first
    // runs from the click to the frame that shows it (its own figure, not among the gaps).
    window.__gaps = [];
    window.__gapEnds = [];
    let last = performance.now();
    const tick = (now) => {
      window.__gaps.push(now - last);
      window.__gapEnds.push(now);
      last = now;
      if (!window.__stopFrames) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    window.__clickedAt = performance.now();
    document.querySelector("[data-export-main]").click();
    return true;
  }, target);
  await waitFor(() => page(() => !document.querySelector('[role="dialog"][aria-label="导出"]')), { timeout: 300000, interval: 200, what: "the export to finish" });
  const r = await page(() => {
    window.__stopFrames = true;
    const gaps = window.__gaps.slice(1).sort((a, b) => b - a);
    // Each step the export said (its performance marks), and the gaps over 50 ms that ended in it.
    const marks = performance.getEntriesByType("mark").filter((m) => m.name.startsWith("kolve-export:") && m.startTime >= window.__clickedAt);
    const stepAt = (t) => marks.filter((m) => m.startTime <= t).pop()?.name.slice(13) ?? "(before the first step)";
    const steps = marks.map((m, i) => `${m.name.slice(13)} ${Math.round(((marks[i + 1]?.startTime ?? performance.now()) - m.startTime))} ms`);
    const long = window.__gaps.map((g, i) => [g, window.__gapEnds[i]]).slice(1).filter(([g]) => g > 50).map(([g, end]) => `${Math.round(g)} ms in ${stepAt(end - g)}`);
    return {
      steps,
      long, first: Math.round(window.__gaps[0]), total: performance.now() - window.__clickedAt, toSave: window.__saveShownAt - window.__clickedAt, worst: gaps.slice(0, 5).map(Math.round), over50: gaps.filter((g) => g > 50).length };
  });
  await printProfile("export");
  const size = fs.statSync(target).size;
  console.log(`steps: ${r.steps.join(" | ")}`);
  console.log(`gaps over 50 ms (step at their start): ${r.long.join(" | ") || "none"}`);
  console.log(
    `${report ? "report" : "workbook"} of ${aralia ?? "100,000 cut sets"}: ${(r.total / 1000).toFixed(1)} s from the click to the closed dialog ` +
      `(save dialog after ${(r.toSave / 1000).toFixed(1)} s), ${size} bytes; longest frame gaps ${r.worst.join(" / ")} ms, ${r.over50} over 50 ms; the click to its first frame ${r.first} ms`,
  );
} finally {
  await session.close();
  await driver.stop();
}
