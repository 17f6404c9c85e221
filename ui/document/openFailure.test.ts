// Odd files through the document store's opening path (command line, second
// launch, open dialog and recent files all end in openPath): each either
// opens or is refused with its real reason.
import { describe, expect, test } from "vitest";
import { fileOf, freshStores, store, toast } from "./testing/storeHarness";
import { basic, project, top } from "./testing/projectBuilder";
import { MAX_ID_LENGTH, MAX_NESTING } from "./projectTextChecks";
import { REPAIRED_TEXT_NOTE, loadNotesOf, parseProjectText } from "./projectLoader";
import { MAX_NODES } from "./projectFile";
import { readRefusal } from "./testing/readRefusal";

const good = fileOf(project([top("T", "or", ["X1"]), basic("X1")]));

function withId(id: string, label = "事件"): string {
  return JSON.stringify({
    schemaVersion: 1,
    meta: { name: "m" },
    tree: {
      topEventId: "T",
      nodes: {
        T: { id: "T", kind: "top", label: "顶", gate: { type: "or" }, children: [id] },
        [id]: { id, kind: "basic", label, prob: 0.1 },
      },
    },
    layout: { ["T/" + id]: { x: 1, y: 2 } },
  });
}

function withMeta(meta: string): string {
  return good.replace(/"meta": \{[^}]*\}/, '"meta": ' + meta);
}

function manyNodes(count: number): string {
  const nodes: Record<string, unknown> = { T: { id: "T", kind: "top", label: "t", gate: { type: "or" }, children: [] } };
  for (let i = 1; i < count; i++) nodes["X" + i] = { id: "X" + i, kind: "basic", label: "x" };
  return JSON.stringify({ schemaVersion: 1, tree: { topEventId: "T", nodes } });
}

const deep = (levels: number) => "[".repeat(levels) + "]".repeat(levels);

// What the native read_file answers for files it cannot read.
const refusal = (code: string, cause: string, path: string) => () => {
  throw readRefusal(code, cause, path);
};

interface OddFile {
  what: string;
  text?: string;
  read?: (path: string) => () => never;
  message: string | null; // null: it opens
}

const oddFiles: OddFile[] = [
  { what: "missing", message: "文件已损坏或不存在" },
  { what: "no read permission", read: (p) => refusal("read_failed", "没有读取权限", p), message: "没有读取权限" },
  { what: "over the size limit", read: (p) => refusal("too_large", "文件超过 32 MiB", p), message: "文件超过 32 MiB" },
  { what: "a folder", read: (p) => refusal("is_folder", "这是一个文件夹", p), message: "这是一个文件夹" },
  { what: "not UTF-8", read: (p) => refusal("not_utf8", "文件不是 UTF-8 文本", p), message: "文件已损坏或不存在（不是 UTF-8 文本）" },
  { what: "not JSON", text: "{ broken", message: "文件已损坏或不存在（不是有效的 JSON）" },
  { what: "another version", text: '{"schemaVersion":2}', message: "文件已损坏或不存在（不支持的文件版本）" },
  { what: "over the node limit", text: manyNodes(MAX_NODES + 1), message: "文件过大（节点过多）" },
  { what: "at the node limit", text: manyNodes(MAX_NODES), message: null },
  {
    what: "an id over the length limit",
    text: withId("A".repeat(MAX_ID_LENGTH + 1)),
    message: "节点 id 过长（超过 100 个字符）：AAAAAAAAAAAAAAAA…",
  },
  { what: "an id at the length limit (in characters)", text: withId("事".repeat(MAX_ID_LENGTH)), message: null },
  { what: "a 10⁶-deep array in meta", text: withMeta('{"name":"m","x":' + deep(1_000_000) + "}"), message: "文件中的数据嵌套过深（超过 200 层）" },
  { what: "meta nested to the limit", text: withMeta('{"name":"m","x":' + deep(MAX_NESTING - 2) + "}"), message: null },
  { what: "a byte-order mark", text: "\uFEFF" + good, message: null },
  { what: "a long label", text: withId("X1", "L".repeat(100_000)), message: null },
];

describe("opening odd files", () => {
  test.each(oddFiles)("$what", async ({ text, read, message }) => {
    const h = freshStores();
    const path = "/p/odd.kol";
    if (text !== undefined) h.files.set(path, text);
    if (read) h.mock.on("read_file", read(path));
    await store().openPath(path);
    if (message === null) {
      expect(store().order.length, toast()?.message).toBe(1);
      expect(store().docs[store().activeId].filePath).toBe(path);
    } else {
      expect(toast()?.message).toBe("打不开「odd」：" + message);
      expect(store().order).toEqual([]);
    }
  });
});

describe("texts that are not valid Unicode", () => {
  const LONE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

  test("lone surrogates in ids, labels and names are replaced, consistently, with a note", async () => {
    const h = freshStores();
    const text = withId("A\ud800", "坏\udc00名").replace('"name":"m"', '"name":"m\\ud83d"');
    h.files.set("/p/u.kol", text);
    await store().openPath("/p/u.kol");
    expect(store().order.length).toBe(1);
    const p = store().docs[store().activeId].project;
    expect(Object.keys(p.tree.nodes)).toEqual(["T", "A\uFFFD"]);
    expect(p.tree.nodes["A\uFFFD"]).toMatchObject({ id: "A\uFFFD", label: "坏\uFFFD名" });
    expect(p.tree.nodes.T).toMatchObject({ children: ["A\uFFFD"] });
    expect(Object.keys(p.layout)).toEqual(["T/A\uFFFD"]);
    expect(LONE.test(JSON.stringify(p))).toBe(false);
    expect(toast()?.message).toBe(REPAIRED_TEXT_NOTE);
    // A valid surrogate pair stays as it is.
    expect(parseProjectText(withId("X1", "ok \ud83d\ude00")).tree.nodes.X1.label).toBe("ok \ud83d\ude00");
  });

  test("ids that would become the same are refused", () => {
    const node = (id: string) => ({ id, kind: "basic", label: "x" });
    const text = JSON.stringify({
      schemaVersion: 1,
      tree: {
        topEventId: "T",
        nodes: {
          T: { id: "T", kind: "top", label: "t", gate: { type: "or" }, children: ["A\ud800", "A\udc00"] },
          "A\ud800": node("A\ud800"),
          "A\udc00": node("A\udc00"),
        },
      },
    });
    expect(text).toContain("A\\ud800"); // written escaped, as a file would hold it
    expect(() => parseProjectText(text)).toThrow("文件中有只差无效字符的同名成员");
  });

  test("a file without odd texts carries no note", () => {
    expect(loadNotesOf(parseProjectText(good))).toEqual([]);
  });
});
