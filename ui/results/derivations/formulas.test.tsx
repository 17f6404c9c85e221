// @vitest-environment jsdom
import { act } from "react";
import { vi } from "vitest";
import { cleanup, render } from "../../shell/testing/render";
import { initialUiState, useUiStore } from "../../shell/uiStore";
import { formulaCatalogue, termCardPlacement, TermHelp, TexFormula } from "./formulas";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function hover(el: Element, type: "mouseover" | "mouseout", related: Element | null = null) {
  act(() => {
    el.dispatchEvent(new MouseEvent(type, { bubbles: true, relatedTarget: related }));
  });
}

describe("TexFormula", () => {
  test("typesets with KaTeX, inline or in display mode", () => {
    const { container } = render(
      <>
        <TexFormula tex="q=1-e^{-\lambda T}" />
        <TexFormula tex="x^2" display />
      </>,
    );
    expect(container.querySelectorAll(".katex").length).toBe(2);
    expect(container.querySelectorAll(".katex-display").length).toBe(1);
  });

  test("a TeX error is shown in place, never thrown; commands that reach outside are refused", () => {
    const { container } = render(
      <>
        <TexFormula tex="\frac{1}{" />
        <TexFormula tex="\href{javascript:alert(1)}{x}" />
        <TexFormula tex="\htmlClass{evil}{x}" />
      </>,
    );
    const errors = container.querySelectorAll(".katex-error");
    expect(errors.length).toBe(1);
    expect(errors[0].textContent).toContain("\\frac{1}{");
    expect(container.querySelector("a")).toBeNull();
    expect(container.querySelector(".evil")).toBeNull();
  });

  test("every catalogue formula typesets without an error", () => {
    const formulas = Object.values(formulaCatalogue).flatMap((e) => ("formula" in e ? [e.formula] : []));
    expect(formulas.length).toBe(9);
    const { container } = render(
      <>
        {formulas.map((f) => (
          <TexFormula key={f} tex={f} />
        ))}
      </>,
    );
    expect(container.querySelectorAll(".katex").length).toBe(9);
    expect(container.querySelector(".katex-error")).toBeNull();
  });
});

describe("TermHelp", () => {
  test("sixteen terms; an unknown key renders nothing", () => {
    expect(Object.keys(formulaCatalogue).length).toBe(16);
    const { container } = render(<TermHelp term="nothing" />);
    expect(container.innerHTML).toBe("");
  });

  test("hover shows the card; moving into the card keeps it; leaving both closes it", () => {
    vi.useFakeTimers();
    const { container } = render(<TermHelp term="birnbaum" />);
    const button = container.querySelector("button")!;
    expect(button.getAttribute("aria-label")).toBe("Birnbaum · 概率重要度：查看说明");
    hover(button, "mouseover");
    const card = document.querySelector("[data-term-card]")!;
    expect(card.textContent).toContain("顶事件概率对该事件的敏感度");
    expect(card.querySelector(".katex")).not.toBeNull();
    hover(button, "mouseout", card);
    hover(card, "mouseover", button);
    act(() => vi.advanceTimersByTime(1000));
    expect(document.querySelector("[data-term-card]")).not.toBeNull();
    hover(card, "mouseout", document.body);
    act(() => vi.advanceTimersByTime(1000));
    expect(document.querySelector("[data-term-card]")).toBeNull();
  });

  test("a click pins the card and does not reach the elements behind; the manual link opens the help", () => {
    vi.useFakeTimers();
    useUiStore.setState(initialUiState());
    const behind = vi.fn();
    const { container } = render(
      <div onClick={behind}>
        <TermHelp term="cutSet" />
      </div>,
    );
    const button = container.querySelector("button")!;
    act(() => button.click());
    expect(behind).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(5000));
    const card = document.querySelector("[data-term-card]")!;
    expect(card).not.toBeNull();
    expect(card.querySelector(".katex")).toBeNull();
    const link = [...card.querySelectorAll("button")].find((b) => b.textContent === "在手册中查看 ↗")!;
    act(() => link.click());
    expect(document.querySelector("[data-term-card]")).toBeNull();
    const ui = useUiStore.getState();
    expect([ui.helpOpen, ui.helpSection, ui.helpAnchor]).toEqual([true, "concepts", "割集与径集"]);
  });

  test.each([
    ["near the top, left side: below, left-aligned", { top: 40, bottom: 54, left: 100, right: 114 }, { top: 61, left: 100 }],
    ["far down, left side: above", { top: 500, bottom: 514, left: 100, right: 114 }, { bottom: 307, left: 100 }],
    ["near the right edge: right-aligned", { top: 40, bottom: 54, left: 900, right: 914 }, { top: 61, right: 86 }],
    ["far down near the right edge", { top: 600, bottom: 614, left: 700, right: 714 }, { bottom: 207, right: 286 }],
  ])("card placement %s", (_name, rect, expected) => {
    expect(termCardPlacement(rect, { top: 0, right: 1000, width: 1000, height: 800 })).toEqual(expected);
  });
});
