// @vitest-environment jsdom
import { act } from "react";
import { vi } from "vitest";
import { basic, gate, project, top } from "../document/testing/projectBuilder";
import { active, deferred, freshStores, store, toast } from "../document/testing/storeHarness";
import { useUiStore } from "../shell/uiStore";
import { byLabel, cleanup, click, key, render } from "../shell/testing/render";
import { Toolbar, canRenumber, hasIntermediateBreaks } from "./Toolbar";
import type { Project } from "../document/projectModel";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const sample = () => project([top("T", "or", ["M5", "X9"]), gate("M5", "and", ["X4", "X9"]), basic("X9", { prob: 0.1 }), basic("X4", { prob: 0.2 })]);

function open(p: Project = sample()) {
  const h = freshStores();
  store().addDoc(p, null);
  const { container } = render(<Toolbar />);
  return { h, container };
}

const labels = (c: HTMLElement) => [...c.querySelectorAll("button[aria-label]")].map((b) => b.getAttribute("aria-label"));
const disabled = (c: HTMLElement, label: string) => (byLabel(label, c) as HTMLButtonElement).disabled;

describe("toolbar", () => {
  test("model view: every control in order; undo and redo follow the stacks", () => {
    const { container } = open();
    expect(labels(container)).toEqual([
      "打开（Ctrl+O）",
      "保存（Ctrl+S）",
      "撤销（Ctrl+Z）",
      "重做（Ctrl+Shift+Z）",
      "转移符号",
      "节点概率标注",
      "事件名画在符号内",
      "标准布局：常规间距",
      "紧凑布局：收紧横向间距",
      "双排布局：宽门叶子折两排、宽度砍半",
      "自由布局：拖拽摆放节点",
      "节点大小：窄",
      "节点大小：标准",
      "节点大小：宽",
      "节点大小：更宽",
      "整理编号：按自上而下、从左到右重排为连续编号",
      "计算设置",
      "计算",
      "导出（图 / 表）",
      "建模 · 编辑故障树",
      "分析 · 查看计算结果",
    ]);
    expect([disabled(container, "撤销（Ctrl+Z）"), disabled(container, "重做（Ctrl+Shift+Z）")]).toEqual([true, true]);
    act(() => store().rename("X9", "泵"));
    expect([disabled(container, "撤销（Ctrl+Z）"), disabled(container, "重做（Ctrl+Shift+Z）")]).toEqual([false, true]);
    click(byLabel("撤销（Ctrl+Z）", container));
    expect([disabled(container, "撤销（Ctrl+Z）"), disabled(container, "重做（Ctrl+Shift+Z）")]).toEqual([true, false]);
    expect(byLabel("标准布局：常规间距", container).getAttribute("aria-pressed")).toBe("true");
    expect(byLabel("建模 · 编辑故障树", container).getAttribute("aria-pressed")).toBe("true");
  });

  test("analysis view: only files, history, the dynamic badge, settings, 重新计算, the report export and the switch", () => {
    const p = project([top("T", "pand", ["X1", "X2"]), basic("X1"), basic("X2")], { solveMethod: "monte_carlo" });
    const { container } = open(p);
    click(byLabel("分析 · 查看计算结果", container));
    expect(active().viewMode).toBe("analysis");
    expect(labels(container)).toEqual([
      "打开（Ctrl+O）",
      "保存（Ctrl+S）",
      "撤销（Ctrl+Z）",
      "重做（Ctrl+Shift+Z）",
      "帮助：动态树",
      "计算设置",
      "重新计算",
      "导出报告（.docx）",
      "建模 · 编辑故障树",
      "分析 · 查看计算结果",
    ]);
    expect(container.querySelector("[data-dynamic-badge]")!.textContent).toBe("◆ 动态 · 蒙特卡洛?");
    click(byLabel("导出报告（.docx）", container));
    expect(useUiStore.getState().exportOpen).toBe(true);
  });

  test("compute: disabled, pulsing and 计算中… while computing", async () => {
    const { h, container } = open();
    const reply = deferred<unknown>();
    h.mock.on("analyze_tree", () => reply.promise);
    click(byLabel("计算", container));
    const busy = byLabel("计算中…", container) as HTMLButtonElement;
    expect([busy.disabled, busy.className.includes("kolve-breathe")]).toEqual([true, true]);
    await act(async () => reply.reject("boom"));
    expect(disabled(container, "计算")).toBe(false);
  });

  test("the switches and size buttons call their actions and show as pressed", () => {
    const { container } = open();
    click(byLabel("转移符号", container));
    expect(active().displayMode).toBe("transfer");
    expect(byLabel("转移符号", container).getAttribute("aria-pressed")).toBe("true");
    click(byLabel("节点概率标注", container));
    click(byLabel("事件名画在符号内", container));
    expect([useUiStore.getState().showNodeProbs, useUiStore.getState().nameInCircle]).toEqual([true, true]);
    click(byLabel("节点大小：宽", container));
    expect(active().project.nodeSize).toBe("wide");
    expect(byLabel("节点大小：宽", container).getAttribute("aria-pressed")).toBe("true");
    click(byLabel("紧凑布局：收紧横向间距", container));
    expect(active().project.layoutMode).toBe("compact");
  });

  test("Ctrl+Z undoes, Ctrl+Shift+Z redoes; an empty stack changes nothing; text fields keep their own undo", () => {
    const { container } = open();
    const e0 = key({ key: "z", ctrlKey: true });
    expect([active().past.length, e0.defaultPrevented]).toEqual([0, true]);
    act(() => store().rename("X9", "泵"));
    key({ key: "z", ctrlKey: true });
    expect(active().project.tree.nodes.X9.label).toBe("X9");
    key({ key: "Z", ctrlKey: true, shiftKey: true });
    expect(active().project.tree.nodes.X9.label).toBe("泵");
    const input = document.createElement("input");
    container.appendChild(input);
    input.focus();
    const e = key({ key: "z", ctrlKey: true });
    expect([active().project.tree.nodes.X9.label, e.defaultPrevented]).toEqual(["泵", false]);
    // A field whose typing is document edits undoes that typing; a key WebKitGTK leaves unnamed is read from its code.
    input.setAttribute("data-kolve-undo", "document");
    const inField = key({ key: "Unidentified", code: "KeyZ", ctrlKey: true });
    expect([active().project.tree.nodes.X9.label, inField.defaultPrevented]).toEqual(["X9", true]);
  });

  test("node probabilities switched on before any result say why nothing shows yet", () => {
    const { container } = open();
    click(byLabel("节点概率标注", container));
    expect(toast()?.message).toBe("尚无计算结果：点「计算」后节点上会标出失效概率");
    act(() => useUiStore.getState().dismissToast());
    click(byLabel("节点概率标注", container));
    act(() => store().patchDoc(store().activeId, { result: {} as never }));
    click(byLabel("节点概率标注", container));
    expect([useUiStore.getState().showNodeProbs, toast()]).toEqual([true, null]);
  });

  test("free layout: a short press selects it; a 450 ms hold opens the re-seed menu and leaves the mode; leaving early does neither", () => {
    vi.useFakeTimers();
    const { container } = open();
    const free = byLabel("自由布局：拖拽摆放节点", container);
    const pointer = (type: string) => act(() => void free.dispatchEvent(new PointerEvent(type, { bubbles: true, button: 0 })));
    pointer("pointerdown");
    act(() => vi.advanceTimersByTime(300));
    pointer("pointerout");
    act(() => vi.advanceTimersByTime(500));
    pointer("pointerup");
    expect(active().project.layoutMode ?? "standard").toBe("standard");
    expect(document.querySelector('[role="menu"]')).toBeNull();
    pointer("pointerdown");
    act(() => vi.advanceTimersByTime(450));
    pointer("pointerup");
    expect(active().project.layoutMode ?? "standard").toBe("standard");
    const menu = document.querySelector('[role="menu"]')!;
    expect([...menu.querySelectorAll('[role="menuitem"]')].map((m) => m.textContent)).toEqual(["重置为标准布局", "重置为紧凑布局", "重置为双排布局"]);
    click(document.querySelector("[data-reseed-layer]")!);
    expect(document.querySelector('[role="menu"]')).toBeNull();
    pointer("pointerdown");
    act(() => vi.advanceTimersByTime(100));
    pointer("pointerup");
    expect(active().project.layoutMode).toBe("free");
  });

  test("renumbering: already consecutive ids say so and record nothing; changed ids toast with an undo that restores them in one step", () => {
    const consecutive = project([top("T", "or", ["X1"]), basic("X1")]);
    const first = open(consecutive);
    click(byLabel("整理编号：按自上而下、从左到右重排为连续编号", first.container));
    const dialog = document.querySelector('[role="dialog"][aria-label="整理编号"]')!;
    expect(dialog.textContent).toContain("将把所有节点编号按自上而下、从左到右重排为连续");
    click([...dialog.querySelectorAll("button")].find((b) => b.textContent === "整理编号")!);
    expect([toast()?.message, active().past.length]).toEqual(["编号已连续，无需整理", 0]);
    expect(document.querySelector('[aria-label="整理编号"][role="dialog"]')).toBeNull();
    cleanup();

    const { container } = open();
    click(byLabel("整理编号：按自上而下、从左到右重排为连续编号", container));
    click(document.querySelector("[data-renumber-backdrop]")!);
    expect(active().past.length).toBe(0);
    click(byLabel("整理编号：按自上而下、从左到右重排为连续编号", container));
    const d = document.querySelector('[role="dialog"][aria-label="整理编号"]')!;
    click([...d.querySelectorAll("button")].find((b) => b.textContent === "整理编号")!);
    const t = toast()!;
    expect(t.message).toMatch(/^已整理编号 · 重排 \d+ 个$/);
    expect(t.actionLabel).toBe("撤销");
    expect(Object.keys(active().project.tree.nodes).sort()).toEqual(["M1", "T", "X1", "X2"]);
    expect(useUiStore.getState().nodeFlash?.map).toBeTruthy();
    act(() => t.onAction!());
    expect(Object.keys(active().project.tree.nodes).sort()).toEqual(["M5", "T", "X4", "X9"]);
  });

  test.each([
    ["a single top", project([top("T", "or", [])]), false],
    ["two nodes", project([top("T", "or", ["X1"]), basic("X1")]), true],
  ])("renumber enabled for %s: %s", (_n, p, expected) => {
    expect(canRenumber(p)).toBe(expected);
    const { container } = open(p);
    expect(disabled(container, "整理编号：按自上而下、从左到右重排为连续编号")).toBe(!expected);
  });

  test("the arrange-breaks button exists only while a break belongs to an intermediate node", () => {
    const stale = { ...sample(), breaks: { X9: { x: 0, y: 0, n: 1 }, GONE: { x: 0, y: 0, n: 2 } } };
    expect(hasIntermediateBreaks(stale)).toBe(false);
    const { container } = open(stale);
    expect(container.querySelector('[aria-label="整理断块：断块排到主图右侧、顶部对齐"]')).toBeNull();
    act(() => store().toggleBreak("M5"));
    click(byLabel("整理断块：断块排到主图右侧、顶部对齐", container));
    expect(active().project.breaks?.M5).toBeTruthy();
  });
});
