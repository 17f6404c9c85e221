// @vitest-environment jsdom
// The event table (results panel, "事件清单") on a generated project of 3,000
// nodes in jsdom: opening it, a committed value, a bulk action and sorts, each
// as the script work of one React commit (no layout or painting: the frames of
// the real program are measured by bench/results/event-table-frames.mjs); and the
// table's derived data on its own. Run with `npm run bench` in ui/.
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { bench, describe } from "vitest";
import { freshStores, store } from "../document/testing/storeHarness";
import { NodeTable } from "../results/tables/NodeTable";
import { eventListRows, eventRowsAfter, resortedEventOrder, sortEventRows, sortedEventOrder } from "../results/tables/eventList";
import { generatedTree } from "./generatedTrees";

const { project } = generatedTree(3000);
const leafIds = Object.values(project.tree.nodes)
  .filter((n) => n.kind === "basic")
  .map((n) => n.id);

// React's production build has no act(): each step is drawn at once with flushSync
const act = (step: () => void) => flushSync(step);

function mount(): { container: HTMLElement; root: Root } {
  freshStores();
  store().addDoc(project, null);
  const container = document.createElement("div");
  document.body.appendChild(container);
  const root = createRoot(container);
  act(() => root.render(<NodeTable />));
  return { container, root };
}

let view: HTMLElement | null = null;
const mounted = (): HTMLElement => (view ??= mount().container);
const head = (c: HTMLElement, text: string) => [...c.querySelectorAll("th")].find((h) => h.textContent!.startsWith(text))!;

describe("event table, 3,000 nodes", () => {
  bench("opens (mount and first commit)", () => {
    const { container, root } = mount();
    act(() => root.unmount());
    container.remove();
  });

  let edits = 0;
  bench("a value committed through the store", () => {
    mounted();
    edits++;
    act(() => store().setProb(leafIds[edits % leafIds.length], 0.001 + (edits % 97) * 1e-5));
  });

  let rate = false;
  bench("全部失效率 λ / 全部概率", () => {
    mounted();
    rate = !rate;
    act(() => store().setAllProbMode(rate ? "rate" : "fixed"));
  });

  const keys = ["数据", "名称", "类型", "编号"];
  let k = 0;
  bench("a sort (数据, 名称, 类型, 编号 in turn)", () => {
    const c = mounted();
    act(() => head(c, keys[k++ % keys.length]).click());
  });
});

describe("event table's derived data, 3,000 nodes", () => {
  const rows = eventListRows(project);
  for (const key of ["id", "label", "prob"]) {
    bench(`sort by ${key}`, () => {
      sortEventRows(rows, key, "asc");
    });
  }
  // what the table does per edit of one value: rows from the version before, the order mended
  let memo = eventRowsAfter(project, null);
  let order = sortedEventOrder(memo.rows, "prob", "asc");
  let n = 0;
  bench("one value edited: rows from the version before and the order by probability mended", () => {
    const id = leafIds[n++ % leafIds.length];
    const edited = { ...project, tree: { ...project.tree, nodes: { ...project.tree.nodes, [id]: { ...project.tree.nodes[id], prob: (n % 97) * 1e-4 } } } };
    const next = eventRowsAfter(edited, memo);
    order = resortedEventOrder(memo.rows, order, next.rows, "prob", "asc");
    memo = next;
  });
});
