import { afterEach } from "vitest";
import { AI_PANEL_KEY, clampAiWidth, initialUiState, NAME_IN_CIRCLE_KEY, NODE_PROB_KEY, useUiStore } from "./uiStore";
import { installStorage, MemoryStorage } from "./testing/memoryStorage";

function startWith(storage: Storage) {
  installStorage(storage);
  useUiStore.setState(initialUiState());
  return useUiStore.getState();
}

afterEach(() => installStorage(new MemoryStorage()));

test.each([
  [JSON.stringify({ collapsed: false, width: 900 }), false, 620],
  [JSON.stringify({ collapsed: true, width: 250.4 }), true, 300],
  [JSON.stringify({ collapsed: "true", width: "abc" }), false, 360],
  [JSON.stringify({ collapsed: true }), true, 360],
  [JSON.stringify([1, 2]), false, 360],
  ["{not json", false, 360],
])("stored AI panel %s starts collapsed=%s width=%s", (stored, collapsed, width) => {
  const s = startWith(new MemoryStorage().seed(AI_PANEL_KEY, stored));
  expect([s.aiCollapsed, s.aiWidth]).toEqual([collapsed, width]);
});

test("clampAiWidth rounds halves upward and clamps; non-numbers give 360", () => {
  expect([412.5, 412.49, -1e9, 1e9, NaN, Infinity, "400", null].map(clampAiWidth)).toEqual([413, 412, 300, 620, 360, 360, 360, 360]);
});

test("panel and canvas settings are stored and read back", () => {
  const storage = new MemoryStorage();
  let s = startWith(storage);
  s.setAiCollapsed(true);
  s.setAiWidth(412.6);
  expect(JSON.parse(storage.peek(AI_PANEL_KEY)!)).toEqual({ collapsed: true, width: 413 });
  s.setShowNodeProbs(true);
  s.setNameInCircle(false);
  expect([storage.peek(NODE_PROB_KEY), storage.peek(NAME_IN_CIRCLE_KEY)]).toEqual(["1", "0"]);

  s = startWith(storage);
  expect([s.aiCollapsed, s.aiWidth, s.showNodeProbs, s.nameInCircle]).toEqual([true, 413, true, false]);
});

test("only the text 1 turns a canvas setting on", () => {
  const s = startWith(new MemoryStorage().seed(NODE_PROB_KEY, "true").seed(NAME_IN_CIRCLE_KEY, "1"));
  expect([s.showNodeProbs, s.nameInCircle]).toEqual([false, true]);
});

test("storage that fails to read gives defaults; one that fails to write still changes the state", () => {
  let s = startWith(new MemoryStorage("read").seed(AI_PANEL_KEY, JSON.stringify({ collapsed: true, width: 500 })));
  expect([s.aiCollapsed, s.aiWidth, s.showNodeProbs]).toEqual([false, 360, false]);

  s = startWith(new MemoryStorage("write"));
  s.setAiWidth(480);
  s.setNameInCircle(true);
  s.setAiCollapsed(true);
  const now = useUiStore.getState();
  expect([now.aiWidth, now.nameInCircle, now.aiCollapsed]).toEqual([480, true, true]);

  Object.defineProperty(globalThis, "localStorage", {
    configurable: true,
    get() {
      throw new Error("denied");
    },
  });
  useUiStore.setState(initialUiState());
  expect(useUiStore.getState().aiWidth).toBe(360);
  useUiStore.getState().setShowNodeProbs(true);
  expect(useUiStore.getState().showNodeProbs).toBe(true);
});

test("toast keys count up while shown and restart after a dismissal", () => {
  const s = startWith(new MemoryStorage());
  s.showToast({ message: "a" });
  s.showToast({ message: "a" });
  expect(useUiStore.getState().toast?.key).toBe(2);
  s.dismissToast();
  s.showToast({ message: "b", actionLabel: "撤销" });
  expect(useUiStore.getState().toast).toMatchObject({ key: 1, message: "b", actionLabel: "撤销" });
});

test("focus requests never restart their seq; flashes restart after clearing", () => {
  const s = startWith(new MemoryStorage());
  s.requestFocusNode("X1");
  s.requestFocusNode("X1", { select: false, gentle: true });
  expect(useUiStore.getState().focusRequest).toEqual({ nodeId: "X1", seq: 2, select: false, gentle: true, withTop: false });
  s.requestFocusNode("X2", { select: false, withTop: true });
  expect(useUiStore.getState().focusRequest).toMatchObject({ nodeId: "X2", seq: 3, withTop: true });
  s.flashNodes({ X1: "X2" });
  s.flashNodes({ X1: "X2" });
  expect(useUiStore.getState().nodeFlash?.key).toBe(2);
  s.clearNodeFlash();
  s.flashNodes({});
  expect(useUiStore.getState().nodeFlash?.key).toBe(1);
});

test("openHelp defaults to the usage chapter without an anchor", () => {
  const s = startWith(new MemoryStorage());
  s.openHelp("privacy", "h2");
  s.openHelp();
  const now = useUiStore.getState();
  expect([now.helpOpen, now.helpSection, now.helpAnchor]).toEqual([true, "usage", null]);
});
