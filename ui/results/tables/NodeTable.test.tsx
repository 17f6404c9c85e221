// @vitest-environment jsdom
import { act } from "react";
import { basic, gate, leaf, project, top } from "../../document/testing/projectBuilder";
import { active, freshStores, store } from "../../document/testing/storeHarness";
import { useUiStore } from "../../shell/uiStore";
import { byLabel, byText, cleanup, render } from "../../shell/testing/render";
import { generatedTree } from "../../bench/generatedTrees";
import { EVENT_ROW_HEIGHT, NodeTable, parseCellValue } from "./NodeTable";
import { eventListRows, sortEventRows } from "./eventList";

afterEach(() => cleanup());

const sample = () =>
  project([
    top("T", "or", ["M1", "X1"]),
    gate("M1", "and", ["X1", "X2", "X3"]),
    basic("X1", { prob: 0.1 }),
    basic("X2", { probMode: "rate", rate: 0.002 }),
    basic("X3", { prob: 0.3 }),
    leaf("house", "H1", { state: true }),
  ]);

function open() {
  freshStores();
  store().addDoc(sample(), null);
  const { container } = render(<NodeTable />);
  return container;
}

/** Types into a field and leaves it, as a user does. */
function commit(input: HTMLInputElement, text: string) {
  act(() => {
    input.focus();
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  act(() => input.blur());
}

const ids = (c: HTMLElement) => [...c.querySelectorAll("[data-row-id]")].map((r) => r.getAttribute("data-row-id"));
const counter = (c: HTMLElement) => c.querySelector("[data-leaf-count]")!.textContent;

describe("event table", () => {
  test("rows in id order with kinds, data and effective q; rate mode without a task time shows the rate and —", () => {
    const c = open();
    expect(ids(c)).toEqual(["H1", "M1", "T", "X1", "X2", "X3"]);
    const row = (id: string) => c.querySelector(`[data-row-id="${id}"]`)!;
    expect(row("H1").textContent).toContain("发生 (1)");
    expect(row("M1").querySelector('[data-cell="data"]')!.textContent).toBe("—");
    expect((byLabel("值 X2", c) as HTMLInputElement).value).toBe("0.002");
    expect(row("X2").querySelector('[data-cell="q"]')!.textContent).toBe("—");
    expect(row("X1").querySelector('[data-cell="q"]')!.textContent).toBe("1×10⁻¹");
    expect(row("X1").textContent).toContain("共享");
    expect(row("X1").querySelector('[title="被 2 处引用（共享事件）"]')).not.toBeNull();
    expect(counter(c)).toBe("3 个基本事件");
  });

  test("each committed edit is one undo step through the store; the same value again records nothing", () => {
    const c = open();
    commit(byLabel("值 X1", c) as HTMLInputElement, "0.25");
    expect(active().project.tree.nodes.X1.prob).toBe(0.25);
    expect(active().past.length).toBe(1);
    commit(byLabel("值 X1", c) as HTMLInputElement, "0.25");
    expect(active().past.length).toBe(1);
    commit(byLabel("值 X2", c) as HTMLInputElement, "0.004");
    expect(active().project.tree.nodes.X2.rate).toBe(0.004);
    commit(byLabel("名称 X3", c) as HTMLInputElement, "备用泵");
    expect(active().project.tree.nodes.X3.label).toBe("备用泵");
    expect(active().past.length).toBe(3);
    act(() => store().undo());
    expect(active().project.tree.nodes.X3.label).toBe("X3");
    expect((byLabel("名称 X3", c) as HTMLInputElement).value).toBe("X3");
  });

  test("letters in a value clear it: the field turns to the warning colours and the counter shows one more missing", () => {
    const c = open();
    commit(byLabel("值 X3", c) as HTMLInputElement, "abc");
    expect(active().project.tree.nodes.X3.prob ?? null).toBeNull();
    const field = byLabel("值 X3", c) as HTMLInputElement;
    expect(field.value).toBe("");
    expect(field.className).toContain("missing");
    expect(counter(c)).toBe("3 个基本事件 · 1 缺");
    expect([parseCellValue(" 1e-4 "), parseCellValue(""), parseCellValue("Infinity"), parseCellValue("0x")]).toEqual([1e-4, null, null, null]);
  });

  test("the bulk buttons switch every leaf's mode at once; a row's own control switches one", () => {
    const c = open();
    act(() => byText("全部失效率 λ", c, "button").click());
    expect(["X1", "X2", "X3"].map((id) => active().project.tree.nodes[id].probMode)).toEqual(["rate", "rate", "rate"]);
    expect(active().past.length).toBe(1);
    const x1 = c.querySelector('[data-row-id="X1"]')!;
    act(() => byText("概率", x1 as HTMLElement, "button").click());
    expect(active().project.tree.nodes.X1.probMode).toBe("fixed");
    act(() => byText("全部概率", c, "button").click());
    expect(["X1", "X2", "X3"].map((id) => active().project.tree.nodes[id].probMode ?? "fixed")).toEqual(["fixed", "fixed", "fixed"]);
  });

  test("heads sort; the active head reverses and shows its arrow; 数据 puts rows without a probability last", () => {
    const c = open();
    const head = (t: string) => [...c.querySelectorAll("th")].find((h) => h.textContent!.startsWith(t))!;
    act(() => head("数据").click());
    expect(head("数据").textContent).toBe("数据 ▲");
    expect(ids(c)).toEqual(["X1", "X3", "H1", "M1", "T", "X2"]);
    act(() => head("数据").click());
    expect(head("数据").textContent).toBe("数据 ▼");
    expect(ids(c)).toEqual(["X3", "X1", "H1", "M1", "T", "X2"]);
    act(() => head("类型").click());
    expect(ids(c)).toEqual(["T", "M1", "X1", "X2", "X3", "H1"]);
  });

  test("the order by 数据 made between frames ahead of the click is the sort's, and never one of rows since edited", async () => {
    const c = open();
    const head = (t: string) => [...c.querySelectorAll("th")].find((h) => h.textContent!.startsWith(t))!;
    const idle = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 80))));
    await idle();
    act(() => head("数据").click());
    expect(ids(c)).toEqual(["X1", "X3", "H1", "M1", "T", "X2"]);
    act(() => head("编号").click());
    // an edit that moves X3 before X1, then the sort at once: the order made ahead is of the rows before it
    commit(byLabel("值 X3", c) as HTMLInputElement, "0.01");
    act(() => head("数据").click());
    expect(ids(c)).toEqual(["X3", "X1", "H1", "M1", "T", "X2"]);
    act(() => head("编号").click());
    commit(byLabel("值 X1", c) as HTMLInputElement, "0.001");
    await idle();
    act(() => head("数据").click());
    expect(ids(c)).toEqual(["X1", "X3", "H1", "M1", "T", "X2"]);
  });

  test("a sort moves the row elements it has: every field shows its own row's name, value, mode and q", () => {
    const c = open();
    const head = (t: string) => [...c.querySelectorAll("th")].find((h) => h.textContent!.startsWith(t))!;
    const rowsBefore = [...c.querySelectorAll("tbody tr[data-row-id]")];
    const check = () => {
      for (const tr of c.querySelectorAll("tbody tr[data-row-id]")) {
        const id = tr.getAttribute("data-row-id")!;
        const node = active().project.tree.nodes[id];
        const name = tr.querySelector('input[aria-label^="名称 "]') as HTMLInputElement;
        expect([name.getAttribute("aria-label"), name.value]).toEqual(["名称 " + id, node.label]);
        const value = tr.querySelector('input[aria-label^="值 "]') as HTMLInputElement | null;
        const stored = node.probMode === "rate" ? node.rate : node.prob;
        expect(value?.value ?? null).toBe(node.kind === "basic" ? (typeof stored === "number" ? String(stored) : "") : null);
        if (value) expect(tr.querySelector('[aria-pressed="true"]')!.textContent).toBe(node.probMode === "rate" ? "失效率λ" : "概率");
      }
    };
    commit(byLabel("名称 X1", c) as HTMLInputElement, "甲");
    act(() => head("数据").click());
    expect(ids(c)).toEqual(["X1", "X3", "H1", "M1", "T", "X2"]);
    // the same elements, moved: none removed, none made
    const rowsAfter = [...c.querySelectorAll("tbody tr[data-row-id]")];
    expect(rowsAfter.length === rowsBefore.length && rowsAfter.every((tr) => rowsBefore.includes(tr))).toBe(true);
    check();
    act(() => head("名称").click());
    check();
    act(() => byText("全部失效率 λ", c, "button").click());
    check();
    act(() => head("类型").click());
    check();
  });

  test("a refused value leaves the field showing the stored one; the field that committed stays the same element", () => {
    const c = open();
    const field = byLabel("值 X1", c) as HTMLInputElement;
    commit(field, "2");
    expect(active().project.tree.nodes.X1.prob).toBe(0.1);
    expect(field.value).toBe("0.1");
    commit(field, "1e-3");
    expect(active().project.tree.nodes.X1.prob).toBe(0.001);
    expect(byLabel("值 X1", c)).toBe(field);
    expect(field.value).toBe("0.001");
  });

  test("the row being typed in keeps its field while an edit elsewhere moves it in the order; the rows around it show their own names", () => {
    const c = open();
    const head = (t: string) => [...c.querySelectorAll("th")].find((h) => h.textContent!.startsWith(t))!;
    act(() => head("数据").click());
    expect(ids(c)).toEqual(["X1", "X3", "H1", "M1", "T", "X2"]);
    const field = byLabel("名称 X1", c) as HTMLInputElement;
    act(() => {
      field.focus();
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, "草稿");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    // the value of the row being typed in changes (as another view would change it): the row moves
    act(() => store().setProb("X1", 0.9));
    expect(ids(c)).toEqual(["X3", "X1", "H1", "M1", "T", "X2"]);
    expect(document.activeElement).toBe(field);
    expect(byLabel("名称 X1", c)).toBe(field);
    expect(field.value).toBe("草稿");
    expect((byLabel("名称 X3", c) as HTMLInputElement).value).toBe("X3");
    act(() => field.blur());
    expect(active().project.tree.nodes.X1.label).toBe("草稿");
    expect(active().project.tree.nodes.X3.label).toBe("X3");
  });

  test("a row click focuses the node on the canvas; clicks in the id cell, data cell and name field do not", () => {
    const c = open();
    const row = c.querySelector('[data-row-id="X3"]') as HTMLElement;
    act(() => (row.querySelector('[data-cell="id"]') as HTMLElement).click());
    act(() => (row.querySelector('[data-cell="data"]') as HTMLElement).click());
    act(() => byLabel("名称 X3", c).click());
    expect(useUiStore.getState().focusRequest).toBeNull();
    act(() => (row.querySelector('[data-cell="q"]') as HTMLElement).click());
    expect(useUiStore.getState().focusRequest?.nodeId).toBe("X3");
    expect(row.title).toBe("点击定位到画布");
  });

  test("the id cell edits the id through the store", () => {
    const c = open();
    const row = c.querySelector('[data-row-id="X3"]') as HTMLElement;
    commit(row.querySelector('[aria-label="编号数字"]') as HTMLInputElement, "7");
    expect(Object.keys(active().project.tree.nodes)).toContain("X7");
    expect(useUiStore.getState().focusRequest).toBeNull();
  });

  test("the id cell weighs a number against the project as it is then: a node added and named since is offered for a swap", () => {
    const c = open();
    act(() => {
      store().addChild("M1", "basic");
      store().rename("X4", "新泵");
    });
    const row = c.querySelector('[data-row-id="X3"]') as HTMLElement;
    commit(row.querySelector('[aria-label="编号数字"]') as HTMLInputElement, "4");
    expect(c.querySelector('[aria-label="编号冲突"]')?.textContent).toContain("X3 〔X3〕 ⇄ X4 〔新泵〕");
    expect(Object.keys(active().project.tree.nodes)).toEqual(["T", "M1", "X1", "X2", "X3", "H1", "X4"]);
  });

  test("a project without nodes shows 暂无事件", () => {
    freshStores();
    store().addDoc(project([]), null);
    const { container } = render(<NodeTable />);
    expect(container.textContent).toBe("暂无事件");
  });
});

describe("event table of thousands of nodes", () => {
  const BIG = generatedTree(3000).project;

  function openBig() {
    freshStores();
    store().addDoc(BIG, null);
    const { container } = render(<NodeTable />);
    return container;
  }
  const body = (c: HTMLElement) => c.querySelector("tbody") as HTMLTableSectionElement;
  /** Scrolls the page's view so that the table's body starts `rows` rows above the window's top. */
  function scrollTo(c: HTMLElement, rows: number) {
    body(c).getBoundingClientRect = () => ({ top: -rows * EVENT_ROW_HEIGHT }) as DOMRect;
    act(() => document.dispatchEvent(new Event("scroll")));
  }
  const spacerRows = (c: HTMLElement) =>
    [...body(c).querySelectorAll('tr[aria-hidden="true"]')].reduce((n, tr) => n + parseFloat((tr as HTMLElement).style.height) / EVENT_ROW_HEIGHT, 0);
  const inIdOrder = () => sortEventRows(eventListRows(active().project), "id", "asc").map((r) => r.id);

  test("draws only the rows in view and a few around them; spacers stand for the others", () => {
    const c = openBig();
    const total = Object.keys(BIG.tree.nodes).length;
    const drawn = ids(c);
    expect(drawn.length).toBeGreaterThan(768 / EVENT_ROW_HEIGHT);
    expect(drawn.length).toBeLessThan(80);
    expect(drawn).toEqual(inIdOrder().slice(0, drawn.length));
    expect(drawn.length + spacerRows(c)).toBe(total);
    expect(counter(c)).toBe(Object.values(BIG.tree.nodes).filter((n) => n.kind === "basic").length + " 个基本事件");
  });

  test("scrolling moves the window: the rows around the view are drawn, in order, and the heights still add up", () => {
    const c = openBig();
    scrollTo(c, 1500);
    const drawn = ids(c);
    const order = inIdOrder();
    const first = order.indexOf(drawn[0]!);
    expect(first).toBeGreaterThan(1400);
    expect(first).toBeLessThanOrEqual(1500);
    expect(drawn).toEqual(order.slice(first, first + drawn.length));
    expect(first + drawn.length).toBeGreaterThan(1500 + 768 / EVENT_ROW_HEIGHT);
    expect(drawn.length + spacerRows(c)).toBe(order.length);
    scrollTo(c, 0);
    expect(ids(c)[0]).toBe(order[0]);
  });

  test("an edit in a drawn row commits through the store; a bulk action reaches the rows not drawn", () => {
    const c = openBig();
    scrollTo(c, 2900);
    const leafId = ids(c).find((id) => BIG.tree.nodes[id!].kind === "basic")!;
    commit(byLabel("值 " + leafId, c) as HTMLInputElement, "0.0421");
    expect(active().project.tree.nodes[leafId].prob).toBe(0.0421);
    expect((byLabel("值 " + leafId, c) as HTMLInputElement).value).toBe("0.0421");
    act(() => byText("全部失效率 λ", c, "button").click());
    const leaves = Object.values(active().project.tree.nodes).filter((n) => n.kind === "basic");
    expect(leaves.every((n) => n.probMode === "rate")).toBe(true);
    expect(active().past.length).toBe(2);
    expect(counter(c)).toBe(leaves.length + " 个基本事件 · " + leaves.length + " 缺");
  });

  test("a sort orders every row, not only those drawn; scrolled down, the window shows the sorted rows there", () => {
    const c = openBig();
    const head = (t: string) => [...c.querySelectorAll("th")].find((h) => h.textContent!.startsWith(t))!;
    act(() => head("数据").click());
    act(() => head("数据").click());
    const sorted = sortEventRows(eventListRows(active().project), "prob", "desc").map((r) => r.id);
    expect(ids(c)).toEqual(sorted.slice(0, ids(c).length));
    scrollTo(c, 1000);
    const first = sorted.indexOf(ids(c)[0]!);
    expect(ids(c)).toEqual(sorted.slice(first, first + ids(c).length));
    act(() => head("名称").click());
    scrollTo(c, 0);
    const byLabelOrder = sortEventRows(eventListRows(active().project), "label", "asc").map((r) => r.id);
    expect(ids(c)).toEqual(byLabelOrder.slice(0, ids(c).length));
  });

  test("a sort or a scroll step that shows other rows fills the row elements drawn: every field shows its own row", () => {
    const c = openBig();
    const head = (t: string) => [...c.querySelectorAll("th")].find((h) => h.textContent!.startsWith(t))!;
    const elements = () => [...c.querySelectorAll("tbody tr[data-row-id]")];
    const fieldsShowTheirRows = () => {
      for (const tr of elements()) {
        const node = active().project.tree.nodes[tr.getAttribute("data-row-id")!];
        expect((tr.querySelector('input[aria-label^="名称 "]') as HTMLInputElement).value).toBe(node.label);
        const value = tr.querySelector('input[aria-label^="值 "]') as HTMLInputElement | null;
        if (value) expect([value.getAttribute("aria-label"), value.value]).toEqual(["值 " + node.id, typeof node.prob === "number" ? String(node.prob) : ""]);
      }
    };
    const before = elements();
    const idsBefore = ids(c);
    act(() => head("数据").click());
    expect(ids(c).some((id) => idsBefore.includes(id))).toBe(false);
    expect(elements().every((tr, i) => tr === before[i])).toBe(true);
    fieldsShowTheirRows();
    scrollTo(c, 400);
    expect(elements().length === before.length && elements().every((tr) => before.includes(tr))).toBe(true);
    fieldsShowTheirRows();
  });

  test("the row being typed in stays drawn when scrolled far away, keeps its text and commits it on leaving", () => {
    const c = openBig();
    scrollTo(c, 2900);
    const leafId = ids(c).find((id) => BIG.tree.nodes[id!].kind === "basic")!;
    const field = byLabel("值 " + leafId, c) as HTMLInputElement;
    act(() => {
      field.focus();
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, "0.5");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    scrollTo(c, 0);
    expect(ids(c)).toContain(leafId);
    expect(ids(c)[0]).toBe(inIdOrder()[0]);
    const kept = byLabel("值 " + leafId, c) as HTMLInputElement;
    expect(kept).toBe(field);
    expect(document.activeElement).toBe(field);
    expect(ids(c).length + spacerRows(c)).toBe(Object.keys(BIG.tree.nodes).length);
    act(() => field.blur());
    expect(active().project.tree.nodes[leafId].prob).toBe(0.5);
    expect(ids(c)).not.toContain(leafId);
  });

  test("Enter in a name field commits it", () => {
    const c = openBig();
    const field = byLabel("名称 " + ids(c)[0], c) as HTMLInputElement;
    act(() => {
      field.focus();
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, "新名称");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    act(() => {
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    });
    expect(active().project.tree.nodes[ids(c)[0]!].label).toBe("新名称");
  });
});
