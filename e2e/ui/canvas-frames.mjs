// Frame times of the canvas in the real program (WebKitGTK under Xvfb) while
// panning and zooming generated trees of 200, 1000 and 3000 nodes: an
// in-page timer takes the interval between animation frames while one pan
// or wheel step is sent per frame. Figures only, not a test:
//   e2e/host/with-display node e2e/ui/canvas-frames.mjs
// The trees come from the generator of ui/bench/generatedTrees.ts (same seed,
// same rules), repeated here because this script runs without a TypeScript step.
import { Driver, ready, sleep, waitFor } from "../host/webdriver.mjs";
import { wrapper } from "../host/rig.mjs";

function prng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const GATE_TYPES = ["and", "or", "or", "vote", "inhibit", "pand"];
const LABELS = ["泵失效", "阀门内漏", "电源中断", "传感器失灵", "操作失误", "管线破裂", "控制器故障", "报警失效"];

function generatedTree(size, seed = 7) {
  const rand = prng(seed);
  const nodes = {};
  const unparented = [];
  const parented = [];
  const leafCount = Math.round(size * 0.6);
  for (let i = 1; i <= leafCount; i++) {
    const id = `X${i}`;
    nodes[id] = { id, kind: "basic", label: LABELS[i % LABELS.length] + i, prob: 0.001 * (1 + (i % 9)) };
    unparented.push(id);
  }
  let gateNo = 0;
  let count = leafCount;
  const take = (from) => from.splice(Math.floor(rand() * from.length), 1)[0];
  while (count < size - 1 && unparented.length > 1) {
    const want = 2 + Math.floor(rand() * 3);
    const children = [];
    while (children.length < want && unparented.length > 0) {
      const reuse = parented.length > 0 && rand() < 0.1;
      const id = reuse ? parented[Math.floor(rand() * parented.length)] : take(unparented);
      if (children.includes(id)) continue;
      if (!reuse) parented.push(id);
      children.push(id);
    }
    gateNo++;
    const id = `M${gateNo}`;
    const type = GATE_TYPES[gateNo % GATE_TYPES.length];
    const node = { id, kind: "intermediate", label: `中间事件${gateNo}`, gate: { type }, children };
    if (type === "vote") node.gate = { type, k: 2 };
    nodes[id] = node;
    count++;
    unparented.push(id);
  }
  nodes.T = { id: "T", kind: "top", label: "顶事件", gate: { type: "or" }, children: [...unparented] };
  return { schemaVersion: 1, meta: { name: `generated-${size}`, createdAt: "", updatedAt: "" }, tree: { topEventId: "T", nodes }, layout: {} };
}

// Each measurement must end within the driver's 30 s request limit.
const FRAMES = Number(process.env.KOLVE_FRAMES ?? 60);

const driver = await Driver.start();
const session = await driver.session([], wrapper);
try {
  await ready(session);
  await waitFor(async () => (await session.execute(() => typeof __kolveStores === "object")).v === true, { what: "the stores" });
  const rows = [];
  for (const size of [200, 1000, 3000]) {
    const project = generatedTree(size);
    await session.execute((p) => {
      __kolveStores.useDocumentStore.getState().addDoc(p, null);
      return true;
    }, project);
    await sleep(2000);
    const measure = (kind) => session.execute(async (frames, kind) => {
      const host = document.querySelector('[data-testid="tree-canvas"]');
      const svg = host.querySelector("svg");
      const box = host.getBoundingClientRect();
      const next = () => new Promise((res) => requestAnimationFrame(res));
      const pct = (a, p) => a.sort((x, y) => x - y)[Math.min(a.length - 1, Math.max(0, Math.ceil((p / 100) * a.length) - 1))];
      const run = async (kind) => {
        const out = [];
        if (kind === "pan") svg.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, clientX: box.left + 5, clientY: box.top + 5, button: 0, pointerId: 1, isPrimary: true }));
        let last = await next();
        for (let i = 0; i < frames; i++) {
          if (kind === "pan") {
            const a = (i / frames) * Math.PI * 4;
            window.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, clientX: box.left + 5 + 200 * Math.sin(a), clientY: box.top + 5 + 120 * Math.sin(a / 2), pointerId: 1, isPrimary: true }));
          } else {
            svg.dispatchEvent(new WheelEvent("wheel", { bubbles: true, cancelable: true, clientX: box.left + box.width / 2, clientY: box.top + box.height / 2, deltaY: Math.floor(i / 12) % 2 === 0 ? -100 : 100 }));
          }
          const now = await next();
          out.push(now - last);
          last = now;
        }
        if (kind === "pan") window.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, pointerId: 1 }));
        return { p50: pct(out, 50), p95: pct(out, 95) };
      };
      const result = await run(kind);
      return { instances: host.querySelectorAll("[data-key]").length, ...result };
    }, FRAMES, kind);
    const pan = await measure("pan");
    await sleep(500);
    const zoom = await measure("zoom");
    if (!pan.ok || !zoom.ok) throw new Error(JSON.stringify([pan.v, zoom.v]));
    const f = (x) => x.toFixed(1);
    const row = `| ${size} nodes, ${pan.v.instances} instances | ${f(pan.v.p50)} / ${f(pan.v.p95)} | ${f(zoom.v.p50)} / ${f(zoom.v.p95)} |`;
    console.log(row);
    rows.push(row);
  }
  console.log(["| tree | pan frame p50 / p95 (ms) | zoom frame p50 / p95 (ms) |", "|---|---|---|", ...rows].join("\n"));
} finally {
  await session.close();
  await driver.stop();
}
