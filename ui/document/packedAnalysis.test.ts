import { afterEach, describe, expect, it, vi } from "vitest";
import { installMockTransport } from "../platform/mock";
import { setTransport } from "../platform";
import { analyzeTree, type Tree } from "./analysisClient";
import { pack, packRows } from "./testing/packedForms";
import {
  UNREADABLE_ANSWER,
  packedOriginOf,
  unpackNumbers,
  unpackSets,
  unpackTreeAnalysis,
  unpackTreeAnalysisSliced,
  type PackedNumbers,
  type PackedOrigin,
  type PackedRows,
  type PackedSets,
} from "./packedAnalysis";

function packNumbers(values: number[]): PackedNumbers {
  const view = new DataView(new ArrayBuffer(values.length * 8));
  values.forEach((v, i) => view.setFloat64(i * 8, v, true));
  let binary = "";
  for (const b of new Uint8Array(view.buffer)) binary += String.fromCharCode(b);
  return { kind: "packed_numbers", count: values.length, float64le: btoa(binary) };
}

/** The origin of a list read back names its sets' ids, through any map of positions, and their first uses in order. */
function expectOriginNames(origin: PackedOrigin, sets: string[][]): void {
  // positions written through a map that moves every one of them
  const to = Int32Array.from(origin.ids, (_, p) => origin.ids.length - 1 - p);
  const { ends, members } = origin.mapped(to);
  expect(ends.length).toBe(sets.length);
  const named = sets.map((_, i) => [...members.subarray(i === 0 ? 0 : ends[i - 1], ends[i])].map((q) => origin.ids[origin.ids.length - 1 - q]));
  expect(named).toEqual(sets);
  expect(members.length).toBe(sets.flat().length);
  expect([...origin.firstUse()].map((p) => origin.ids[p])).toEqual([...new Set(sets.flat())]);
}

const ODD = ['a"b', "c\\d", "泵 1", "x,y", "e f", "😀", "", "0", "12"];

/** Counts the tasks that run until `stop` (a timer that queues itself again each turn); `stop` gives the count. */
function taskCounter(): { stop(): number } {
  let tasks = 0;
  let running = true;
  const count = () => {
    if (!running) return;
    tasks++;
    setTimeout(count, 0);
  };
  setTimeout(count, 0);
  return {
    stop() {
      running = false;
      return tasks;
    },
  };
}
describe("packed sets", () => {
  it.each([
    ["no set", []],
    ["one empty set", [[]]],
    ["empty sets among others", [[], ["X1"], [], ["X2", "X1"], []]],
    ["ids with odd characters, each set in its own order", [ODD, [...ODD].reverse(), ["x,y"], ["e f", 'a"b']]],
    ["a position of many digits", [Array.from({ length: 1200 }, (_, i) => "E" + i)]],
  ])("%s read back as they were", (_, sets) => {
    expect(unpackSets(pack(sets as string[][]))).toEqual(sets);
  });

  it.each([
    ["one empty set", [[]]],
    ["empty sets among others", [[], ["X1"], [], ["X2", "X1"], []]],
    ["ids with odd characters, each set in its own order", [ODD, [...ODD].reverse(), ["x,y"], ["e f", 'a"b']]],
    ["a position of many digits", [Array.from({ length: 1200 }, (_, i) => "E" + i), ["E1199", "E0"]]],
  ])("%s: the positions kept beside the sets name the same ids in the same order", (_, sets) => {
    const packed = pack(sets as string[][]);
    const back = unpackSets(packed);
    const origin = packedOriginOf(back)!;
    expect(origin.ids).toBe(packed.ids);
    expect(origin.count).toBe(back.length);
    expectOriginNames(origin, sets as string[][]);
  });

  it("keeps no positions for a list it did not read", () => {
    expect(packedOriginOf([["A"]])).toBeUndefined();
  });

  it("100,000 sets of five read back, sharing their id strings", () => {
    const ids = Array.from({ length: 50 }, (_, i) => "X" + (i + 1));
    const sets = Array.from({ length: 100_000 }, (_, k) => [0, 1, 2, 3, 4].map((g) => ids[g * 10 + (Math.floor(k / 10 ** g) % 10)]));
    const back = unpackSets(pack(sets));
    expect(back.length).toBe(100_000);
    expect(back).toEqual(sets);
  });

  it.each([
    ["a position past the table", { kind: "packed_sets", count: 1, ids: ["A"], sets: "1" }],
    ["a position past the table before a space", { kind: "packed_sets", count: 2, ids: ["A"], sets: "5 0" }],
    ["a position past the table before a comma", { kind: "packed_sets", count: 1, ids: ["A", "B"], sets: "0,2,1" }],
    ["fewer sets than counted", { kind: "packed_sets", count: 3, ids: ["A"], sets: "0 0" }],
    ["more sets than counted", { kind: "packed_sets", count: 1, ids: ["A"], sets: "0 0" }],
    ["sets without a count", { kind: "packed_sets", count: 0, ids: ["A"], sets: "0" }],
    ["an empty position", { kind: "packed_sets", count: 1, ids: ["A"], sets: "0,,0" }],
    ["a trailing comma", { kind: "packed_sets", count: 1, ids: ["A"], sets: "0," }],
    ["a character other than digits, comma and space", { kind: "packed_sets", count: 1, ids: ["A"], sets: "0;0" }],
    ["a count that is no whole number", { kind: "packed_sets", count: 1.5, ids: ["A"], sets: "0" }],
  ])("%s is refused in words", (_, packed) => {
    expect(() => unpackSets(packed as PackedSets)).toThrow(UNREADABLE_ANSWER);
  });
});

describe("packed rows", () => {
  const table = Array.from({ length: 130 }, (_, i) => "E" + i);
  it.each([
    ["no set", ["A"], []],
    ["one empty set", ["A"], [[]]],
    ["sets across three words, the last one partly used", table, [["E0", "E63", "E64", "E129"], [], table, ["E7", "E8"]]],
    ["ids with odd characters", ODD, [ODD, ["x,y", "e f"], ['a"b']]],
  ])("%s read back as they were, positions kept beside them", (_, ids, sets) => {
    const packed = packRows(ids as string[], sets as string[][]);
    const back = unpackSets(packed);
    expect(back).toEqual(sets);
    expectOriginNames(packedOriginOf(back)!, sets as string[][]);
  });

  it.each([
    ["a bit past the table", { ...packRows(["A", "B"], [["B"]]), ids: ["A"] }],
    ["fewer bytes than the count needs", { ...packRows(["A"], [["A"], ["A"]]), count: 3 }],
    ["more bytes than the count needs", { ...packRows(["A"], [["A"], ["A"]]), count: 1 }],
    ["a count past what the text can hold", { ...packRows(["A"], [["A"]]), count: 2 ** 40 }],
    ["no words", { ...packRows(["A"], [["A"]]), words: 0 }],
    ["text that is no base64", { kind: "packed_rows", count: 1, ids: ["A"], words: 1, rows: "!!!!!!!!!!!!" }],
  ])("%s is refused in words", (_, packed) => {
    expect(() => unpackSets(packed as PackedRows)).toThrow(UNREADABLE_ANSWER);
  });
});

describe("packed numbers", () => {
  it("read back bit for bit; values that are not finite become null as in the engine's JSON", () => {
    const values = [0, -0, 1, 0.1, 1 / 3, 1e-300, 5e-324, 0.9999999999999999, 2.2250738585072014e-308];
    const back = unpackNumbers(packNumbers(values));
    expect(back.map((x) => (Object.is(x, -0) ? "-0" : x))).toEqual(values.map((x) => (Object.is(x, -0) ? "-0" : x)));
    expect(unpackNumbers(packNumbers([Number.NaN, Infinity, 0.5]))).toEqual([null, null, 0.5]);
    expect(unpackNumbers(packNumbers([]))).toEqual([]);
  });

  it.each([
    ["a byte count that is no multiple of eight", { kind: "packed_numbers", count: 1, float64le: btoa("1234567") }],
    ["a count other than the bytes give", { kind: "packed_numbers", count: 2, float64le: packNumbers([1]).float64le }],
    ["text that is no base64", { kind: "packed_numbers", count: 1, float64le: "!!!!" }],
  ])("%s is refused in words", (_, packed) => {
    expect(() => unpackNumbers(packed as PackedNumbers)).toThrow(UNREADABLE_ANSWER);
  });
});

describe("the sliced reader", () => {
  const ids = Array.from({ length: 50 }, (_, i) => "X" + (i + 1));
  const sets = Array.from({ length: 30_000 }, (_, k) => [0, 1, 2, 3, 4].map((g) => ids[g * 10 + (Math.floor(k / 10 ** g) % 10)]));
  const probs = sets.map((_, k) => (k % 7 === 3 ? Number.NaN : 1 / (k + 3)));
  const answer = () => ({
    min_cut_sets: pack(sets),
    min_path_sets: packRows(
      ids,
      sets.slice(0, 9_000).map((s) => [...s].sort((a, b) => ids.indexOf(a) - ids.indexOf(b))),
    ),
    missing_prob_events: [],
    quantitative: { top_probability: 0.5, cut_set_probability: packNumbers(probs) },
  });

  it("reads in a task after the one that got the answer, and gives it in a task after its last slice", async () => {
    const given = answer();
    let t = 0;
    // every look at the clock 5 ms on: the one slice (of no limit) is long enough to give its task away
    const clock = vi.spyOn(performance, "now").mockImplementation(() => (t += 5));
    const turns = taskCounter();
    const reading = unpackTreeAnalysisSliced(given, 1e9);
    // the rest of the task that parsed the answer (its microtasks too) runs before any reading
    await Promise.resolve();
    expect((given.min_cut_sets as { kind?: string }).kind).toBe("packed_sets");
    await reading;
    const tasks = turns.stop();
    clock.mockRestore();
    // a task before the reading and one after it: the counter's two turns came between
    expect(tasks).toBe(2);
    expect(Array.isArray(given.min_cut_sets)).toBe(true);
  });

  it("gives exactly the record of the reader that runs at once, over many tasks", async () => {
    const whole = unpackTreeAnalysis(answer());
    const turns = taskCounter();
    // a slice of no time pauses at every step: the most the reader is ever cut up
    const sliced = await unpackTreeAnalysisSliced(answer(), 0);
    const tasks = turns.stop();
    expect(sliced).toEqual(whole);
    expect(Object.keys(sliced)).toEqual(Object.keys(whole));
    expect(tasks).toBeGreaterThan(0);
  });

  it("maps the positions of a large list of either form in pieces", () => {
    const read = unpackTreeAnalysis(answer());
    for (const list of [read.min_cut_sets, read.min_path_sets]) {
      const origin = packedOriginOf(list)!;
      const to = Int32Array.from(origin.ids, (_, p) => 3 * p + 1);
      const mapping = origin.mapping(to);
      let pauses = 0;
      let step = mapping.next();
      for (; !step.done; step = mapping.next()) pauses++;
      // 150,000 and 45,000 members: several pauses each
      expect(pauses).toBeGreaterThan(1);
      const { ends, members } = step.value;
      const named = list.map((_, i) => [...members.subarray(i === 0 ? 0 : ends[i - 1], ends[i])].map((q) => origin.ids[(q - 1) / 3]));
      expect(named).toEqual(list);
      // the walk for the positions' first uses pauses too, and finds what the whole walk finds
      const finding = origin.findingFirstUse();
      let walkPauses = 0;
      let found = finding.next();
      for (; !found.done; found = finding.next()) walkPauses++;
      expect(walkPauses).toBeGreaterThan(1);
      expect([...found.value]).toEqual([...origin.firstUse()]);
    }
  });

  it.each([
    ["a fault late in the probabilities", { kind: "packed_numbers", count: 30_000, float64le: packNumbers(probs).float64le.slice(0, -8) + "!!!!!!!!" }],
    ["a count the probabilities do not have", { kind: "packed_numbers", count: 30_001, float64le: packNumbers(probs).float64le }],
  ])("%s is refused in words and leaves the answer as it came", async (_, csp) => {
    const a = { ...answer(), quantitative: { top_probability: 0.5, cut_set_probability: csp } };
    await expect(unpackTreeAnalysisSliced(a, 0)).rejects.toMatch(/^计算结果无法读取/);
    expect(a.min_cut_sets).toMatchObject({ kind: "packed_sets" });
  });
});

describe("the analysis client", () => {
  afterEach(() => setTransport(null));
  const tree: Tree = { top: "T", gates: [], events: [], houses: [], task_time: null, mc_trials: null, solve_method: null };
  const rest = {
    structural_importance: [{ event: "X1", value: 1 }],
    missing_prob_events: [],
    node_probabilities: [],
    min_cut_sequences: [],
    cut_sequences_approximate: false,
  };
  const quantitative = (csp: unknown) => ({
    top_probability: 0.1,
    top_probability_std_error: null,
    cut_set_probability: csp,
    birnbaum: [],
    fussell_vesely: [],
    raw: [],
    rrw: [],
    mttf: { kind: "not_applicable" },
  });

  it("asks for the packed form and hands on the same record, members in the engine's order", async () => {
    const mock = installMockTransport();
    const sets = [["X1"], ["X2", "X3"]];
    mock.on("analyze_tree", () => ({
      min_cut_sets: pack(sets),
      min_path_sets: pack([["X1", "X2"]]),
      ...rest,
      quantitative: quantitative(packNumbers([0.1, 0.06])),
    }));
    const got = await analyzeTree(tree);
    expect(mock.calls[0].args).toEqual({ tree, packedSets: true });
    expect(got).toEqual({ min_cut_sets: sets, min_path_sets: [["X1", "X2"]], ...rest, quantitative: quantitative([0.1, 0.06]) });
    expect(Object.keys(got)).toEqual([
      "min_cut_sets",
      "min_path_sets",
      "structural_importance",
      "missing_prob_events",
      "node_probabilities",
      "min_cut_sequences",
      "cut_sequences_approximate",
      "quantitative",
    ]);
  });

  it("keeps an answer that is not packed, and one without a quantitative part", async () => {
    const plain = { min_cut_sets: [["X1"]], min_path_sets: [["X1"]], ...rest, quantitative: null };
    expect(unpackTreeAnalysis(structuredClone(plain))).toEqual(plain);
    const mock = installMockTransport();
    mock.on("analyze_tree", () => ({ ...plain, min_cut_sets: pack([]) }));
    expect(await analyzeTree(tree)).toEqual({ ...plain, min_cut_sets: [] });
  });

  it("rejects an unreadable answer with a text, as other failures of the call", async () => {
    const mock = installMockTransport();
    mock.on("analyze_tree", () => ({ min_cut_sets: { kind: "packed_sets", count: 1, ids: [], sets: "0" }, min_path_sets: [], ...rest, quantitative: null }));
    await expect(analyzeTree(tree)).rejects.toMatch(/^计算结果无法读取/);
  });
});
