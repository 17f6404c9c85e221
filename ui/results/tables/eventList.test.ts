import { basic, gate, leaf, project, top } from "../../document/testing/projectBuilder";
import { compareIds } from "../../document/idFormat";
import { prng } from "../../bench/generatedTrees";
import { eventKindOrder, eventListRows, eventRowsAfter, resortedEventOrder, sortEventRows, sortedEventOrder, type EventRow } from "./eventList";

const sample = project([
  top("T", "or", ["M1", "X1", "H1"]),
  gate("M1", "and", ["X1", "X2", "X10"]),
  basic("X1", { prob: 0.2, label: "泵" }),
  basic("X2", { probMode: "rate", rate: 0.001, label: "阀" }),
  basic("X10", { prob: 0.05, label: "电" }),
  leaf("undeveloped", "D1", { prob: null, label: "安" }),
  leaf("house", "H1", { state: false, label: "开关" }),
]);

describe("event rows", () => {
  const rows = eventListRows(sample);
  const row = (id: string) => rows.find((r) => r.id === id)!;

  test("one row per node in the nodes' order, with kind names", () => {
    expect(rows.map((r) => [r.id, r.kindLabel])).toEqual([
      ["T", "顶事件"],
      ["M1", "中间事件"],
      ["X1", "基本事件"],
      ["X2", "基本事件"],
      ["X10", "基本事件"],
      ["D1", "未展开事件"],
      ["H1", "屋形事件"],
    ]);
  });

  test("references: a leaf under two gates is shared; the top has none", () => {
    expect([row("X1").refs, row("X1").shared, row("T").refs, row("M1").refs, row("D1").refs]).toEqual([2, true, 0, 1, 0]);
  });

  test("house, gate and leaf fields", () => {
    expect(row("H1")).toEqual({
      id: "H1",
      label: "开关",
      kind: "house",
      kindLabel: "屋形事件",
      isLeaf: false,
      probMode: "fixed",
      refs: 1,
      missingProb: false,
      shared: false,
      houseState: false,
    });
    expect(["prob" in row("M1"), row("M1").probMode, row("M1").missingProb]).toEqual([false, "fixed", false]);
    expect([row("X2").probMode, row("X2").missingProb, row("D1").missingProb, row("X1").missingProb]).toEqual(["rate", false, true, false]);
  });

  test("a leaf in rate mode without a rate is missing its value, whatever its probability", () => {
    const p = project([top("T", "or", ["X1"]), basic("X1", { probMode: "rate", prob: 0.3 })]);
    expect(eventListRows(p)[1].missingProb).toBe(true);
  });
});

describe("sorting event rows", () => {
  const rows = eventListRows(sample);
  const ids = (key: string, dir: string) => sortEventRows(rows, key, dir).map((r) => r.id);

  test.each([
    ["id", "asc", ["D1", "H1", "M1", "T", "X1", "X2", "X10"]],
    ["id", "desc", ["X10", "X2", "X1", "T", "M1", "H1", "D1"]],
    ["prob", "asc", ["X10", "X1", "D1", "H1", "M1", "T", "X2"]],
    ["prob", "desc", ["X1", "X10", "D1", "H1", "M1", "T", "X2"]],
    ["kind", "asc", ["T", "M1", "X1", "X2", "X10", "D1", "H1"]],
    ["kind", "desc", ["H1", "D1", "X1", "X2", "X10", "M1", "T"]],
    ["refs", "desc", ["X1", "H1", "M1", "X2", "X10", "D1", "T"]],
  ])("by %s %s", (key, dir, expected) => {
    expect(ids(key, dir)).toEqual(expected);
  });

  test("by 数据, a leaf in rate mode sorts with the rows without a value, whatever probability it kept", () => {
    const p = project([
      top("T", "or", ["X1", "X2", "X3"]),
      basic("X1", { prob: 0.2 }),
      basic("X2", { probMode: "rate", rate: 0.5, prob: 0.9 }),
      basic("X3", { prob: 0.1 }),
    ]);
    for (const dir of ["asc", "desc"])
      expect(
        sortEventRows(eventListRows(p), "prob", dir)
          .map((r) => r.id)
          .slice(2),
      ).toEqual(["T", "X2"]);
  });

  test("labels sort by Chinese collation (pinyin), ties by id in both directions", () => {
    const p = project([top("T", "or", ["A2", "A1"], { label: "顶" }), basic("A2", { label: "阀" }), basic("A1", { label: "阀" })]);
    expect(sortEventRows(eventListRows(p), "label", "asc").map((r) => r.id)).toEqual(["T", "A1", "A2"]);
    expect(sortEventRows(eventListRows(p), "label", "desc").map((r) => r.id)).toEqual(["A1", "A2", "T"]);
  });
});

describe("sorting thousands of rows", () => {
  // the plain comparisons the keys stand for
  const zh = new Intl.Collator("zh");
  const reference = (rows: EventRow[], key: string, dir: string) => {
    const sign = dir === "asc" ? 1 : -1;
    const primary: Record<string, (a: EventRow, b: EventRow) => number> = {
      label: (a, b) => sign * zh.compare(a.label, b.label),
      kind: (a, b) => sign * (eventKindOrder[a.kind] - eventKindOrder[b.kind]),
      refs: (a, b) => sign * (a.refs - b.refs),
      prob: (a, b) => {
        const x = a.probMode !== "rate" && typeof a.prob === "number" ? a.prob : null;
        const y = b.probMode !== "rate" && typeof b.prob === "number" ? b.prob : null;
        if (x === null || y === null) return x === y ? 0 : x === null ? 1 : -1;
        return sign * (x - y);
      },
    };
    const p = primary[key];
    return [...rows].sort(p ? (a, b) => p(a, b) || compareIds(a.id, b.id) : (a, b) => sign * compareIds(a.id, b.id)).map((r) => r.id);
  };

  // ids with leading zeros, without digits, of one prefix in two cases, in Chinese; labels that repeat
  const rand = prng(11);
  const prefixes = ["X", "x", "M", "泵", "Pump_", "a-b", ""];
  const labels = ["阀门", "泵失效", "Pump", "pump", "电源", "阀门", "", "传感器1", "传感器10"];
  const nodes: Parameters<typeof project>[0] = [top("T", "or", [], { label: "顶" })];
  const seen = new Set<string>(["T"]);
  while (nodes.length < 3000) {
    const digits = rand() < 0.15 ? "" : (rand() < 0.2 ? "0" : "") + Math.floor(rand() * 5000);
    const id = prefixes[Math.floor(rand() * prefixes.length)] + digits;
    if (id === "" || seen.has(id)) continue;
    seen.add(id);
    const label = labels[Math.floor(rand() * labels.length)];
    const r = rand();
    if (r < 0.2) nodes.push(gate(id, "or", [], { label }));
    else if (r < 0.3) nodes.push(leaf("house", id, { state: true, label }));
    // some leaves in rate mode keep the probability they had before
    else
      nodes.push(
        basic(
          id,
          rand() < 0.3 ? { probMode: "rate", rate: 0.001, label, prob: rand() < 0.5 ? rand() : undefined } : { prob: Math.floor(rand() * 20) / 100, label },
        ),
      );
  }
  const rows = eventListRows(project(nodes));

  test.each(
    ["id", "label", "kind", "refs", "prob"].flatMap((key) => [
      [key, "asc"],
      [key, "desc"],
    ]),
  )("by %s %s: the order of the plain comparisons", (key, dir) => {
    expect(sortEventRows(rows, key, dir).map((r) => r.id)).toEqual(reference(rows, key, dir));
  });

  test("a label met for the first time sorts into its place among those already ranked", () => {
    sortEventRows(rows, "label", "asc");
    const renamed = rows.map((r, i) => (i % 500 === 7 ? { ...r, label: "新名" + i } : r));
    expect(sortEventRows(renamed, "label", "desc").map((r) => r.id)).toEqual(reference(renamed, "label", "desc"));
  });
});

describe("rows made from the rows of the version before", () => {
  const base = project([
    top("T", "or", ["M1", "X1"]),
    gate("M1", "and", ["X1", "X2"]),
    basic("X1", { prob: 0.1 }),
    basic("X2", { prob: 0.2 }),
    basic("X3", { prob: 0.3 }),
  ]);
  const withNodes = (p: typeof base, nodes: typeof base.tree.nodes) => ({ ...p, tree: { ...p.tree, nodes } });
  const edit = (p: typeof base, id: string, change: object) => withNodes(p, { ...p.tree.nodes, [id]: { ...p.tree.nodes[id], ...change } });

  test.each([
    ["a probability", (p: typeof base) => edit(p, "X2", { prob: 0.25 }), ["X2"]],
    ["a mode", (p: typeof base) => edit(p, "X3", { probMode: "rate" }), ["X3"]],
    ["a label", (p: typeof base) => edit(p, "M1", { label: "新" }), ["M1"]],
    ["a field no row shows", (p: typeof base) => edit(p, "X1", { probSource: "手册" }), []],
    ["every leaf's mode", (p: typeof base) => ["X1", "X2", "X3"].reduce((q, id) => edit(q, id, { probMode: "rate" }), p), ["X1", "X2", "X3"]],
    ["a child linked twice more", (p: typeof base) => edit(p, "M1", { children: ["X1", "X2", "X3"] }), ["X3"]],
    // X1 listed once less, X2 no more; T shows as it did
    [
      "a gate removed",
      (p: typeof base) => {
        const { M1: _, ...rest } = p.tree.nodes;
        return withNodes(p, { ...rest, T: { ...rest.T, children: ["X1"] } });
      },
      ["X1", "X2"],
    ],
    [
      "the nodes' order",
      (p: typeof base) => {
        const { X3, ...rest } = p.tree.nodes;
        return withNodes(p, { X3, ...rest });
      },
      [],
    ],
  ])("%s changed: the rows equal eventListRows; only the changed rows are new objects", (_, change, changed) => {
    const first = eventRowsAfter(base, null);
    const next = eventRowsAfter(change(base), first);
    expect(next.rows).toEqual(eventListRows(change(base)));
    const before = new Map(first.rows.map((r) => [r.id, r]));
    const fresh = next.rows.filter((r) => before.get(r.id) !== r).map((r) => r.id);
    expect(fresh).toEqual(changed);
  });

  test("edits one after the other, each from the rows of the one before, give the rows of the last version", () => {
    const steps = [
      (p: typeof base) => edit(p, "X2", { prob: 0.25 }),
      (p: typeof base) => edit(p, "M1", { children: ["X1", "X2", "X3"] }),
      (p: typeof base) => edit(p, "X2", { prob: 0.5 }),
      (p: typeof base) => edit(p, "M1", { children: ["X1"] }),
      (p: typeof base) => edit(p, "X3", { label: "泵" }),
    ];
    let p = base;
    let memo = eventRowsAfter(p, null);
    for (const step of steps) {
      p = step(p);
      memo = eventRowsAfter(p, memo);
      expect(memo.rows).toEqual(eventListRows(p));
    }
  });

  test("the list itself is kept while no row changed, and is a new one after a change", () => {
    const first = eventRowsAfter(base, null);
    expect(eventRowsAfter(edit(base, "X1", { probSource: "手册" }), first).rows).toBe(first.rows);
    expect(eventRowsAfter(edit(base, "X1", { prob: 0.5 }), first).rows).not.toBe(first.rows);
  });

  test("a shared event's count follows the gates: shared when listed twice, not after one listing goes", () => {
    const shared = edit(base, "T", { children: ["M1", "X1", "X2"] });
    const first = eventRowsAfter(base, null);
    const second = eventRowsAfter(shared, first);
    expect(second.rows.find((r) => r.id === "X2")).toMatchObject({ refs: 2, shared: true });
    const third = eventRowsAfter(edit(shared, "M1", { children: ["X1"] }), second);
    expect(third.rows.find((r) => r.id === "X2")).toMatchObject({ refs: 1, shared: false });
  });
});

describe("an order mended after an edit", () => {
  const rand = prng(5);
  const nodes: Parameters<typeof project>[0] = [top("T", "or", ["X1"])];
  for (let i = 1; i < 400; i++)
    nodes.push(basic("X" + i, rand() < 0.2 ? { prob: null, label: "阀" + (i % 7) } : { prob: Math.floor(rand() * 30) / 100, label: "泵" + (i % 11) }));
  const rows = eventListRows(project(nodes));
  const changeRows = (count: number) => {
    const next = rows.slice();
    for (let n = 0; n < count; n++) {
      const i = Math.floor(rand() * next.length);
      const r = next[i];
      next[i] = { ...r, prob: rand() < 0.2 ? null : Math.floor(rand() * 30) / 100, label: rand() < 0.5 ? r.label : "改" + Math.floor(rand() * 9) };
    }
    return next;
  };

  test.each(
    ["id", "label", "kind", "refs", "prob"].flatMap((key) =>
      [1, 6, 200].flatMap((count) => [
        [key, "asc", count],
        [key, "desc", count],
      ]),
    ),
  )("by %s %s, %i rows changed: the order of a sort afresh", (key, dir, count) => {
    const order = sortedEventOrder(rows, key as string, dir as string);
    const next = changeRows(count as number);
    expect(resortedEventOrder(rows, order, next, key as string, dir as string)).toEqual(sortedEventOrder(next, key as string, dir as string));
  });

  test("an id changed, or a row more: sorted afresh", () => {
    const order = sortedEventOrder(rows, "id", "asc");
    const renamed = rows.map((r, i) => (i === 3 ? { ...r, id: "Y9" } : r));
    expect(resortedEventOrder(rows, order, renamed, "id", "asc")).toEqual(sortedEventOrder(renamed, "id", "asc"));
    const longer = [...rows, { ...rows[1], id: "X0" }];
    expect(resortedEventOrder(rows, order, longer, "id", "asc")).toEqual(sortedEventOrder(longer, "id", "asc"));
  });
});
