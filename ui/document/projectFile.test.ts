import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installMockTransport, type MockTransport } from "../platform/mock";
import { setTransport } from "../platform";
import {
  addRecent,
  displayNameOf,
  loadProject,
  loadRecent,
  parseProjectText,
  readProjectFile,
  saveProjectFile,
  saveRecent,
  serializeProject,
  setThumbnailMaker,
  type RecentEntry,
} from "./projectFile";
import { instantiateTemplate, templateList } from "./projectTemplates";
import { loadNotesOf } from "./projectLoader";
import { linkExistingChild, triggerChildOf, withNodes } from "./treeModel";
import { readRefusal } from "./testing/readRefusal";

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the file's raw JSON, read member by member
type Json = Record<string, any>;

const validFile = (): Json => ({
  schemaVersion: 1,
  meta: { name: "厂区", createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z" },
  tree: {
    topEventId: "T",
    nodes: {
      T: { kind: "top", id: "T", label: "顶", gate: { type: "or" }, children: ["M1", "H1"] },
      M1: { kind: "intermediate", id: "M1", label: "中间", gate: { type: "and" }, children: ["X1", "C1"], condition: "C1" },
      X1: { kind: "basic", id: "X1", label: "泵", prob: 0.1 },
      C1: { kind: "conditional", id: "C1", label: "条件" },
      H1: { kind: "house", id: "H1", label: "屋", state: false },
    },
  },
  layout: {},
});

const mutate = (change: (f: Json) => void): Json => {
  const f = validFile();
  change(f);
  return f;
};

describe("loadProject rejections", () => {
  const cases: [string, unknown, string][] = [
    ["a number", 3, "不是有效的 .kol 文件"],
    ["null", null, "不是有效的 .kol 文件"],
    ["a text", "kol", "不是有效的 .kol 文件"],
    ["an array", [], "不支持的文件版本"],
    ["version as text", mutate((f) => (f.schemaVersion = "1")), "不支持的文件版本"],
    ["version 2", mutate((f) => (f.schemaVersion = 2)), "不支持的文件版本"],
    ["no tree", mutate((f) => delete f.tree), "缺少 tree"],
    ["tree a text", mutate((f) => (f.tree = "x")), "缺少 tree"],
    ["top id a number", mutate((f) => (f.tree.topEventId = 1)), "topEventId 非法"],
    ["nodes missing", mutate((f) => delete f.tree.nodes), "nodes 非法"],
    ["nodes a text", mutate((f) => (f.tree.nodes = "x")), "nodes 非法"],
    ["node key prototype", mutate((f) => (f.tree.nodes.prototype = {})), "非法节点 id：prototype"],
    ["node not an object", mutate((f) => (f.tree.nodes.X1 = 5)), "节点 X1 形状非法"],
    ["node an array", mutate((f) => (f.tree.nodes.X1 = [])), "节点 X1 形状非法"],
    ["id mismatch", mutate((f) => (f.tree.nodes.X1.id = "X2")), "节点 X1 的 id 字段不一致"],
    ["unknown kind", mutate((f) => (f.tree.nodes.X1.kind = "gate")), "节点 X1 种类非法"],
    ["label missing", mutate((f) => delete f.tree.nodes.X1.label), "节点 X1 缺少名称"],
    ["gate missing", mutate((f) => delete f.tree.nodes.M1.gate), "门 M1 缺少 gate"],
    ["gate type a number", mutate((f) => (f.tree.nodes.M1.gate = { type: 3 })), "门 M1 缺少 gate"],
    ["children not an array", mutate((f) => (f.tree.nodes.M1.children = "X1")), "门 M1 的 children 非法"],
    ["children with a number", mutate((f) => (f.tree.nodes.M1.children = ["X1", 2])), "门 M1 的 children 非法"],
    ["house without state", mutate((f) => (f.tree.nodes.H1.state = "on")), "屋形事件 H1 缺少开关状态"],
    ["prob 1.5", mutate((f) => (f.tree.nodes.X1.prob = 1.5)), "事件 X1 概率非法（须为 0~1 的有限数）"],
    ["prob a text", mutate((f) => (f.tree.nodes.C1.prob = "0.1")), "事件 C1 概率非法（须为 0~1 的有限数）"],
    ["width 0", mutate((f) => (f.tree.nodes.M1.width = 0)), "节点 M1 width 非法"],
    ["radius a text", mutate((f) => (f.tree.nodes.X1.radius = "20")), "节点 X1 radius 非法"],
    ["top names no node", mutate((f) => (f.tree.topEventId = "Q")), "topEventId 指向不存在的节点"],
    ["missing child", mutate((f) => f.tree.nodes.M1.children.push("X9")), "节点 M1 的子节点 X9 不存在"],
    [
      "a cycle",
      mutate((f) => {
        f.tree.nodes.M2 = { kind: "intermediate", id: "M2", label: "", gate: { type: "or" }, children: ["M1"] };
        f.tree.nodes.M1.children.push("M2");
      }),
      "树中存在环（子节点引用形成回路）",
    ],
    ["unknown node size", mutate((f) => (f.nodeSize = "huge")), "nodeSize 非法"],
  ];
  it.each(cases)("%s", (_, value, message) => {
    expect(() => loadProject(value)).toThrow(message);
  });

  it("refuses a node key constructor and __proto__ from parsed text", () => {
    const text = JSON.stringify(validFile()).replace('"X1":{', '"constructor":{"id":"constructor","kind":"basic","label":""},"X1":{');
    expect(() => parseProjectText(text)).toThrow("非法节点 id：constructor");
    const proto = JSON.stringify(validFile()).replace('"X1":{', '"__proto__":{},"X1":{');
    expect(() => parseProjectText(proto)).toThrow("非法节点 id：__proto__");
  });

  it("passes a JSON syntax error through", () => {
    expect(() => parseProjectText("{")).toThrow(SyntaxError);
  });

  it("refuses 20001 nodes before looking at any, accepts 20000", () => {
    const many = (n: number) =>
      mutate((f) => {
        f.tree.topEventId = "";
        f.tree.nodes = {};
        for (let i = 1; i <= n; i++) f.tree.nodes["X" + i] = { kind: "basic", id: "X" + i, label: "" };
      });
    expect(Object.keys(loadProject(many(20000)).tree.nodes)).toHaveLength(20000);
    const tooMany = many(20001);
    tooMany.tree.nodes.X1 = 7; // would fail as a node, but the count comes first
    expect(() => loadProject(tooMany)).toThrow("文件过大（节点过多）");
  });
});

describe("loadProject acceptance", () => {
  it("keeps a valid file's project members in the loader's order and drops the rest", () => {
    const p = loadProject(
      mutate((f) => {
        f.thumbnail = "AAAA";
        f.thumbnailSvg = "BBBB";
        f.extra = 1;
        f.solveMethod = "exact";
        f.taskTime = 8760;
        f.layoutMode = "free";
        f.layout = { "T/M1": { x: 10, y: 20 }, "T/X1": { x: "1", y: 2 }, constructor: { x: 1, y: 1 } };
        f.breaks = { M1: { x: 1, y: 2, n: 1, extra: true }, M2: { x: 1 } };
        f.floatingRoots = { F1: { x: 3, y: 4 } };
        f.report = { subject: "主题", author: 5 };
        f.nodeSize = null;
        f.mcTrials = 2000.5;
      }),
    );
    expect(Object.keys(p)).toEqual([
      "schemaVersion",
      "meta",
      "tree",
      "layout",
      "breaks",
      "floatingRoots",
      "taskTime",
      "report",
      "layoutMode",
      "nodeSize",
      "mcTrials",
      "solveMethod",
    ]);
    expect(p.layout).toEqual({ "T/M1": { x: 10, y: 20 } });
    expect(p.breaks).toEqual({ M1: { x: 1, y: 2, n: 1 } });
    expect(p.report).toEqual({ subject: "主题" });
    expect(p.mcTrials).toBe(2000);
    expect(p.nodeSize).toBeNull();
    expect(p.layoutMode).toBe("free");
  });

  it.each([
    ["prob null", (f: Json) => (f.tree.nodes.X1.prob = null), (p: Json) => expect(p.tree.nodes.X1.prob).toBeNull()],
    ["unknown probMode", (f: Json) => (f.tree.nodes.X1.probMode = "weird"), (p: Json) => expect("probMode" in p.tree.nodes.X1).toBe(false)],
    ["rate a text", (f: Json) => (f.tree.nodes.X1.rate = "1e-5"), (p: Json) => expect("rate" in p.tree.nodes.X1).toBe(false)],
    ["dormancy a text", (f: Json) => (f.tree.nodes.X1.dormancy = "hot"), (p: Json) => expect("dormancy" in p.tree.nodes.X1).toBe(false)],
    ["probSource a number", (f: Json) => (f.tree.nodes.X1.probSource = 3), (p: Json) => expect("probSource" in p.tree.nodes.X1).toBe(false)],
    ["condition a number", (f: Json) => (f.tree.nodes.M1.condition = 1), (p: Json) => expect("condition" in p.tree.nodes.M1).toBe(false)],
    ["trigger an object", (f: Json) => (f.tree.nodes.M1.trigger = {}), (p: Json) => expect("trigger" in p.tree.nodes.M1).toBe(false)],
    ["vote k a text", (f: Json) => (f.tree.nodes.M1.gate = { type: "vote", k: "2" }), (p: Json) => expect(p.tree.nodes.M1.gate).toEqual({ type: "vote" })],
    ["unknown node members", (f: Json) => (f.tree.nodes.X1.note = "备注"), (p: Json) => expect(p.tree.nodes.X1.note).toBe("备注")],
    ["a child listed twice, merged", (f: Json) => f.tree.nodes.M1.children.push("X1"), (p: Json) => expect(p.tree.nodes.M1.children).toEqual(["X1", "C1"])],
    ["meta missing", (f: Json) => delete f.meta, (p: Json) => expect(p.meta).toEqual({ name: "未命名", createdAt: "", updatedAt: "" })],
    ["meta name a number", (f: Json) => (f.meta.name = 42), (p: Json) => expect(p.meta.name).toBe("未命名")],
    ["meta extra members", (f: Json) => (f.meta.author = "甲"), (p: Json) => expect(p.meta.author).toBe("甲")],
    ["layout not an object", (f: Json) => (f.layout = 3), (p: Json) => expect(p.layout).toEqual({})],
    ["breaks not an object", (f: Json) => (f.breaks = 3), (p: Json) => expect("breaks" in p).toBe(false)],
    ["report without texts", (f: Json) => (f.report = { author: 1 }), (p: Json) => expect("report" in p).toBe(false)],
    ["taskTime a text", (f: Json) => (f.taskTime = "10"), (p: Json) => expect("taskTime" in p).toBe(false)],
    ["mcTrials one half", (f: Json) => (f.mcTrials = 0.5), (p: Json) => expect("mcTrials" in p).toBe(false)],
    ["unknown layoutMode", (f: Json) => (f.layoutMode = "radial"), (p: Json) => expect("layoutMode" in p).toBe(false)],
    ["unknown solveMethod", (f: Json) => (f.solveMethod = "fast"), (p: Json) => expect("solveMethod" in p).toBe(false)],
    ["an empty top", (f: Json) => (f.tree.topEventId = ""), (p: Json) => expect(p.tree.topEventId).toBe("")],
    ["an unreachable node", (f: Json) => (f.tree.nodes.X9 = { kind: "basic", id: "X9", label: "" }), (p: Json) => expect(p.tree.nodes.X9).toBeDefined()],
  ])("loads with %s", (_, change, check) => {
    check(loadProject(mutate(change)) as unknown as Json);
  });

  it("drops a condition or trigger that names a missing node or no child, and says so", () => {
    const p = loadProject(
      mutate((f) => {
        f.tree.nodes.T.children.push("F1");
        f.tree.nodes.F1 = { kind: "intermediate", id: "F1", label: "功能相关", gate: { type: "fdep" }, children: ["X1"], trigger: "X3" };
        f.tree.nodes.M1.condition = "C9";
        f.tree.nodes.T.trigger = "H1";
      }),
    );
    expect("trigger" in p.tree.nodes.F1).toBe(false);
    expect("condition" in p.tree.nodes.M1).toBe(false);
    // a trigger among the children stays, even while the gate is not an FDEP gate (readers ignore it)
    expect(p.tree.nodes.T.trigger).toBe("H1");
    expect(loadNotesOf(p)).toEqual(["已清除不指向子节点的引用：M1 的条件 C9、F1 的触发 X3"]);
    // a new X3 linked to F1 afterwards is a dependent event, not the trigger
    const linked = linkExistingChild(withNodes(p, { ...p.tree.nodes, X3: { kind: "basic", id: "X3", label: "新" } }), "F1", "X3");
    expect(linked.tree.nodes.F1.children).toEqual(["X1", "X3"]);
    expect(triggerChildOf(linked.tree.nodes.F1)).toBeUndefined();
    expect(loadNotesOf(loadProject(validFile()))).toEqual([]);
  });

  it("does not share node objects with the parsed value", () => {
    const f = validFile();
    const p = loadProject(f);
    f.tree.nodes.M1.children.push("X9");
    expect(p.tree.nodes.M1.children).toEqual(["X1", "C1"]);
  });
});

describe("serializeProject", () => {
  const p = loadProject(validFile());
  it("writes two-space JSON, non-ASCII as is, no final newline", () => {
    const text = serializeProject(p, null);
    expect(text).toBe(JSON.stringify(p, null, 2));
    expect(text).toContain('\n  "meta": {\n    "name": "厂区"');
    expect(text).toContain('"layout": {}');
    expect(text.endsWith("}")).toBe(true);
    expect(text).not.toContain("thumbnail");
  });

  it("puts the thumbnail last, the PNG only when there is one", () => {
    const both = JSON.parse(serializeProject(p, { svg: "U1ZH", png: "UE5H" }));
    expect(Object.keys(both).slice(-2)).toEqual(["thumbnailSvg", "thumbnail"]);
    const svgOnly = JSON.parse(serializeProject(p, { svg: "U1ZH", png: null }));
    expect(Object.keys(svgOnly).at(-1)).toBe("thumbnailSvg");
    expect("thumbnail" in svgOnly).toBe(false);
    expect("thumbnail" in JSON.parse(serializeProject(p, { svg: "U1ZH", png: "" }))).toBe(false);
  });

  it("reads back what it wrote, and writes the same again", () => {
    const text = serializeProject(p, { svg: "U1ZH", png: "UE5H" });
    const again = parseProjectText(text);
    expect(again).toEqual(p);
    expect(serializeProject(again, { svg: "U1ZH", png: "UE5H" })).toBe(text);
  });

  it.each(templateList().map((t) => t.id))("round-trips template %s to an equal project", (id) => {
    const project = instantiateTemplate(id, "2026-12-16T00:00:00.000Z");
    expect(parseProjectText(serializeProject(project, null))).toEqual(project);
    expect(parseProjectText(serializeProject(project, { svg: "AA==", png: "AA==" }))).toEqual(project);
  });
});

describe("displayNameOf", () => {
  it.each([
    ["C:\\a\\b\\Plant.KOLVE", "Plant"],
    ["C:\\a\\.kol", ".kol"],
    ["/x/report.old.kol", "report.old"],
    ["/x/y/plain", "plain"],
    ["名字.Kol", "名字"],
    ["C:/mixed\\sep/a.kolve", "a"],
    ["a.kol.bak", "a.kol.bak"],
  ])("%s → %s", (path, name) => expect(displayNameOf(path)).toBe(name));
});

describe("recent files", () => {
  const entry = (path: string, savedAt = 1): RecentEntry => ({ path, savedAt });
  let store: Map<string, string>;
  beforeEach(() => {
    store = new Map();
    (globalThis as Json).localStorage = {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
    };
  });
  afterEach(() => delete (globalThis as Json).localStorage);

  it("moves a known path to the front and keeps at most nine", () => {
    const list = ["a", "b", "c", "d"].map((p) => entry(p));
    expect(addRecent(list, entry("c", 9)).map((e) => e.path)).toEqual(["c", "a", "b", "d"]);
    const nine = Array.from({ length: 9 }, (_, i) => entry("p" + i));
    const ten = addRecent(nine, entry("new"));
    expect(ten).toHaveLength(9);
    expect(ten[0].path).toBe("new");
    expect(ten.at(-1)!.path).toBe("p7");
  });

  it("stores and loads the list, keeping only well-formed entries", () => {
    saveRecent([entry("/a.kol", 5)]);
    expect(JSON.parse(store.get("kolve.recent")!)).toEqual([{ path: "/a.kol", savedAt: 5 }]);
    expect(loadRecent()).toEqual([{ path: "/a.kol", savedAt: 5 }]);
    store.set("kolve.recent", JSON.stringify([{ path: 1, savedAt: 2 }, null, { path: "/b.kol", savedAt: 3 }, { path: "/c", savedAt: "x" }]));
    expect(loadRecent()).toEqual([{ path: "/b.kol", savedAt: 3 }]);
  });

  it.each([
    ["missing", null],
    ["corrupt", "{"],
    ["not an array", '{"path":"a"}'],
  ])("gives an empty list when %s", (_, value) => {
    if (value !== null) store.set("kolve.recent", value);
    expect(loadRecent()).toEqual([]);
  });

  it("ignores storage failures", () => {
    (globalThis as Json).localStorage = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
    };
    expect(loadRecent()).toEqual([]);
    expect(() => saveRecent([entry("a")])).not.toThrow();
    delete (globalThis as Json).localStorage;
    expect(loadRecent()).toEqual([]);
    expect(() => saveRecent([entry("a")])).not.toThrow();
  });
});

describe("file commands", () => {
  let mock: MockTransport;
  const files = new Map<string, string>();
  beforeEach(() => {
    files.clear();
    mock = installMockTransport();
    mock.on("read_file", (args) => {
      const text = files.get(args.path as string);
      if (text === undefined) throw readRefusal("file_missing", "文件不存在", String(args.path));
      return text;
    });
    mock.on("write_file", (args) => {
      if ((args.path as string).split(/[\\/]/).includes("..")) throw "非法路径（含 ..）";
      files.set(args.path as string, args.contents as string);
      return null;
    });
  });
  afterEach(() => {
    setThumbnailMaker(null);
    setTransport(null);
  });

  it("saves to a given path with the file's name and no thumbnail by default", async () => {
    const project = instantiateTemplate("fire", "2026-12-16T00:00:00.000Z");
    expect(await saveProjectFile(project, "/w/厂区A.kol")).toBe("/w/厂区A.kol");
    const saved = JSON.parse(files.get("/w/厂区A.kol")!);
    expect(saved.meta.name).toBe("厂区A");
    expect("thumbnailSvg" in saved).toBe(false);
    const back = await readProjectFile("/w/厂区A.kol");
    expect(back).toEqual({ ...project, meta: { ...project.meta, name: "厂区A" } });
  });

  it("asks for a path with the filter and default name; a cancelled dialog saves nothing", async () => {
    let options: Json = {};
    mock.on("plugin:dialog|save", (args) => {
      options = args.options as Json;
      return null;
    });
    const project = instantiateTemplate("shock");
    expect(await saveProjectFile(project)).toBeNull();
    expect(options).toEqual({ filters: [{ name: "Kolve 事故树", extensions: ["kol", "kolve"] }], defaultPath: "触电伤害.kol" });
    expect(files.size).toBe(0);
    mock.on("plugin:dialog|save", () => "/w/new.kolve");
    const unnamed = { ...project, meta: { ...project.meta, name: "" } };
    expect(await saveProjectFile(unnamed)).toBe("/w/new.kolve");
    expect(JSON.parse(files.get("/w/new.kolve")!).meta.name).toBe("new");
  });

  it("writes the injected thumbnail, and saves without it when making it fails", async () => {
    setThumbnailMaker(async (p) => ({ svg: btoa(p.meta.name), png: "UE5H" }));
    await saveProjectFile(instantiateTemplate("poison"), "/w/a.kol");
    const saved = JSON.parse(files.get("/w/a.kol")!);
    expect(Object.keys(saved).slice(-2)).toEqual(["thumbnailSvg", "thumbnail"]);
    expect(saved.thumbnailSvg).toBe(btoa("a"));
    setThumbnailMaker(async () => {
      throw new Error("render failed");
    });
    await saveProjectFile(instantiateTemplate("poison"), "/w/b.kol");
    expect("thumbnailSvg" in JSON.parse(files.get("/w/b.kol")!)).toBe(false);
  });

  it("passes a write failure to the caller", async () => {
    await expect(saveProjectFile(instantiateTemplate("fire"), "/w/../x.kol")).rejects.toBe("非法路径（含 ..）");
  });

  it("fails with the loader's message for a broken file", async () => {
    files.set("/w/bad.kol", '{"schemaVersion":2}');
    await expect(readProjectFile("/w/bad.kol")).rejects.toThrow("不支持的文件版本");
    await expect(readProjectFile("/w/none.kol")).rejects.toEqual(readRefusal("file_missing", "文件不存在", "/w/none.kol"));
  });
});
