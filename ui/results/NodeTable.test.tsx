// @vitest-environment jsdom
import { act } from "react";
import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import { active, freshStores, store } from "../document/testing/storeHarness";
import { useUiStore } from "../shell/uiStore";
import { byLabel, byText, cleanup, render } from "../shell/testing/render";
import { NodeTable, parseCellValue } from "./NodeTable";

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

  test("a project without nodes shows 暂无事件", () => {
    freshStores();
    store().addDoc(project([]), null);
    const { container } = render(<NodeTable />);
    expect(container.textContent).toBe("暂无事件");
  });
});
