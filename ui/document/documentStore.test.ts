import { basic, gate, project, top } from "./testing/projectBuilder";
import { active, deferred, fileOf, freshStores, store, toast } from "./testing/storeHarness";
import { tabTitle } from "./documentStore";
import { RECENT_KEY } from "./projectFile";
import type { Project } from "./treeModel";

const sample = (): Project => project([top("T", "or", ["M1", "X3"]), gate("M1", "and", ["X1", "X2"]), basic("X1"), basic("X2"), basic("X3")]);

const fakeResult = { min_cut_sets: [["X3"]], node_probabilities: [] } as never;

function openSample(p: Project = sample()) {
  const id = store().addDoc(p, null);
  return id;
}

describe("history", () => {
  beforeEach(() => freshStores());

  test("an operation that returns its input records nothing and keeps the result", () => {
    const id = openSample();
    store().patchDoc(id, { result: fakeResult });
    const before = active();
    store().rename("nope", "x");
    store().setProb("M1", 0.5); // not a leaf
    expect(active()).toBe(before);
  });

  test("a value setter that changes nothing records nothing; any new project still records a step", () => {
    openSample();
    store().rename("X1", "X1"); // the label it already has
    expect(active().past.length).toBe(0);
    store().commitActive((p) => ({ ...p }));
    expect(active().past.length).toBe(1);
  });

  test("undo and redo move whole projects by identity; an edit after undo empties future", () => {
    openSample();
    const p0 = active().project;
    store().rename("X1", "泵");
    const p1 = active().project;
    store().rename("X2", "阀");
    const p2 = active().project;
    store().undo();
    expect(active().project).toBe(p1);
    expect(active().future[0]).toBe(p2);
    store().undo();
    expect(active().project).toBe(p0);
    store().undo(); // nothing left
    expect(active().project).toBe(p0);
    store().redo();
    expect(active().project).toBe(p1);
    expect(active().past).toEqual([p0]);
    store().rename("X3", "电");
    expect(active().future).toEqual([]);
    store().redo();
    expect(active().past.length).toBe(2);
  });

  test("undo and redo clear the result; undoing every step of a saved document leaves it dirty", async () => {
    const h = freshStores();
    h.files.set("/p/a.kol", fileOf(sample()));
    await store().openPath("/p/a.kol");
    store().rename("X1", "泵");
    store().patchDoc(store().activeId, { result: fakeResult, computeError: ["x"] });
    store().undo();
    expect([active().result, active().computeError, active().dirty]).toEqual([null, null, true]);
    store().patchDoc(store().activeId, { result: fakeResult });
    store().redo();
    expect(active().result).toBeNull();
  });

  test("an edit drops the selection through a removed node and keeps the other valid paths", () => {
    openSample();
    store().selectMany([
      ["T", "X3"],
      ["T", "M1", "X1"],
    ]);
    expect(active().selectedPath).toEqual(["T", "M1", "X1"]);
    store().deleteNode("M1");
    expect(active().selectedPath).toBeNull();
    expect(active().selectedPaths).toEqual([["T", "X3"]]);
  });

  test("toggleSelect adds and removes by path text; the primary is the last remaining", () => {
    openSample();
    store().toggleSelect(["T", "X3"]);
    store().toggleSelect(["T", "M1"]);
    store().toggleSelect(["T", "X3"]);
    expect([active().selectedPaths, active().selectedPath]).toEqual([[["T", "M1"]], ["T", "M1"]]);
    store().selectPath(null);
    expect([active().selectedPaths, active().selectedPath]).toEqual([[], null]);
  });

  test("actions without an active document do nothing", () => {
    store().undo();
    store().rename("X1", "a");
    store().toggleSelect(["T"]);
    expect(store().addChild("T", "basic")).toBeNull();
    expect(store().renumber()).toEqual({ count: 0, map: {} });
    expect(store().docs).toEqual({});
  });
});

describe("keep or clear of the analysis result", () => {
  beforeEach(() => freshStores());

  // [what, action, keeps the result, records a step]
  const cases: [string, () => void, boolean, boolean][] = [
    ["rename", () => store().rename("X1", "泵"), false, true],
    ["setProb", () => store().setProb("X1", 0.1), false, true],
    ["setTaskTime", () => store().setTaskTime(100), false, true],
    ["setGateType", () => store().setGateType("M1", { type: "or" }), false, true],
    ["link", () => store().link("M1", "X3"), false, true],
    ["setNodeWidth", () => store().setNodeWidth("M1", 200), true, true],
    ["setNodeRadius", () => store().setNodeRadius("X1", 40), true, true],
    ["setFreePositions", () => store().setFreePositions({ T: { x: 5, y: 6 } }), true, true],
    ["reseedFreeFrom", () => store().reseedFreeFrom("compact"), true, true],
    ["setLayoutMode", () => store().setLayoutMode("compact"), true, false],
    ["setNodeSize", () => store().setNodeSize("wide"), true, false],
    ["previewNodeSize", () => store().previewNodeSize("M1", "width", 220), true, false],
    ["setReportInfo", () => store().setReportInfo(store().activeId, { author: "张三" }), true, false],
  ];

  test.each(cases)("%s", (_name, action, keeps, records) => {
    openSample();
    store().patchDoc(store().activeId, { result: fakeResult, computeError: null });
    action();
    const doc = active();
    expect(doc.dirty).toBe(true);
    expect(doc.result).toBe(keeps ? fakeResult : null);
    expect(doc.past.length).toBe(records ? 1 : 0);
  });

  test.each([
    ["no fields over none", undefined, {}],
    ["the same fields", { author: "张三", date: "2026-01-01" }, { date: "2026-01-01", author: "张三" }],
  ])("setReportInfo of %s leaves the project and its state as they are", (_name, before, info) => {
    openSample();
    const id = store().activeId;
    if (before) store().setReportInfo(id, before);
    store().patchDoc(id, { dirty: false });
    const project = active().project;
    store().setReportInfo(id, info);
    expect(active().project).toBe(project);
    expect(active().dirty).toBe(false);
    store().setReportInfo(id, { ...info, subject: "泵站" });
    expect([active().project.report?.subject, active().dirty]).toEqual(["泵站", true]);
  });

  test("curve and process stay through edits; the views compare keys", () => {
    openSample();
    store().patchDoc(store().activeId, { curve: [], curveKey: "k", process: { kind: "not_available", reason: "" }, processKey: "k" });
    store().rename("X1", "泵");
    expect([active().curveKey, active().processKey]).toEqual(["k", "k"]);
  });
});

describe("layout", () => {
  beforeEach(() => freshStores());

  test("free layout mode stores a position for every instance, and new nodes get one", () => {
    openSample();
    store().setLayoutMode("free");
    const keys = Object.keys(active().project.layout).sort();
    expect(keys).toEqual(["T", "T/M1", "T/M1/X1", "T/M1/X2", "T/X3"]);
    const id = store().addChild("M1", "basic")!;
    expect(Object.keys(active().project.layout)).toContain("T/M1/" + id);
    store().deleteNode("M1");
    expect(Object.keys(active().project.layout).sort()).toEqual(["T", "T/X3"]);
  });

  test("reseedFreeFrom replaces all stored positions with the chosen automatic layout", () => {
    openSample(project([top("T", "or", ["X1"]), basic("X1")], { layout: { stale: { x: 1, y: 1 } } }));
    store().reseedFreeFrom("standard");
    expect(active().project.layoutMode).toBe("free");
    expect(Object.keys(active().project.layout).sort()).toEqual(["T", "T/X1"]);
    expect(active().future).toEqual([]);
  });

  test("a size preview is one undo step once the drag commits", () => {
    openSample();
    const start = active().project;
    store().previewNodeSize("M1", "width", 200);
    store().previewNodeSize("M1", "width", 240);
    store().previewNodeSize("M1", "width", undefined);
    store().setNodeWidth("M1", 240);
    expect(active().past).toEqual([start]);
    store().undo();
    expect(active().project).toEqual(start);
    expect(active().past).toEqual([]);
  });

  test("display and view modes belong to the tab", () => {
    openSample();
    store().toggleDisplayMode();
    store().setViewMode("analysis");
    expect([active().displayMode, active().viewMode, active().dirty, active().past.length]).toEqual(["transfer", "analysis", false, 0]);
  });
});

describe("tabs", () => {
  beforeEach(() => freshStores());

  test("closing tabs activates the right neighbour, else the new last one, else nothing", () => {
    const [a, b, c] = [openSample(), openSample(), openSample()];
    store().switchTab(b);
    store().closeTab(b);
    expect([store().order, store().activeId]).toEqual([[a, c], c]);
    store().closeTab(c);
    expect(store().activeId).toBe(a);
    store().closeTab("gone");
    store().closeTab(a);
    expect([store().order, store().activeId]).toEqual([[], ""]);
  });

  test("closing an inactive tab keeps the active one", () => {
    const [a, b] = [openSample(), openSample()];
    store().closeTab(a);
    expect(store().activeId).toBe(b);
  });

  test("reorderTabs moves one id; out-of-range or equal indexes do nothing", () => {
    const ids = [openSample(), openSample(), openSample()];
    store().reorderTabs(0, 2);
    expect(store().order).toEqual([ids[1], ids[2], ids[0]]);
    for (const [f, t] of [
      [1, 1],
      [-1, 0],
      [0, 3],
    ])
      store().reorderTabs(f, t);
    expect(store().order).toEqual([ids[1], ids[2], ids[0]]);
  });

  test("new tabs: the default project and templates; an unknown template fails", () => {
    store().newTab();
    expect(active().project.tree.topEventId).toBe("T");
    expect(active().project.meta.name).toBe("未命名");
    store().newFromTemplate("fire");
    expect(active().project.meta.name).toBe("火灾爆炸");
    expect(() => store().newFromTemplate("nope")).toThrow("未知模板：nope");
    expect(store().order.length).toBe(2);
  });

  test.each([
    ["C:\\x\\Pump.kol", "x", "Pump"],
    ["C:\\dir.old\\plan", "x", "plan"],
    ["/home/a/b.c.kolve", "x", "b.c"],
    ["/home/a/.kol", "名称", "名称"],
    [null, "", "未命名"],
    [null, "泵站", "泵站"],
  ])("tab title of %s (name %s) is %s", (filePath, name, title) => {
    expect(tabTitle({ filePath, project: { ...sample(), meta: { name, createdAt: "", updatedAt: "" } } })).toBe(title);
  });
});

describe("files", () => {
  test("openPath opens once, remembers it, and only activates an open path without reading", async () => {
    const h = freshStores();
    h.files.set("/p/a.kol", fileOf(sample()));
    await store().openPath("/p/a.kol");
    const first = store().activeId;
    store().rename("X1", "改");
    store().newTab();
    h.files.set("/p/a.kol", "changed on disk");
    await store().openRecent("/p/a.kol");
    expect(store().activeId).toBe(first);
    expect(active().project.tree.nodes.X1.label).toBe("改");
    expect(store().order.length).toBe(2);
    expect(h.mock.calls.filter((c) => c.cmd === "read_file").length).toBe(1);
    expect(store().recentFiles.map((e) => e.path)).toEqual(["/p/a.kol"]);
    expect(JSON.parse(h.storage.peek(RECENT_KEY)!)[0].path).toBe("/p/a.kol");
  });

  test("a file that fails to read or load shows the message, leaves the recent list and opens no tab", async () => {
    const h = freshStores();
    store().rememberRecent("D:\\gone\\泵站.kol");
    store().rememberRecent("/p/bad.kol");
    h.files.set("/p/bad.kol", "{ not a project");
    await store().openPath("/p/bad.kol");
    expect(toast()?.message).toBe("打不开「bad」：文件已损坏或不存在（不是有效的 JSON）");
    await store().openPath("D:\\gone\\泵站.kol");
    expect(toast()).toMatchObject({ key: 2, message: "打不开「泵站」：文件已损坏或不存在" });
    expect(store().order).toEqual([]);
    expect(store().recentFiles).toEqual([]);
  });

  test("openTab: cancel does nothing; a chosen open file only switches to its tab", async () => {
    const h = freshStores();
    h.files.set("/p/a.kol", fileOf(sample()));
    let answer: unknown = null;
    h.mock.on("plugin:dialog|open", () => answer);
    await store().openTab();
    expect(store().order).toEqual([]);
    answer = "/p/a.kol";
    await store().openProject();
    const a = store().activeId;
    store().newTab();
    await store().openTab();
    expect([store().order.length, store().activeId]).toEqual([2, a]);
  });

  test("openTab asks for one project file and opens the first chosen; an empty choice opens nothing", async () => {
    const h = freshStores();
    h.files.set("/p/a.kol", fileOf(sample()));
    h.files.set("/p/b.kol", fileOf(sample()));
    let options: unknown = null;
    let answer: unknown = [];
    h.mock.on("plugin:dialog|open", (args) => {
      options = args.options;
      return answer;
    });
    await store().openTab();
    expect(store().order).toEqual([]);
    expect(options).toEqual({ filters: [{ name: "Kolve 事故树", extensions: ["kol", "kolve"] }], multiple: false });
    answer = ["/p/a.kol", "/p/b.kol"];
    await store().openTab();
    expect(store().order.map((id) => store().docs[id].filePath)).toEqual(["/p/a.kol"]);
    expect(active().project.tree.nodes.X1).toBeDefined();
  });

  test("saving a new document names it after the chosen file, marks it clean and remembers it", async () => {
    const h = freshStores();
    h.mock.on("plugin:dialog|save", () => "C:\\work\\Pump station.kol");
    store().newTab();
    store().rename("T", "泵站失效");
    await expect(store().saveProject()).resolves.toBe(true);
    const doc = active();
    expect([doc.filePath, doc.dirty, doc.project.meta.name]).toEqual(["C:\\work\\Pump station.kol", false, "Pump station"]);
    expect(doc.past.length).toBe(1); // the name is not an undo step
    expect(store().recentFiles[0].path).toBe("C:\\work\\Pump station.kol");
    expect(JSON.parse(h.files.get("C:\\work\\Pump station.kol")!).meta.name).toBe("Pump station");
    // with a path it writes there at once
    store().rename("T", "再改");
    await store().saveProject();
    expect(h.mock.calls.filter((c) => c.cmd === "plugin:dialog|save").length).toBe(1);
  });

  test("a cancelled save dialog resolves false and changes nothing", async () => {
    const h = freshStores();
    h.mock.on("plugin:dialog|save", () => null);
    store().newTab();
    store().rename("T", "x");
    const before = active();
    await expect(store().saveProject()).resolves.toBe(false);
    expect(active()).toBe(before);
    await expect((freshStores(), store().saveProject())).resolves.toBe(false);
  });

  test("a failed write shows the reason, rejects and leaves the document dirty with its old path", async () => {
    const h = freshStores();
    h.files.set("/p/a.kol", fileOf(sample()));
    await store().openPath("/p/a.kol");
    store().rename("X1", "x");
    h.mock.on("write_file", () => {
      throw "拒绝访问。 (os error 5)";
    });
    await expect(store().saveProject()).rejects.toBe("拒绝访问。 (os error 5)");
    expect(toast()?.message).toBe("保存失败：拒绝访问。 (os error 5)");
    expect([active().dirty, active().filePath]).toEqual([true, "/p/a.kol"]);
  });

  test("an edit made while the write is pending keeps the document dirty", async () => {
    const h = freshStores();
    h.files.set("/p/a.kol", fileOf(sample()));
    await store().openPath("/p/a.kol");
    store().rename("X1", "first");
    const gate = deferred<null>();
    h.mock.on("write_file", () => gate.promise);
    const saving = store().saveProject();
    await Promise.resolve();
    store().rename("X2", "during");
    gate.resolve(null);
    await expect(saving).resolves.toBe(true);
    expect(active().dirty).toBe(true);
    expect(active().project.tree.nodes.X2.label).toBe("during");
  });

  test("a save finishes on the document it started with, even after a tab switch", async () => {
    const h = freshStores();
    const gate = deferred<string>();
    h.mock.on("plugin:dialog|save", () => gate.promise);
    store().newTab();
    const first = store().activeId;
    store().rename("T", "x");
    const saving = store().saveProject();
    store().newTab();
    gate.resolve("/p/first.kol");
    await saving;
    expect(store().docs[first]).toMatchObject({ filePath: "/p/first.kol", dirty: false });
    expect(active().filePath).toBeNull();
  });
});
