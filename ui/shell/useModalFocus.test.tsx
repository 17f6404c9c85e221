// @vitest-environment jsdom
import { act, type ReactElement, useRef, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { cycleIndex, useModalFocus } from "./useModalFocus";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
beforeEach(() => {
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  // jsdom lays nothing out: every element counts as shown.
  vi.spyOn(HTMLElement.prototype, "getClientRects").mockReturnValue([{}] as unknown as DOMRectList);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.restoreAllMocks();
});

function Box({ name, onEscape, children }: { name: string; onEscape: () => void; children?: ReactElement }): ReactElement {
  const ref = useRef<HTMLDivElement>(null);
  useModalFocus(ref, onEscape);
  return (
    <div ref={ref} role="dialog" aria-label={name}>
      <button type="button">{name + " 一"}</button>
      <button type="button" disabled>
        {name + " 停"}
      </button>
      <button type="button">{name + " 二"}</button>
      {children}
    </div>
  );
}

function Page({ log }: { log: string[] }): ReactElement {
  const [outer, setOuter] = useState(false);
  const [inner, setInner] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOuter(true)}>
        打开
      </button>
      {outer ? (
        <Box
          name="外"
          onEscape={() => {
            log.push("外");
            setOuter(false);
          }}
        >
          <button type="button" onClick={() => setInner(true)}>
            菜单
          </button>
        </Box>
      ) : null}
      {outer && inner ? (
        <Box
          name="内"
          onEscape={() => {
            log.push("内");
            setInner(false);
          }}
        />
      ) : null}
    </>
  );
}

const focusedText = () => document.activeElement?.textContent;
function key(k: string, init: KeyboardEventInit = {}): void {
  act(() => {
    document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init }));
  });
}
const click = (text: string) => act(() => ([...host.querySelectorAll("button")].find((b) => b.textContent === text) as HTMLButtonElement).click());

test("takes the focus, keeps Tab inside, closes the newest on Escape and gives the focus back", () => {
  const log: string[] = [];
  act(() => root.render(<Page log={log} />));
  const opener = host.querySelector("button")!;
  opener.focus();
  click("打开");
  expect(focusedText()).toBe("外 一");
  // Tab skips the disabled button and goes round; Shift+Tab as WebKitGTK sends it comes back.
  const steps: [string, KeyboardEventInit, string][] = [
    ["Tab", {}, "外 二"],
    ["Tab", {}, "菜单"],
    ["Tab", {}, "外 一"],
    ["Unidentified", { code: "Tab", shiftKey: true }, "菜单"],
  ];
  for (const [k, init, want] of steps) {
    key(k, init);
    expect([k, focusedText()]).toEqual([k, want]);
  }
  click("菜单");
  expect(focusedText()).toBe("内 一");
  key("Escape");
  expect([log, focusedText()]).toEqual([["内"], "菜单"]);
  key("Escape");
  expect([log, document.activeElement]).toEqual([["内", "外"], opener]);
});

test("Tab goes round the controls either way", () => {
  const cases: [number, number, boolean, number][] = [
    [3, -1, false, 0],
    [3, -1, true, 2],
    [3, 2, false, 0],
    [3, 0, true, 2],
    [3, 1, false, 2],
    [0, -1, false, -1],
  ];
  for (const [count, at, back, want] of cases) expect([count, at, back, cycleIndex(count, at, back)]).toEqual([count, at, back, want]);
});
