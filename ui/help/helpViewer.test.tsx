// @vitest-environment jsdom
import { act } from "react";
import { installMockTransport } from "../platform/mock";
import { useUiStore, initialUiState } from "../shell/uiStore";
import { cleanup, click, key, render, settle } from "../shell/testing/render";
import { CitationMark, popoverPlacement } from "./CitationMark";
import { HelpMarkdown } from "./HelpMarkdown";
import { HelpViewer } from "./HelpViewer";
import { helpChapterKeys, helpChapterOf } from "./helpManual";

beforeEach(() => {
  useUiStore.setState(initialUiState());
});
afterEach(() => cleanup());

const current = (root: ParentNode) => root.querySelector('[aria-current="page"]')?.getAttribute("data-help-chapter");

describe("help viewer", { timeout: 30000 }, () => {
  test("every chapter of the table of contents; an unknown key shows the quick start", () => {
    expect(helpChapterKeys).toHaveLength(17);
    expect(helpChapterOf("bogus")).toBe("usage");
    act(() => useUiStore.getState().openHelp("bogus"));
    const { container } = render(<HelpViewer />);
    expect(current(container)).toBe("usage");
    act(() => useUiStore.getState().openHelp("compute"));
    expect(current(container)).toBe("compute");
    click(container.querySelector('[data-help-chapter="faq"]')!);
    expect(current(container)).toBe("faq");
    expect(useUiStore.getState().helpSection).toBe("compute");
    key({ key: "Escape" });
    expect(useUiStore.getState().helpOpen).toBe(false);
  });

  test("an anchor scrolls its own chapter to the heading; other chapters keep the position", async () => {
    act(() => useUiStore.getState().openHelp("compute", "重要度含义"));
    const { container } = render(<HelpViewer />);
    const area = container.querySelector<HTMLElement>("[data-help-text]")!;
    const heading = [...area.querySelectorAll("h2, h3")].find((h) => h.id === "重要度含义");
    expect(heading).toBeDefined();
    heading!.getBoundingClientRect = () => ({ top: 640 - area.scrollTop }) as DOMRect;
    area.getBoundingClientRect = () => ({ top: 40 }) as DOMRect;
    await act(async () => {
      await new Promise((r) => setTimeout(r, 250));
    });
    expect(area.scrollTop).toBe(600);
    area.scrollTop = 123;
    click(container.querySelector('[data-help-chapter="faq"]')!);
    await settle();
    expect(area.scrollTop).toBe(123);
    act(() => useUiStore.getState().openHelp("faq"));
    await settle();
    expect(area.scrollTop).toBe(0);
  });

  test("links: citations open the reference chapter, web links go out, others do nothing", () => {
    const mock = installMockTransport().on("open_url", () => null);
    act(() => useUiStore.getState().openHelp("usage"));
    const { container } = render(<HelpMarkdown text={"[站点](https://kolve.app/) [信](mailto:a@b.c) [相对](./x.md) [脚本](javascript:alert(1))"} />);
    for (const a of container.querySelectorAll("a")) click(a);
    expect(mock.calls).toEqual([{ cmd: "open_url", args: { url: "https://kolve.app/" } }]);
  });

  test("a citation mark shows its reference; one without a link says so", () => {
    const table = new Map([
      [3, { text: "Fault Tree Handbook", link: "https://example.org/nureg0492" }],
      [13, { text: "一篇老文献", link: null }],
    ]);
    const mock = installMockTransport().on("open_url", () => null);
    const { container } = render(
      <div data-help-text>
        <CitationMark n={3} table={table} />
        <CitationMark n={13} table={table} />
        <CitationMark n={99} table={table} />
      </div>,
    );
    expect(container.textContent).toBe("[3][13][99]");
    const marks = container.querySelectorAll<HTMLElement>("span[style*='relative']");
    act(() => marks[1].dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    expect(container.querySelector('[role="tooltip"]')?.textContent).toBe("一篇老文献该文献年代较早，暂无公开原文链接");
    act(() => marks[1].dispatchEvent(new MouseEvent("mouseout", { bubbles: true })));
    act(() => marks[0].dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    click(container.querySelector('[role="tooltip"]')!);
    expect(mock.calls[0].args.url).toBe("https://example.org/nureg0492");
    click(container.querySelector("a.kolve-cite")!);
    expect([useUiStore.getState().helpOpen, useUiStore.getState().helpSection]).toEqual([true, "references"]);
  });

  test("popover placement near the top and the right edge", () => {
    const area = { top: 100, right: 900 };
    expect(popoverPlacement({ top: 249, left: 100 }, area)).toEqual({ below: true, alignRight: false });
    expect(popoverPlacement({ top: 250, left: 516 }, area)).toEqual({ below: false, alignRight: false });
    expect(popoverPlacement({ top: 250, left: 517 }, area)).toEqual({ below: false, alignRight: true });
  });
});
