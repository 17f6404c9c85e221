// @vitest-environment jsdom
import { act } from "react";
import { basic, gate, leaf, project, top } from "../../document/testing/projectBuilder";
import { cleanup, click, render, settle } from "../../shell/testing/render";
import { SetList } from "./SetList";
import { ImportanceTable } from "./ImportanceTable";
import { NodeProbabilityTable } from "./NodeProbabilityTable";
import { leadingSetRows, setRowsToTsv, visibleRange } from "./setRows";
import { engineOrder, initialSetSort, maskedIndices, searchMask, sortedSets, type SetSort } from "./setOrders";
import { finish } from "../slicedWork";
import { keptOrder } from "./setOrderCache";
import { analysisOf, quantitativeOf } from "../testing";
import { ROW_STEP, TableStaging } from "./useStagedRows";

afterEach(() => cleanup());

const clipboardWrites: string[] = [];
Object.defineProperty(navigator, "clipboard", {
  configurable: true,
  value: { writeText: async (t: string) => void clipboardWrites.push(t) },
});

const ids = (n: number) => Array.from({ length: n }, (_, i) => ["X" + (i + 1)]);
const bodyRows = (root: ParentNode) => root.querySelectorAll("tbody tr").length;

/** Lets the dialog's sliced work run until `done` holds. */
async function until(done: () => boolean) {
  for (let i = 0; i < 2000 && !done(); i++) await settle();
  expect(done()).toBe(true);
}

function typeInto(input: HTMLInputElement, value: string) {
  act(() => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

type Sets = readonly (readonly string[])[];

/** The dialog's rows for a sort: the first order, then `sort` over it (ties keep the first order). */
function ordered(sets: Sets, probabilities: readonly number[] | undefined, sort?: SetSort) {
  const first = finish(sortedSets(sets, probabilities, initialSetSort(!!probabilities), null));
  const order = sort ? finish(sortedSets(sets, probabilities, sort, first)) : first;
  return Array.from(order, (i) => ({ set: sets[i], probability: probabilities?.[i] }));
}

describe("set rows", { timeout: 60_000 }, () => {
  it("sorts by probability or by size, filters by id, windows and copies", () => {
    const sets = [["X2", "X1"], ["X3"], ["X10", "X4"]];
    const rows = ordered(sets, [0.1, 0.3, 0.2]);
    expect(rows.map((r) => r.probability)).toEqual([0.3, 0.2, 0.1]);
    expect(ordered([["A", "B"], ["C"], ["D", "E"], ["F"]], undefined).map((r) => r.set.join())).toEqual(["C", "F", "A,B", "D,E"]);
    const found = finish(maskedIndices(engineOrder(3), finish(searchMask(sets, " x1 "))));
    expect(Array.from(found, (i) => sets[i].join())).toEqual(["X2,X1", "X10,X4"]);
    expect(finish(searchMask(sets, "  "))).toBeNull();
    expect(ordered(sets, [0.1, 0.3, 0.2], { key: "order", direction: "asc" }).map((r) => r.set.join())).toEqual(["X3", "X10,X4", "X2,X1"]);
    expect(ordered(sets, [0.1, 0.3, 0.2], { key: "order", direction: "desc" }).map((r) => r.set.join())).toEqual(["X10,X4", "X2,X1", "X3"]);
    expect(setRowsToTsv(rows, true)).toBe("#\t割集\t阶\t概率\n1\tX3\t1\t0.3\n2\tX4,X10\t2\t0.2\n3\tX1,X2\t2\t0.1");
    expect(setRowsToTsv([{ set: ["B", "A"] }], false)).toBe("#\t集合\t阶\n1\tA,B\t2");
    expect(visibleRange(0, 100000)).toEqual({ start: 0, end: 22 });
    expect(visibleRange(3000, 100000)).toEqual({ start: 94, end: 122 });
    expect(visibleRange(2_999_540, 100000)).toEqual({ start: 99978, end: 100000 });
  });

  it("sorts like a stable sort at every size, and the lists' leading rows start the dialog's order", () => {
    for (const n of [0, 1, 31, 32, 33, 500, 5000]) {
      const sets = Array.from({ length: n }, (_, i) => Array.from({ length: 1 + ((i * 7) % 5) }, (_, j) => "E" + i + "_" + j));
      const probs = sets.map((_, i) => ((i * 37) % 11) / 10);
      for (const p of [probs, undefined]) {
        const stable = sets.map((set, i) => ({ set, probability: p?.[i] }));
        stable.sort(p ? (a, b) => b.probability! - a.probability! : (a, b) => a.set.length - b.set.length);
        expect(ordered(sets, p)).toEqual(stable);
        expect(leadingSetRows(sets, p, 12)).toEqual(stable.slice(0, 12).map((r) => (p ? r : { set: r.set })));
        const bySize = [...stable].sort((a, b) => b.set.length - a.set.length);
        expect(ordered(sets, p, { key: "order", direction: "desc" })).toEqual(bySize);
      }
    }
  });
});

describe("SetList and AllSetsDialog", { timeout: 60_000 }, () => {
  it("12 sets show without a button; 13 show 12 rows and the button", () => {
    const twelve = render(<SetList title="最小割集" sets={ids(12)} probabilities={ids(12).map(() => 0.1)} />);
    expect(bodyRows(twelve.container)).toBe(12);
    expect(twelve.container.textContent).not.toContain("查看全部");
    expect(twelve.container.textContent).not.toContain("主导");
    twelve.unmount();
    const thirteen = render(<SetList title="最小割集" sets={ids(13)} probabilities={ids(13).map(() => 0.1)} />);
    expect(bodyRows(thirteen.container)).toBe(12);
    expect(thirteen.container.textContent).toContain("按发生概率降序 · 前 12（主导）");
    expect(thirteen.container.querySelector("button")!.textContent).toBe("查看全部 13 个 →");
  });

  it("the dialog draws only the rows in view, searches, sorts and copies", async () => {
    const sets = Array.from({ length: 100000 }, (_, i) => ["X" + (i + 1), "Y" + (i % 7)]);
    const probabilities = sets.map((_, i) => 1 / (i + 2));
    const view = render(<SetList title="最小割集" sets={sets} probabilities={probabilities} />);
    click([...view.container.querySelectorAll("button")].find((b) => b.textContent?.startsWith("查看全部"))!);
    const dialog = document.querySelector('[role="dialog"]')!;
    const drawn = () => dialog.querySelectorAll("[data-set-row]").length;
    await until(() => drawn() > 0);
    expect(drawn()).toBe(22);
    const footer = () => dialog.querySelector('[data-testid="all-sets-footer"]')!.textContent;
    expect(footer()).toBe("共 100,000 个");
    typeInto(dialog.querySelector('input[aria-label="搜索"]')!, "x1");
    // X1, X10..X19, X100..X199, ...: 1 + 10 + 100 + 1000 + 10000 + 1 (X100000)
    await until(() => footer() === "共 100,000 个 搜索「x1」→ 命中 11,112");
    const first = () => dialog.querySelector('[data-set-row="0"]')!.textContent;
    expect(first()).toContain("X1");
    click(dialog.querySelector('[data-sort-head="概率"]')!);
    expect(dialog.textContent).toContain("概率 ↑");
    await until(() => !footer()!.includes("正在整理"));
    expect(first()).toContain("100000");
    click([...dialog.querySelectorAll("button")].find((b) => b.textContent?.includes("复制全表"))!);
    const copied = clipboardWrites.at(-1)!.split("\n");
    expect(copied[0]).toBe("#\t割集\t阶\t概率");
    expect(copied).toHaveLength(11113);
    // the 12-digit form of the other tables, not every digit of the double
    expect(copied[1]).toBe("1\tX100000,Y4\t2\t0.000009999900001");
    // back to the first order (kept from before)
    click(dialog.querySelector('[data-sort-head="概率"]')!);
    await until(() => footer() === "共 100,000 个 搜索「x1」→ 命中 11,112");
    expect(first()).toContain("X1");
  });

  it("opens with the order made ahead, keeps its orders for the next opening and draws a set as the list does", async () => {
    const sets = Array.from({ length: 3000 }, (_, i) => ["Y" + (i % 13), "X" + (i + 1), "AB"]);
    const probabilities = sets.map((_, i) => ((i * 7919) % 3001) / 3001);
    const view = render(<SetList title="最小割集" sets={sets} probabilities={probabilities} />);
    const initial = initialSetSort(true);
    await until(() => keptOrder(sets, probabilities, initial) !== undefined);
    expect([...keptOrder(sets, probabilities, initial)!]).toEqual([...finish(sortedSets(sets, probabilities, initial, null))]);
    const openDialog = () => click([...view.container.querySelectorAll("button")].find((b) => b.textContent?.startsWith("查看全部"))!);
    const rowText = (n: number) => document.querySelector(`[role="dialog"] [data-set-row="${n}"] span:nth-child(2)`);
    openDialog();
    await until(() => rowText(0) !== null);
    // the same text and subscripts as the list's first row, which is the dialog's first set
    const listCell = view.container.querySelector("tbody tr td:nth-child(2)")!;
    expect(rowText(0)!.textContent).toBe(listCell.textContent);
    expect([...rowText(0)!.querySelectorAll("sub")].map((s) => s.textContent)).toEqual([...listCell.querySelectorAll("sub")].map((s) => s.textContent));
    click([...document.querySelectorAll('[role="dialog"] [data-sort-head="阶"]')][0]);
    const byOrder: SetSort = { key: "order", direction: "asc" };
    await until(() => keptOrder(sets, probabilities, byOrder) !== undefined);
    click(document.querySelector('[role="dialog"] [aria-label="关闭"]')!);
    // opened again: the order by order is there at once, nothing is sorted again
    openDialog();
    click([...document.querySelectorAll('[role="dialog"] [data-sort-head="阶"]')][0]);
    expect(document.querySelector('[role="dialog"] [data-testid="all-sets-footer"]')!.textContent).toBe("共 3,000 个");
    await until(() => rowText(0) !== null);
    const engineFirst = keptOrder(sets, probabilities, byOrder)![0];
    expect(rowText(0)!.textContent).toBe([...sets[engineFirst]].sort((a, b) => (a < b ? -1 : 1)).join(" · "));
    // another result with the same sets but other probabilities does not take these orders
    expect(
      keptOrder(
        sets,
        probabilities.map((p) => p / 2),
        byOrder,
      ),
    ).toBeUndefined();
  });

  it("a search without a hit says so in the list; the sort heads are buttons the keyboard reaches", async () => {
    const sets = Array.from({ length: 13 }, (_, i) => ["X" + (i + 1)]);
    const view = render(<SetList title="最小径集" sets={sets} />);
    click([...view.container.querySelectorAll("button")].find((b) => b.textContent?.startsWith("查看全部"))!);
    const dialog = document.querySelector('[role="dialog"]')!;
    await until(() => dialog.querySelectorAll("[data-set-row]").length > 0);
    const head = dialog.querySelector('[data-sort-head="阶"]') as HTMLButtonElement;
    expect([head.tagName, head.type, head.tabIndex]).toEqual(["BUTTON", "button", 0]);
    typeInto(dialog.querySelector('input[aria-label="搜索"]')!, "Q9");
    await until(() => dialog.querySelector('[data-testid="all-sets-no-hit"]') !== null);
    expect(dialog.querySelector('[data-testid="all-sets-no-hit"]')!.textContent).toBe("没有含「Q9」的径集。");
    expect(dialog.querySelectorAll("[data-set-row]").length).toBe(0);
  });

  it("Escape and the overlay close the dialog, a click inside does not", () => {
    const view = render(<SetList title="最小径集" sets={ids(20)} />);
    const openDialog = () => click([...view.container.querySelectorAll("button")].find((b) => b.textContent?.startsWith("查看全部"))!);
    openDialog();
    click(document.querySelector('[role="dialog"]')!);
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    openDialog();
    click(document.querySelector("[data-kolve-dialog]")!);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });
});

describe("ImportanceTable", { timeout: 60_000 }, () => {
  it("shows a dash for a missing RAW and sorts it last when RAW is descending", () => {
    const entries = (pairs: [string, number][]) => pairs.map(([event, value]) => ({ event, value }));
    const result = analysisOf({
      structural_importance: entries([
        ["X1", 0.5],
        ["X2", 0.25],
        ["X3", 1.5],
      ]),
      quantitative: quantitativeOf({
        raw: entries([
          ["X2", 3],
          ["X3", 12345],
        ]),
      }),
    });
    const view = render(<ImportanceTable result={result} />);
    const column = (n: number) => [...view.container.querySelectorAll("tbody tr")].map((tr) => tr.children[n].textContent);
    expect(column(0)).toEqual(["X3", "X1", "X2"]);
    expect(column(1)).toEqual(["1.50", "0.500", "0.250"]);
    click([...view.container.querySelectorAll("th")].find((th) => th.textContent?.startsWith("RAW"))!);
    expect(column(0)).toEqual(["X3", "X2", "X1"]);
    expect(column(4)).toEqual(["1.23e+4", "3.00", "—"]);
    expect(view.container.querySelector("th:nth-child(5)")!.textContent).toContain("▼");
  });

  it("a long table ends with every row, and tells the page while it is still growing", () => {
    const count = 2 * ROW_STEP + 5;
    const result = analysisOf({ structural_importance: Array.from({ length: count }, (_, i) => ({ event: `X${i + 1}`, value: 1 / (i + 1) })) });
    const told: number[] = [];
    const view = render(
      <TableStaging.Provider value={(change) => told.push(change)}>
        <ImportanceTable result={result} />
      </TableStaging.Provider>,
    );
    expect(view.container.querySelectorAll("tbody tr").length).toBe(count);
    expect(view.container.querySelector("tbody tr:last-child td")!.textContent).toBe(`X${count}`);
    expect(told).toEqual([1, -1]);
  });
});

describe("NodeProbabilityTable", { timeout: 60_000 }, () => {
  it("fills the bar at the top's probability and above it, and leaves out conditional events", () => {
    const p = project([top("T", "and", ["M1", "C1"]), gate("M1", "or", ["X1"]), basic("X1", { label: "泵" }), leaf("conditional", "C1")]);
    const result = analysisOf({
      quantitative: quantitativeOf({ top_probability: 0.5 }),
      node_probabilities: [
        { node_id: "X1", prob: 0.25 },
        { node_id: "T", prob: 0.5 },
        { node_id: "M1", prob: 0.6 },
        { node_id: "C1", prob: 0.9 },
        { node_id: "Z9", prob: 0.125 },
      ],
    });
    const view = render(<NodeProbabilityTable result={result} project={p} />);
    const rows = [...view.container.querySelectorAll("tbody tr")];
    expect(rows.map((r) => r.children[0].textContent)).toEqual(["M1M1", "TT", "X1泵", "Z9Z9"]);
    expect(rows.map((r) => r.children[1].textContent)).toEqual(["中间", "顶", "基本", ""]);
    expect(rows.map((r) => r.querySelector("[data-share]")!.getAttribute("data-share"))).toEqual(["1", "1", "0.5", "0.25"]);
    click(view.container.querySelector("th:nth-child(3)")!);
    expect(view.container.querySelector("tbody tr")!.children[0].textContent).toBe("Z9Z9");
  });

  it.each([
    ["missing probabilities", analysisOf(), "—（有基本事件未设概率，节点概率不可用）"],
    [
      "a Monte Carlo estimate",
      analysisOf({ quantitative: quantitativeOf({ top_probability: 0.1, top_probability_std_error: 0.01 }) }),
      "—（蒙特卡洛法只估计顶事件概率，未计算各节点概率）",
    ],
    [
      "a tree solved by the Markov chain",
      analysisOf({ quantitative: quantitativeOf({ top_probability: 0.1 }) }),
      "—（马尔可夫链已精确求得顶事件概率，但逐节点概率需展开的状态空间过大或过于刚性（超出求解上限），未列出）",
    ],
  ])("says why there are no node probabilities: %s", (_, result, text) => {
    const view = render(<NodeProbabilityTable result={result} project={project([top("T", "pand", ["X1", "X2"]), basic("X1"), basic("X2")])} />);
    expect(view.container.textContent).toBe(text);
  });
});
