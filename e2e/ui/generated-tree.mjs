// Generated fault-tree projects for the real-program suites and benches: the
// generator of ui/bench/generatedTrees.ts (same seed, same rules: 60 % leaves,
// about one child link in ten to a node that already has a parent), repeated
// here because these scripts run without a TypeScript step.
import { ready, sleep, waitFor } from "../host/webdriver.mjs";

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

/**
 * A project of `size` nodes (the top included); a gate takes `fanOut[0]` to `fanOut[0] + fanOut[1]` children.
 * With `deep` above 0, each child is, with that chance, one of the three gates made last (a deeper tree:
 * more rows of gates over the same width).
 */
export function generatedProject(size, seed = 7, fanOut = [2, 2], deep = 0) {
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
  // gates are added to the end of `unparented`: one of the last three still unparented
  const takeLatestGate = () => {
    const at = [];
    for (let i = unparented.length - 1; i >= 0 && at.length < 3; i--) if (nodes[unparented[i]].gate) at.push(i);
    return at.length === 0 ? undefined : unparented.splice(at[Math.floor(rand() * at.length)], 1)[0];
  };
  while (count < size - 1 && unparented.length > 1) {
    const want = fanOut[0] + Math.floor(rand() * (fanOut[1] + 1));
    const children = [];
    while (children.length < want && unparented.length > 0) {
      const reuse = parented.length > 0 && rand() < 0.1;
      const id = reuse ? parented[Math.floor(rand() * parented.length)] : deep > 0 && rand() < deep ? takeLatestGate() ?? take(unparented) : take(unparented);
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

/**
 * For the event-table benches: the program's stores ready, a generated project of `size`
 * nodes added as a new tab, its results panel shown, then a moment for its first drawing.
 * `page` runs a function in the page (webdriver.mjs's `pageOf`).
 */
export async function openGeneratedProject(session, page, size) {
  await ready(session);
  await waitFor(() => page(() => typeof __kolveStores === "object"), { what: "the stores" });
  await page((p) => {
    __kolveStores.useDocumentStore.getState().addDoc(p, null);
    return true;
  }, generatedProject(size));
  await waitFor(() => page(() => !!document.querySelector("[data-results-panel]")), { what: "the panel" });
  await sleep(1500);
}

const HAN = "泵阀门管线电源控制器传感压力温度流量储罐反应釜冷却水系统安全联锁报警仪表风机电机轴承密封泄漏破裂堵塞腐蚀超压失效故障误操作人员检修维护供电中断信号丢失程序错误火灾爆炸中毒窒息";

/**
 * A generated project of exactly `count` nodes (the generator's run that
 * gives that many), deep and wide, with the names a user gives: 4 to 12 Chinese characters
 * each, drawn from the same seed (for the canvas benches). `shape` changes the generator's
 * fan-out and depth (`generatedProject`); the default gives wide rows of leaves under gates
 * of three to six inputs.
 */
export function namedProject(count, seed = 11, shape = { fanOut: [3, 3], deep: 0 }) {
  const generate = (size) => generatedProject(size, seed, shape.fanOut, shape.deep);
  let project = generate(count);
  for (let size = count + 1; Object.keys(project.tree.nodes).length < count && size < count * 2; size++) project = generate(size);
  if (Object.keys(project.tree.nodes).length !== count) throw new Error(`no generated project of ${count} nodes`);
  const rand = prng(seed * 31 + 5);
  for (const node of Object.values(project.tree.nodes)) {
    const length = 4 + Math.floor(rand() * 9);
    let label = "";
    for (let i = 0; i < length; i++) label += HAN[Math.floor(rand() * HAN.length)];
    node.label = label;
  }
  project.meta.name = `named-${count}`;
  return project;
}

/**
 * The shape of the canvas gesture bench's tree: gates of two or three inputs, every third child one of the
 * gates made last, so that rows of gates stack over the leaves and a full-HD view at the least labelled
 * zoom holds 150–300 labelled nodes (a dense part of a large tree, as users draw them).
 */
export const DENSE_SHAPE = { fanOut: [2, 1], deep: 0.3 };
