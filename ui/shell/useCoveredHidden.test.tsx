// @vitest-environment jsdom
import { act, type ReactElement, useState } from "react";
import { ModalFrame } from "./ModalFrame";
import { cleanup, render } from "./testing/render";
import { COVERED_BY_DIALOG, COVERED_HIDE, coveredBy } from "./useCoveredHidden";

const rect = (left: number, top: number, width: number, height: number) =>
  ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON: () => ({}) }) as DOMRect;

// jsdom lays nothing out: each element's box is given by its data-box (left top width height), a
// dialog's by its first child's
function boxOf(el: Element): DOMRect {
  const at = el.getAttribute("role") === "dialog" ? (el.firstElementChild ?? el) : el;
  const box = at.closest("[data-box]")?.getAttribute("data-box");
  const [l, t, w, h] = (box ?? "0 0 0 0").split(" ").map(Number);
  return rect(l, t, w, h);
}

beforeEach(() => {
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    return boxOf(this);
  });
  vi.spyOn(HTMLElement.prototype, "getClientRects").mockReturnValue([{}] as unknown as DOMRectList);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

let host: HTMLElement;
const show = (page: ReactElement) => (host = render(page).container);

// a card of 880 × 660 at (110, 30), as the export dialog's at 1100 × 720
const CARD_BOX = "110 30 880 660";

function Dialog({ label, card = CARD_BOX, background, onClose }: { label: string; card?: string; background?: string; onClose: () => void }): ReactElement {
  return (
    <ModalFrame label={label} onClose={onClose} cardStyle={background ? { background } : undefined}>
      <div data-box={card}>
        <button type="button">{label + " 确定"}</button>
      </div>
    </ModalFrame>
  );
}

/** The canvas and the assistant's column beside it, as at 1100 × 720; the button opens one dialog, or two. */
function Page({ background, cards = [CARD_BOX] }: { background?: string; cards?: string[] }): ReactElement {
  const [open, setOpen] = useState(0);
  return (
    <>
      <div {...{ [COVERED_HIDE]: "" }} data-box="360 112 490 393" data-testid="canvas">
        <button type="button" onClick={() => setOpen(cards.length)}>
          导出
        </button>
      </div>
      <div {...{ [COVERED_HIDE]: "" }} data-box="0 112 360 470" data-testid="beside" />
      {cards.slice(0, open).map((card, i) => (
        <Dialog key={i} label={"对话框" + i} card={card} background={background} onClose={() => setOpen(i)} />
      ))}
    </>
  );
}

const hidden = (id: string) => document.querySelector(`[data-testid="${id}"]`)!.hasAttribute(COVERED_BY_DIALOG);

describe("coveredBy", () => {
  it.each([
    ["inside, clear of the corners", rect(360, 112, 490, 393), true],
    ["touching a rounded corner", rect(112, 32, 100, 100), false],
    ["out of one side", rect(900, 112, 200, 100), false],
    ["an empty box", rect(400, 200, 0, 0), false],
  ])("%s", (_, inner, covered) => {
    expect(coveredBy(inner, rect(110, 30, 880, 660), 12)).toBe(covered);
  });
});

describe("a dialog's card over the views marked to be hidden", () => {
  it("hides those it covers whole while open and gives the focus back to a shown view", () => {
    show(<Page />);
    const opener = host.querySelector("button")!;
    opener.focus();
    // where the focus goes back, the view must be shown again by then
    const focusedWhileHidden: boolean[] = [];
    const focus = HTMLElement.prototype.focus;
    vi.spyOn(HTMLElement.prototype, "focus").mockImplementation(function (this: HTMLElement, options?: FocusOptions) {
      focusedWhileHidden.push(this.closest(`[${COVERED_BY_DIALOG}]`) !== null);
      focus.call(this, options);
    });
    act(() => opener.click());
    expect([hidden("canvas"), hidden("beside")]).toEqual([true, false]);
    act(() => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(host.querySelector('[role="dialog"]')).toBeNull();
    expect([hidden("canvas"), hidden("beside")]).toEqual([false, false]);
    expect(document.activeElement).toBe(opener);
    expect(focusedWhileHidden.at(-1)).toBe(false);
  });

  it("hides nothing under a card one can see through", () => {
    show(<Page background="rgba(255, 255, 255, 0.9)" />);
    act(() => host.querySelector("button")!.click());
    expect(hidden("canvas")).toBe(false);
  });

  it("keeps a view hidden while another open card still covers it", () => {
    show(<Page cards={[CARD_BOX, CARD_BOX]} />);
    act(() => host.querySelector("button")!.click());
    expect([host.querySelectorAll('[role="dialog"]').length, hidden("canvas")]).toEqual([2, true]);
    const escape = () => act(() => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    escape();
    expect([host.querySelectorAll('[role="dialog"]').length, hidden("canvas")]).toEqual([1, true]);
    escape();
    expect([host.querySelectorAll('[role="dialog"]').length, hidden("canvas")]).toEqual([0, false]);
  });

  it("hides nothing under a small card", () => {
    show(<Page cards={["300 200 500 300"]} />);
    act(() => host.querySelector("button")!.click());
    expect([hidden("canvas"), hidden("beside")]).toEqual([false, false]);
  });
});
