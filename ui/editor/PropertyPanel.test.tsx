// @vitest-environment jsdom
import { act } from "react";
import { useDocumentStore } from "../document/documentStore";
import { freshStores } from "../document/testing/storeHarness";
import { basic, gate, project, top } from "../document/testing/projectBuilder";
import type { Project } from "../document/treeModel";
import { PropertyPanel } from "./PropertyPanel";
import { byLabel, cleanup, render, typeInto } from "../shell/testing/render";

function open(p: Project, path: string[] | string[][]): HTMLElement {
  freshStores();
  const s = useDocumentStore.getState();
  s.addDoc(p, null);
  if (Array.isArray(path[0])) s.selectMany(path as string[][]);
  else s.selectPath(path as string[]);
  return render(<PropertyPanel />).container;
}

const active = () => {
  const s = useDocumentStore.getState();
  return s.docs[s.activeId];
};

function buttonWith(container: ParentNode, text: string): HTMLButtonElement {
  const b = [...container.querySelectorAll("button")].find((x) => x.textContent === text || x.textContent?.startsWith(text));
  if (!b) throw new Error("no button " + text);
  return b as HTMLButtonElement;
}

afterEach(() => cleanup());

describe("gate type", () => {
  it("offers no INHIBIT for an OR gate of three inputs; with one input INHIBIT adds a condition", () => {
    const three = project([top("T", "or", ["X1", "X2", "X3"]), basic("X1"), basic("X2"), basic("X3")]);
    let c = open(three, ["T"]);
    act(() => byLabel("下级逻辑门", c).click());
    const inhibit = [...c.querySelectorAll('[role="option"]')].find((o) => o.textContent?.includes("禁门")) as HTMLButtonElement;
    expect(inhibit.disabled).toBe(true);
    cleanup();

    const one = project([top("T", "or", ["X1"]), basic("X1")]);
    c = open(one, ["T"]);
    act(() => byLabel("下级逻辑门", c).click());
    act(() => ([...c.querySelectorAll('[role="option"]')].find((o) => o.textContent?.includes("禁门")) as HTMLButtonElement).click());
    const t = active().project.tree.nodes.T;
    expect(t.gate?.type).toBe("inhibit");
    expect(t.condition).toBeDefined();
    expect(t.children).toContain(t.condition);
  });

  it("turns AND into VOTE with k 2 and offers k up to the inputs besides the condition", () => {
    const p = project([top("T", "and", ["X1", "X2", "X3"]), basic("X1"), basic("X2"), basic("X3")]);
    const c = open(p, ["T"]);
    act(() => byLabel("下级逻辑门", c).click());
    act(() => ([...c.querySelectorAll('[role="option"]')].find((o) => o.textContent?.includes("表决门")) as HTMLButtonElement).click());
    expect(active().project.tree.nodes.T.gate).toEqual({ type: "vote", k: 2 });
    expect(c.textContent).toContain("/ 3");
  });
});

describe("failure data", () => {
  it("shows — and asks for the task time for a rate without one", () => {
    const p = project([top("T", "or", ["X1"]), basic("X1", { probMode: "rate", rate: 0.001 })]);
    const c = open(p, ["T", "X1"]);
    expect(c.querySelector('[data-testid="effective-prob"]')!.textContent).toBe("—");
    expect(c.textContent).toContain("需先设任务时间 T");
  });

  it("shows a standby input's α 0.35 as warm; warm again keeps it, cold sets 0", () => {
    const p = project([top("T", "spare", ["X1", "X2"]), basic("X1"), basic("X2", { dormancy: 0.35 })]);
    const c = open(p, ["T", "X2"]);
    expect(c.querySelector('[data-testid="dormancy-warm"]')!.getAttribute("aria-pressed")).toBe("true");
    expect(c.textContent).toContain("α = 0.35");
    const steps = active().past.length;
    act(() => (c.querySelector('[data-testid="dormancy-warm"]') as HTMLButtonElement).click());
    expect(active().past.length).toBe(steps);
    act(() => (c.querySelector('[data-testid="dormancy-cold"]') as HTMLButtonElement).click());
    expect(active().project.tree.nodes.X2.dormancy).toBe(0);
  });

  it("lets the slider set α to a hundredth", () => {
    const p = project([top("T", "spare", ["X1", "X2"]), basic("X1"), basic("X2", { dormancy: 0.5 })]);
    const c = open(p, ["T", "X2"]);
    const slider = c.querySelector<HTMLInputElement>('[aria-label="休眠因子 α"]')!;
    // the field's own step decides which values a browser lets it hold (a step of 0.05 turns 0.01 into 0)
    act(() => typeInto(slider, "0.01"));
    expect([slider.validity.stepMismatch, active().project.tree.nodes.X2.dormancy]).toEqual([false, 0.01]);
    expect(c.textContent).toContain("α = 0.01");
  });
});

describe("deleting", () => {
  const shared = () => project([top("T", "or", ["M1", "X1"]), gate("M1", "and", ["X1", "X2"]), basic("X1"), basic("X2")]);

  it("removes only the selected occurrence of a shared leaf; the red button removes it everywhere", () => {
    let c = open(shared(), ["T", "M1", "X1"]);
    expect(c.textContent).toContain("此节点在 2 处共享");
    act(() => buttonWith(c, "删除节点").click());
    expect(active().project.tree.nodes.M1.children).toEqual(["X2"]);
    expect(active().project.tree.nodes.T.children).toEqual(["M1", "X1"]);
    cleanup();

    c = open(shared(), ["T", "M1", "X1"]);
    act(() => buttonWith(c, "从所有位置删除（2 处）").click());
    const dialog = document.querySelector('[aria-label="删除确认"]')!;
    expect(dialog.textContent).toContain("此节点在 2 处共享，将全部删除。");
    act(() => buttonWith(dialog, "删除").click());
    expect(active().project.tree.nodes.X1).toBeUndefined();
  });

  it("asks before deleting a gate with children and can keep them", () => {
    const c = open(shared(), ["T", "M1"]);
    act(() => buttonWith(c, "删除节点").click());
    const dialog = document.querySelector('[aria-label="删除确认"]')!;
    expect(dialog.textContent).toContain("删除 M1 ?");
    expect(dialog.textContent).toContain("有 2 个子节点");
    act(() => buttonWith(dialog, "只删本节点，子节点上挂父级").click());
    expect(active().project.tree.nodes.M1).toBeUndefined();
    expect(active().project.tree.nodes.T.children).toContain("X2");
  });

  it("says which leaves take the batch value as λ and which as q while their modes differ", () => {
    const p = project([
      top("T", "or", ["X1", "X2", "X3"]),
      basic("X1", { probMode: "rate", rate: 0.001 }),
      basic("X2", { prob: 0.1 }),
      basic("X3", { prob: 0.2 }),
    ]);
    // [selected leaves, the note (null: none)]
    const cases: [string[], string | null][] = [
      [["X1", "X2", "X3"], "作为失效率 λ 写入 1 个叶子，作为固定概率 q 写入 2 个叶子"],
      [["X2", "X3"], null],
    ];
    for (const [ids, note] of cases) {
      const c = open(
        p,
        ids.map((id) => ["T", id]),
      );
      const shown = c.querySelector('[data-testid="batch-mixed-modes"]')?.textContent ?? null;
      if (note === null) expect([ids, shown]).toEqual([ids, null]);
      else expect([ids, shown]).toEqual([ids, expect.stringContaining(note)]);
      cleanup();
    }
  });

  it("counts two selected paths of one node as 2 in the heading and 1 in the delete button", () => {
    const c = open(shared(), [
      ["T", "X1"],
      ["T", "M1", "X1"],
    ]);
    expect(c.textContent).toContain("已选 2 个节点");
    expect(buttonWith(c, "删除选中（").textContent).toBe("删除选中（1）");
  });
});
