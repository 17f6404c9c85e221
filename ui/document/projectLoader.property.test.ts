// Property test of the project loader and the analysis request on hostile
// input: any text either loads into a project that lays out, renders and
// builds an engine request, or fails with the JSON reader's syntax error or
// one of the loader's own Chinese messages; never an exception of another kind.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { buildAnalysisRequest } from "./analysisClient";
import { parseProjectText } from "./projectFile";
import { GATE_TYPES, NODE_KINDS } from "./projectModel";
import { renderTreeSvg } from "../drawing/treeSvg";
import { layoutMainTree } from "../drawing/treeLayout";

const CHINESE = /[\u4e00-\u9fff]/;

/** Loads the text and checks what the rest of the program relies on. */
function checkText(text: string): void {
  let project;
  try {
    project = parseProjectText(text);
  } catch (e) {
    let parsed = true;
    try {
      JSON.parse(text);
    } catch {
      parsed = false;
    }
    if (!parsed) {
      expect(e).toBeInstanceOf(SyntaxError);
      return;
    }
    expect(e, String(e)).toBeInstanceOf(Error);
    expect((e as Error).constructor, String(e)).toBe(Error);
    expect((e as Error).message).toMatch(CHINESE);
    return;
  }
  layoutMainTree(project);
  expect(typeof renderTreeSvg(project)).toBe("string");
  const request = buildAnalysisRequest(project);
  const ids = new Set([...request.gates.map((g) => g.id), ...request.events.map((e) => e.id), ...request.houses.map((h) => h.id)]);
  if (request.top !== "") expect(ids.has(request.top)).toBe(true);
  for (const gate of request.gates) for (const input of gate.inputs) expect(ids.has(input), input).toBe(true);
  // The request crosses the bridge as JSON and must come back the same.
  expect(JSON.parse(JSON.stringify(request))).toEqual(request);
}

// Values the loader meets in member positions: right and wrong types alike.
const anyValue = fc.oneof(
  fc.constant(undefined),
  fc.constant(null),
  fc.boolean(),
  fc.double(),
  fc.integer({ min: -3, max: 5 }),
  fc.string({ maxLength: 6 }),
  fc.constantFrom("__proto__", "constructor", "T", "A", "B", "C", "vote", "rate", "fixed", "free", "wide"),
  fc.array(fc.constantFrom("T", "A", "B", "C", "__proto__"), { maxLength: 4 }),
  fc.dictionary(fc.constantFrom("type", "k", "x", "y", "n"), fc.oneof(fc.double(), fc.constantFrom(...GATE_TYPES))),
);

const nodeId = fc.oneof(
  { arbitrary: fc.constantFrom("T", "A", "B", "C", "D", "E", "toString", "", "中"), weight: 20 },
  { arbitrary: fc.constantFrom("__proto__", "constructor", "prototype"), weight: 1 },
);

/** Mostly the right value, sometimes any value. */
const mostly = <T>(good: fc.Arbitrary<T>) => fc.oneof({ arbitrary: good, weight: 24 }, { arbitrary: anyValue, weight: 1 });

/** A node record under `id` whose references go to later nodes (mostly a DAG). */
const nodeRecord = (id: string, later: string[]) =>
  fc.record(
    {
      id: mostly(fc.constant(id)),
      kind: mostly(fc.constantFrom(...NODE_KINDS)),
      label: mostly(fc.string({ maxLength: 10 })),
      gate: mostly(
        fc.record({ type: mostly(fc.constantFrom(...GATE_TYPES)), k: fc.oneof(fc.integer({ min: -2, max: 6 }), anyValue) }, { requiredKeys: ["type"] }),
      ),
      children: mostly(later.length > 0 ? fc.subarray(later) : fc.constant([] as string[])),
      condition: fc.oneof(fc.constantFrom(...later, id), anyValue),
      trigger: fc.oneof(fc.constantFrom(...later, id), anyValue),
      state: mostly(fc.boolean()),
      prob: mostly(fc.double({ min: 0, max: 1, noNaN: true })),
      probMode: mostly(fc.constantFrom("fixed", "rate")),
      rate: mostly(fc.double({ min: 0, max: 10, noNaN: true })),
      dormancy: mostly(fc.double({ min: 0, max: 1, noNaN: true })),
      width: fc.oneof({ arbitrary: fc.constant(undefined), weight: 8 }, { arbitrary: anyValue, weight: 1 }),
      radius: fc.oneof({ arbitrary: fc.constant(undefined), weight: 8 }, { arbitrary: anyValue, weight: 1 }),
    },
    { requiredKeys: ["id", "kind", "label"] },
  );

const treeArb = fc.uniqueArray(nodeId, { minLength: 1, maxLength: 7 }).chain((ids) =>
  fc
    .tuple(fc.tuple(...ids.map((id, i) => nodeRecord(id, ids.slice(i + 1)).map((r) => [id, r] as const))), mostly(fc.constant(ids[0])))
    .map(([entries, topEventId]) => {
      const nodes: Record<string, unknown> = {};
      // defineProperty keeps "__proto__" an own member, as JSON.parse makes it.
      for (const [id, r] of entries) Object.defineProperty(nodes, id, { value: r, enumerable: true, writable: true, configurable: true });
      return { topEventId, nodes };
    }),
);

const projectArb = fc.record(
  {
    schemaVersion: mostly(fc.constant(1)),
    meta: mostly(fc.record({ name: anyValue, createdAt: anyValue, updatedAt: anyValue })),
    tree: mostly(treeArb),
    layout: fc.oneof(fc.dictionary(nodeId, fc.record({ x: anyValue, y: anyValue })), anyValue),
    breaks: fc.oneof(fc.dictionary(nodeId, fc.record({ x: anyValue, y: anyValue, n: anyValue })), anyValue),
    floatingRoots: anyValue,
    taskTime: anyValue,
    report: fc.oneof(fc.record({ subject: anyValue, author: anyValue }), anyValue),
    layoutMode: anyValue,
    nodeSize: fc.oneof({ arbitrary: fc.constantFrom("narrow", "standard", "wide", "xwide", null), weight: 3 }, { arbitrary: anyValue, weight: 1 }),
    mcTrials: anyValue,
    solveMethod: fc.oneof(fc.constantFrom("auto", "exact", "monte_carlo"), anyValue),
    thumbnail: anyValue,
  },
  { requiredKeys: ["schemaVersion", "tree"] },
);

/** JSON text of a value; "__proto__" members are written as plain members. */
function textOf(value: unknown): string {
  return JSON.stringify(value) ?? "null";
}

// Thousands of runs each: under a full parallel run on a small or busy
// machine they take a minute or more, so the limit only catches a hang.
const PROPERTY_TIMEOUT_MS = 10 * 60_000;

describe("project loader on hostile input", { timeout: PROPERTY_TIMEOUT_MS }, () => {
  it("any string", () => {
    fc.assert(fc.property(fc.string({ unit: "binary", maxLength: 200 }), checkText), { numRuns: 2000 });
  });

  it("any JSON value", () => {
    fc.assert(fc.property(fc.json({ maxDepth: 5 }), checkText), { numRuns: 2000 });
  });

  it("project-shaped JSON with members of right and wrong types", () => {
    fc.assert(
      fc.property(projectArb, (p) => checkText(textOf(p))),
      { numRuns: 3000 },
    );
  });

  it("project-shaped JSON cut or altered at one place", () => {
    fc.assert(
      fc.property(projectArb, fc.nat(), fc.string({ maxLength: 3 }), (p, at, insert) => {
        const text = textOf(p);
        const i = at % (text.length + 1);
        checkText(text.slice(0, i) + insert + text.slice(i + 1));
      }),
      { numRuns: 2000 },
    );
  });
});
