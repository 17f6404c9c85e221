import { basic, project, top } from "../document/testing/projectBuilder";
import { active, deferred, freshStores, store } from "../document/testing/storeHarness";
import { setChatLink } from "../document/chatLink";
import { answerClose, CLOSE_REQUESTED_EVENT, distinctTabTitle, listenCloseRequests, requestCloseTab, requestWindowClose, useCloseGuard } from "./closeGuard";
import { runMenuAction, shortcutAction, tabShortcut } from "./appActions";
import { useUiStore } from "./uiStore";

const sample = () => project([top("T", "or", ["X1"]), basic("X1")]);
const asking = () => useCloseGuard.getState().asking;

function setup() {
  const h = freshStores();
  useCloseGuard.setState({ asking: null });
  const chat: string[] = [];
  setChatLink({ stop: (d) => chat.push("stop " + d), clear: (d) => chat.push("clear " + d), noteIdChanges() {} });
  h.mock.on("plugin:window|close", () => null);
  const closes = () => h.mock.calls.filter((c) => c.cmd === "plugin:window|close").length;
  return { ...h, chat, closes };
}

function dirtyDoc() {
  const id = store().addDoc(sample(), null);
  store().rename("X1", "改");
  return id;
}

describe("closing a tab", () => {
  test("a clean tab stops and clears its conversation, then closes without asking", () => {
    const { chat } = setup();
    const id = store().addDoc(sample(), null);
    requestCloseTab(id);
    expect([asking(), store().order, chat.slice(0, 2)]).toEqual([null, [], ["stop " + id, "clear " + id]]);
  });

  test("a dirty tab asks; 取消 keeps it, 不保存 closes it", async () => {
    setup();
    const id = dirtyDoc();
    requestCloseTab(id);
    expect(asking()).toEqual({ docId: id, forWindow: false });
    await answerClose("cancel");
    expect([asking(), store().order]).toEqual([null, [id]]);
    requestCloseTab(id);
    await answerClose("discard");
    expect(store().order).toEqual([]);
  });

  test("保存 with a cancelled dialog leaves the tab open and active; a written one closes it", async () => {
    const h = setup();
    const id = dirtyDoc();
    store().newTab();
    let answer: string | null = null;
    h.mock.on("plugin:dialog|save", () => answer);
    requestCloseTab(id);
    await answerClose("save");
    expect([store().order.includes(id), store().activeId]).toEqual([true, id]);
    answer = "/p/x.kol";
    requestCloseTab(id);
    await answerClose("save");
    expect(store().order.includes(id)).toBe(false);
  });

  test("a failing save keeps the tab and shows the reason", async () => {
    const h = setup();
    const id = dirtyDoc();
    h.mock.on("plugin:dialog|save", () => "/p/x.kol");
    h.mock.on("write_file", () => {
      throw "磁盘已满";
    });
    requestCloseTab(id);
    await answerClose("save");
    expect(store().order).toEqual([id]);
    expect(useUiStore.getState().toast?.message).toBe("保存失败：磁盘已满");
  });
});

describe("closing the window", () => {
  test("without dirty documents it closes at once", () => {
    const { closes } = setup();
    store().addDoc(sample(), null);
    requestWindowClose();
    expect([asking(), closes()]).toEqual([null, 1]);
  });

  test("asks for each dirty document in tab order; closes after the last answer", async () => {
    const h = setup();
    const a = dirtyDoc();
    store().addDoc(sample(), null);
    const b = dirtyDoc();
    h.mock.on("plugin:dialog|save", () => "/p/b.kol");
    requestWindowClose();
    expect(asking()).toEqual({ docId: a, forWindow: true });
    await answerClose("discard");
    expect(asking()).toEqual({ docId: b, forWindow: true });
    expect(h.closes()).toBe(0);
    await answerClose("save");
    expect([asking(), h.closes()]).toEqual([null, 1]);
    expect(store().docs[a]).toBeDefined(); // not closed as a tab: the window goes
  });

  test("each question shows its tab and names a tab by its place when two share a title", async () => {
    setup();
    const a = dirtyDoc();
    const b = dirtyDoc();
    const named = store().addDoc({ ...sample(), meta: { ...sample().meta, name: "泵站" } }, null);
    expect(store().activeId).toBe(named);
    requestWindowClose();
    expect([asking()?.docId, store().activeId]).toEqual([a, a]);
    const titles = [a, b, named].map(distinctTabTitle);
    expect(titles).toEqual(["测试（第 1 个标签）", "测试（第 2 个标签）", "泵站"]);
    await answerClose("discard");
    expect([asking()?.docId, store().activeId]).toEqual([b, b]);
  });

  test("取消 or a cancelled save stops the close", async () => {
    const h = setup();
    dirtyDoc();
    dirtyDoc();
    h.mock.on("plugin:dialog|save", () => null);
    requestWindowClose();
    await answerClose("cancel");
    requestWindowClose();
    await answerClose("save");
    expect([asking(), h.closes()]).toEqual([null, 0]);
  });

  test("the window manager's close request asks as well", async () => {
    const h = setup();
    const id = dirtyDoc();
    const stop = await listenCloseRequests();
    h.mock.emit(CLOSE_REQUESTED_EVENT);
    expect(asking()).toEqual({ docId: id, forWindow: true });
    stop();
  });

  test("the page says it listens once installed, answers each request and withdraws when it stops", async () => {
    const h = setup();
    h.mock.on("plugin:window|close_guard_ready", () => null);
    const ready = () => h.mock.calls.filter((c) => c.cmd === "plugin:window|close_guard_ready").map((c) => c.args.listening);
    dirtyDoc();
    const stop = await listenCloseRequests();
    expect(ready()).toEqual([true]);
    h.mock.emit(CLOSE_REQUESTED_EVENT);
    expect(ready()).toEqual([true, true]);
    stop();
    expect(ready()).toEqual([true, true, false]);
  });

  test("an edit made while the file is written is asked about again before the window closes", async () => {
    const h = setup();
    const id = dirtyDoc();
    const write = deferred<null>();
    h.mock.on("plugin:dialog|save", () => "/p/a.kol");
    h.mock.on("write_file", () => write.promise);
    requestWindowClose();
    const answering = answerClose("save");
    await new Promise((r) => setTimeout(r, 0));
    store().rename("T", "again");
    write.resolve(null);
    await answering;
    expect(active().dirty).toBe(true);
    expect([h.closes(), asking()]).toEqual([0, { docId: id, forWindow: true }]);
    h.mock.on("write_file", () => null);
    await answerClose("save");
    expect([h.closes(), asking()]).toEqual([1, null]);
  });
});

describe("shortcuts and menu actions", () => {
  const key = (k: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}) => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });

  test.each([
    [key("n", { ctrlKey: true }), "new"],
    [key("O", { ctrlKey: true }), "open"],
    [key("s", { ctrlKey: true }), "save"],
    [key("e", { ctrlKey: true }), "export"],
    [key("s", { ctrlKey: true, shiftKey: true }), null],
    [key("s", { ctrlKey: true, altKey: true }), null],
    [key("s", { metaKey: true }), null],
    [key("x", { ctrlKey: true }), null],
  ])("application shortcut %o is %s", (e, action) => {
    expect(shortcutAction(e)).toBe(action);
  });

  test.each([
    [key("t", { ctrlKey: true }), { kind: "new" }],
    [key("w", { metaKey: true }), { kind: "close" }],
    [key("9", { ctrlKey: true }), { kind: "goto", index: 8 }],
    [key("0", { ctrlKey: true }), null],
    [key("Tab", { ctrlKey: true }), { kind: "next" }],
    [key("Tab", { ctrlKey: true, shiftKey: true }), { kind: "previous" }],
    [key("t"), null],
  ])("tab shortcut %o is %o", (e, action) => {
    expect(tabShortcut(e)).toEqual(action);
  });

  test("menu-action payloads run their action; others do nothing", () => {
    setup();
    expect(runMenuAction("new")).toBe(true);
    expect(runMenuAction("export")).toBe(true);
    runMenuAction("help:terms");
    expect(runMenuAction("quit")).toBe(false);
    expect(runMenuAction(null)).toBe(false);
    expect(runMenuAction("toString")).toBe(false);
    const ui = useUiStore.getState();
    expect([store().order.length, ui.exportOpen, ui.helpOpen, ui.helpSection]).toEqual([1, true, true, "terms"]);
  });

  test("website opens the product site through open_url", async () => {
    const h = setup();
    h.mock.on("open_url", () => null);
    runMenuAction("website");
    await Promise.resolve();
    expect(h.mock.calls.find((c) => c.cmd === "open_url")?.args.url).toMatch(/^https:\/\//);
  });
});
