// @vitest-environment jsdom
import { act } from "react";
import { vi } from "vitest";
import { basic, gate, project, top } from "../document/testing/projectBuilder";
import { active, deferred, freshStores, store } from "../document/testing/storeHarness";
import { drainPendingOpens } from "../document/openFilesListener";
import { ASK_BLANK_MS, useOpeningFiles } from "../document/openingFiles";
import { setChatLink, setChatStreaming, useChatActivity } from "../document/chatLink";
import { useUiStore } from "./uiStore";
import { useCloseGuard } from "./closeGuard";
import { AppShell } from "./appShell";
import { ToastHost, toastAnchor, TOAST_MS } from "./ToastHost";
import { StatusBar } from "./StatusBar";
import { byLabel, byText, cleanup, click, key, render, settle } from "./testing/render";
import { dragActionFor } from "../platform/dragRegion";

const sample = () => project([top("T", "or", ["M1"]), gate("M1", "and", ["X1", "X2"]), basic("X1"), basic("X2")]);

function setup() {
  const h = freshStores();
  useCloseGuard.setState({ asking: null });
  useChatActivity.setState({ streaming: {} });
  setChatLink(null);
  h.mock.on("plugin:window|close", () => null);
  return h;
}

afterEach(() => cleanup());

describe("frame", () => {
  test("the home page shows without tabs; a new project opens the workspace with its tab", () => {
    setup();
    const { container } = render(<AppShell />);
    expect(container.querySelector('[data-testid="home-page"]')).not.toBeNull();
    click(byText("新建空白项目", container, "button span").closest("button")!);
    expect(container.querySelector('[role="tab"]')?.textContent).toContain("未命名");
    expect(container.querySelector("[data-kolve-canvas-area]")).not.toBeNull();
  });

  test("tab keys: Ctrl+3 with two tabs does nothing; Ctrl+Tab on the last wraps to the first", () => {
    setup();
    render(<AppShell />);
    act(() => {
      store().newTab();
      store().newTab();
    });
    const [a, b] = store().order;
    key({ key: "3", ctrlKey: true });
    expect(store().activeId).toBe(b);
    key({ key: "Tab", ctrlKey: true });
    expect(store().activeId).toBe(a);
    key({ key: "Tab", ctrlKey: true, shiftKey: true });
    expect(store().activeId).toBe(b);
    const e = key({ key: "1", ctrlKey: true });
    expect([store().activeId, e.defaultPrevented]).toEqual([a, true]);
    key({ key: "t", ctrlKey: true });
    expect(store().order.length).toBe(3);
  });

  test("closing a dirty tab asks; 保存 with a cancelled dialog leaves it open and active", async () => {
    const h = setup();
    h.mock.on("plugin:dialog|save", () => null);
    const { container } = render(<AppShell />);
    act(() => {
      store().addDoc(sample(), null);
      store().rename("X1", "泵");
      store().newTab();
    });
    const dirty = store().order[0];
    expect(byLabel("未保存", container)).toBeTruthy();
    click(byLabel("关闭 测试", container));
    expect(byText("「测试」尚未保存", container)).toBeTruthy();
    click(byText("保存", container, "button"));
    await settle();
    expect([store().order.includes(dirty), store().activeId]).toEqual([true, dirty]);
    expect(container.querySelector('[role="dialog"]')).toBeNull();
    // a click on the backdrop is 取消
    click(byLabel("关闭 测试", container));
    click(container.querySelector('[role="presentation"]')!);
    expect([container.querySelector('[role="dialog"]'), store().order.length]).toEqual([null, 2]);
  });

  test("closing a clean tab while its AI conversation streams stops the stream first", () => {
    setup();
    const calls: string[] = [];
    setChatLink({ stop: (d) => calls.push("stop:" + d), clear: (d) => calls.push("clear:" + d), noteIdChanges() {} });
    const { container } = render(<AppShell />);
    act(() => {
      store().newTab();
      setChatStreaming(store().activeId, true);
    });
    const id = store().activeId;
    expect(byLabel("AI 运行中", container).className).toContain("kolve-spin");
    click(byLabel("关闭 未命名", container));
    expect(calls.slice(0, 2)).toEqual(["stop:" + id, "clear:" + id]);
    expect(store().order).toEqual([]);
  });

  test("the title bar's menus: click opens, hovering another label switches, Escape closes, items run", () => {
    setup();
    const { container } = render(<AppShell />);
    const file = byText("文件", container, "button");
    click(file);
    expect(byText("新建项目", container, '[role="menuitem"] span')).toBeTruthy();
    act(() => {
      byText("帮助", container, "button").dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
    });
    expect(container.querySelector('[role="menu"]')?.textContent).toContain("用户服务协议");
    key({ key: "Escape" });
    expect(container.querySelector('[role="menu"]')).toBeNull();
    click(file);
    const item = byText("新建项目", container, '[role="menuitem"] span').parentElement!;
    const down = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
    act(() => {
      item.dispatchEvent(down);
    });
    expect(down.defaultPrevented).toBe(true); // the focus stays in the field
    act(() => {
      item.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
    });
    expect([container.querySelector('[role="menu"]'), store().order.length]).toEqual([null, 1]);
  });

  test("menu labels and window buttons are not drag handles; the bar's empty area is", () => {
    setup();
    const { container } = render(<AppShell />);
    const label = byText("编辑", container, "button");
    expect(dragActionFor({ button: 0, detail: 2, target: label })).toBeNull();
    expect(dragActionFor({ button: 0, detail: 1, target: byLabel("关闭", container) })).toBeNull();
    const bar = label.closest("[data-kolve-drag-region]")!;
    expect(dragActionFor({ button: 0, detail: 2, target: bar })).toBe("toggle");
  });

  test("the window buttons call the window; 关闭 with a dirty document asks first", () => {
    const h = setup();
    for (const cmd of ["plugin:window|minimize", "plugin:window|toggle_maximize"]) h.mock.on(cmd, () => null);
    const { container } = render(<AppShell />);
    click(byLabel("最小化", container));
    click(byLabel("最大化", container));
    act(() => {
      store().addDoc(sample(), null);
      store().rename("X1", "泵");
    });
    click(byLabel("关闭", container));
    expect(h.mock.calls.map((c) => c.cmd).filter((c) => c.startsWith("plugin:window"))).toEqual(["plugin:window|minimize", "plugin:window|toggle_maximize"]);
    click(byText("不保存", container, "button"));
    expect(h.mock.calls.map((c) => c.cmd)).toContain("plugin:window|close");
  });

  test("the AI panel's handle resizes it within 300..620", () => {
    setup();
    const { container } = render(<AppShell />);
    act(() => store().newTab());
    const handle = container.querySelector<HTMLElement>('[title="拖动调整宽度"]')!;
    act(() => {
      handle.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, clientX: 100 }));
      window.dispatchEvent(new MouseEvent("mousemove", { clientX: 150 }));
    });
    expect(useUiStore.getState().aiWidth).toBe(410);
    act(() => {
      window.dispatchEvent(new MouseEvent("mousemove", { clientX: 900 }));
      window.dispatchEvent(new MouseEvent("mouseup", {}));
      window.dispatchEvent(new MouseEvent("mousemove", { clientX: 100 }));
    });
    expect(useUiStore.getState().aiWidth).toBe(620);
  });
});

describe("status bar", () => {
  test("counts gates and events; no selection item without a selection", () => {
    setup();
    store().addDoc(sample(), null);
    const { container } = render(<StatusBar />);
    const text = container.textContent!;
    expect(text).toContain("节点 4 · 门2·事件2");
    expect(text).toContain("显示：完整");
    expect(text).toContain("普通模式");
    expect(text).not.toContain("选中");
    expect(byLabel("AI 未配置，点击打开设置", container)).toBeTruthy();
    act(() => store().selectPath(["T", "M1", "X1"]));
    expect(container.textContent).toContain("选中：X1(X1)· 基本事件");
  });

  test("a result without quantitative values shows only the cut-set count", () => {
    setup();
    const id = store().addDoc(sample(), null);
    const { container } = render(<StatusBar />);
    act(() => store().patchDoc(id, { result: { min_cut_sets: [["X1", "X2"]], quantitative: null } as never }));
    expect(container.textContent).toContain("最小割集 1");
    expect(container.textContent).not.toContain("顶事件概率");
    act(() => store().patchDoc(id, { result: { min_cut_sets: [["X1"]], quantitative: { top_probability: 0.02 } } as never }));
    expect(container.textContent).toContain("顶事件概率");
  });

  test("the unconfigured AI item expands the panel and opens the settings", () => {
    setup();
    store().addDoc(sample(), null);
    useUiStore.getState().setAiCollapsed(true);
    const { container } = render(<StatusBar />);
    click(byLabel("AI 未配置，点击打开设置", container));
    expect([useUiStore.getState().aiCollapsed, useUiStore.getState().aiSettingsOpen]).toEqual([false, true]);
  });
});

describe("toast host", () => {
  test("a toast replacing another gets a full 4200 ms; the action runs and dismisses", () => {
    vi.useFakeTimers();
    try {
      setup();
      const { container } = render(<ToastHost />);
      act(() => useUiStore.getState().showToast({ message: "一" }));
      act(() => vi.advanceTimersByTime(3000));
      act(() => useUiStore.getState().showToast({ message: "二" }));
      act(() => vi.advanceTimersByTime(TOAST_MS - 1));
      expect(container.textContent).toContain("二");
      act(() => vi.advanceTimersByTime(1));
      expect(useUiStore.getState().toast).toBeNull();
      let ran = 0;
      act(() => useUiStore.getState().showToast({ message: "已删除", actionLabel: "撤销", onAction: () => ran++ }));
      click(byText("撤销", container, "button"));
      expect([ran, useUiStore.getState().toast]).toEqual([1, null]);
      act(() => useUiStore.getState().showToast({ message: "x" }));
      click(byLabel("关闭提示", container));
      expect(useUiStore.getState().toast).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  test("placement: on the canvas area above its zoom controls, else near the window's bottom", () => {
    expect(toastAnchor({ left: 300, width: 600, bottom: 650, height: 500 }, { width: 1100, height: 720 })).toEqual({
      centreX: 600,
      bottom: 70 + 52,
    });
    expect(toastAnchor({ left: 0, width: 0, bottom: 0, height: 0 }, { width: 1100, height: 720 })).toEqual({
      centreX: 550,
      bottom: 26,
    });
    expect(toastAnchor(null, { width: 800, height: 600 })).toEqual({ centreX: 400, bottom: 26 });
  });
});

test("edits through the toolbar undo and redo", () => {
  setup();
  const { container } = render(<AppShell />);
  act(() => {
    store().addDoc(sample(), null);
    store().rename("X1", "泵");
  });
  click(byLabel("撤销（Ctrl+Z）", container));
  expect(active().project.tree.nodes.X1.label).toBe("X1");
  click(byLabel("重做（Ctrl+Shift+Z）", container));
  expect(active().project.tree.nodes.X1.label).toBe("泵");
});

test("a start with files shows no home page while the handed-over paths are asked for, then says it opens them", async () => {
  // [paths the host hands over, what shows once they are known]
  const cases: [string[], "opening" | "home"][] = [
    [["/p/a.kol"], "opening"],
    [[], "home"],
  ];
  for (const [handed, then] of cases) {
    const h = setup();
    useOpeningFiles.setState({ pending: 0, asking: 0 });
    const take = deferred<string[]>();
    const read = deferred<string>();
    h.mock.on("take_pending_open_files", () => take.promise);
    h.mock.on("read_file", () => read.promise);
    const { container } = render(<AppShell />);
    let draining!: Promise<void>;
    act(() => {
      draining = drainPendingOpens();
    });
    const shows = () => ({
      home: container.querySelector('[data-testid="home-page"]') !== null,
      opening: container.querySelector('[role="status"]')?.textContent?.includes("正在打开文件…") ?? false,
    });
    expect([handed, shows()]).toEqual([handed, { home: false, opening: false }]);
    take.resolve(handed);
    await settle();
    expect([handed, shows()]).toEqual([handed, { home: then === "home", opening: then === "opening" }]);
    read.resolve(JSON.stringify(sample()));
    await act(() => draining);
    cleanup();
  }
});

test("a question for handed-over files that gets no answer shows the home page after a while", async () => {
  vi.useFakeTimers();
  try {
    const h = setup();
    useOpeningFiles.setState({ pending: 0, asking: 0 });
    h.mock.on("take_pending_open_files", () => new Promise(() => {}));
    const { container } = render(<AppShell />);
    act(() => {
      void drainPendingOpens();
    });
    const home = () => container.querySelector('[data-testid="home-page"]') !== null;
    expect(home()).toBe(false);
    act(() => vi.advanceTimersByTime(ASK_BLANK_MS));
    expect(home()).toBe(true);
  } finally {
    vi.useRealTimers();
  }
});
