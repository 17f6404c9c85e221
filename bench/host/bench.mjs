// Host benchmarks, measured on the real program under Xvfb through the e2e rig:
//   e2e/host/with-display node bench/host/bench.mjs
// 1. cold start to the page's first paint (program start -> first contentful
//    paint, or the first animation frame after load where no paint entry exists);
// 2. invoke round trip: 1000 sequential calls of a synchronous command, and of
//    an asynchronous one, timed in the page.
import { Driver, ready, sleep, waitFor } from "../../e2e/host/webdriver.mjs";
import { lastExitCode, startedAtMs, wrapper } from "../../e2e/host/rig.mjs";

const starts = Number(process.env.BENCH_STARTS ?? 5);
const calls = Number(process.env.BENCH_CALLS ?? 1000);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

async function firstPaintEpochMs(session) {
  return waitFor(
    async () => {
      const r = await session.execute(
        () =>
          new Promise((done) => {
            const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
            if (paint) return done(performance.timeOrigin + paint.startTime);
            if (document.readyState !== "complete") return done(null);
            requestAnimationFrame(() => done(performance.timeOrigin + performance.now()));
          }),
      );
      return r.ok ? r.v : null;
    },
    { what: "first paint" },
  );
}

async function closeProgram(session) {
  await session.execute(() => __kolve.appWindow.close()).catch(() => {});
  await lastExitCode();
  await session.close();
}

const driver = await Driver.start();
try {
  const paints = [];
  let session = null;
  for (let i = 0; i < starts; i++) {
    session = await driver.session([], wrapper);
    await ready(session);
    paints.push((await firstPaintEpochMs(session)) - startedAtMs());
    if (i < starts - 1) {
      await closeProgram(session);
      await sleep(200);
    }
  }

  const timing = await session.execute(async (n) => {
    // The page's clock ticks in whole milliseconds, so calls are timed in
    // batches of 10 and each batch gives one per-call figure.
    const time = async (cmd, args) => {
      const each = [];
      for (let i = 0; i < 50; i++) await __kolve.invoke(cmd, args); // warm-up
      const t0 = performance.now();
      for (let b = 0; b < n / 10; b++) {
        const a = performance.now();
        for (let i = 0; i < 10; i++) await __kolve.invoke(cmd, args);
        each.push((performance.now() - a) / 10);
      }
      return { each, total: performance.now() - t0 };
    };
    return {
      sync: await time("take_pending_open_files", {}),
      async: await time("automation_sleep", { ms: 0 }),
    };
  }, calls);
  if (!timing.ok) throw new Error(JSON.stringify(timing.v));
  await closeProgram(session);

  const fmt = (x) => x.toFixed(3);
  console.log(`cold start to first paint (ms), ${starts} starts: first ${fmt(paints[0])}, median ${fmt(median(paints))}, max ${fmt(Math.max(...paints))}`);
  for (const kind of ["sync", "async"]) {
    const { each, total } = timing.v[kind];
    console.log(
      `invoke round trip, ${kind} (ms), ${calls} calls in batches of 10: median ${fmt(median(each))}, p95 ${fmt(pct(each, 0.95))}, mean ${fmt(total / calls)}`,
    );
  }
} finally {
  await driver.stop();
}
