// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import { NodeMenu, type NodeMenuActions } from "./canvasMenus";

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

const press = (k: string) =>
  act(() => {
    document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
  });

test("the node menu takes the focus, → opens the gate palette, Escape closes the palette and then the menu", () => {
  const log: string[] = [];
  const actions = new Proxy({} as NodeMenuActions, {
    get:
      (_t, name) =>
      (...args: unknown[]) =>
        log.push(String(name) + (args.length ? " " + JSON.stringify(args[0]) : "")),
  });
  const p = project([top("T", "or", ["M1"]), gate("M1", "and", ["X1"]), basic("X1")]);
  const opener = document.createElement("button");
  document.body.appendChild(opener);
  opener.focus();
  act(() => root.render(<NodeMenu project={p} nodeId="M1" x={40} y={40} canvasW={800} canvasH={600} actions={actions} />));
  const focused = () => document.activeElement?.textContent;
  expect(focused()).toBe("中间事件▸");
  press("ArrowRight");
  expect(host.querySelector('[aria-label="选择门类型"]')).not.toBeNull();
  expect(focused()).toBe("与门");
  press("Tab");
  expect(focused()).toBe("或门");
  press("Escape");
  expect([host.querySelector('[aria-label="选择门类型"]'), focused(), log]).toEqual([null, "中间事件▸", []]);
  press("Escape");
  expect(log).toEqual(["close"]);
  opener.remove();
});

test("the menu keeps inside the canvas by its own height: a short one opens at the pointer, a tall one is lifted", () => {
  const actions = new Proxy({} as NodeMenuActions, { get: () => () => {} });
  const p = project([
    top("T", "or", ["M1", "M2"]),
    gate("M1", "inhibit", ["X1", "C1"]),
    gate("M2", "and", ["X2"]),
    basic("X1"),
    basic("X2"),
    leaf("conditional", "C1"),
  ]);
  // [node, the menu's laid-out height, where it opens]
  const cases: [string, number, number][] = [
    ["M1", 60, 600], // a full INHIBIT gate's short note: at the pointer
    ["M2", 380, 720 - 380 - 4], // the whole add section: lifted to end 4 above the bottom
  ];
  for (const [id, height, top] of cases) {
    const spy = vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(height);
    act(() => root.render(<NodeMenu key={id} project={p} nodeId={id} x={300} y={600} canvasW={1000} canvasH={720} actions={actions} />));
    const menu = host.querySelector<HTMLElement>('[aria-label="节点菜单"]')!;
    expect([id, menu.style.top]).toEqual([id, top + "px"]);
    spy.mockRestore();
  }
});
