import { NO_ROW_KEYS, recycledRowKeys, type RowKeys } from "./eventRowKeys";

/** The keys of drawing `steps` one after the other, from nothing drawn. */
function keysOf(steps: string[][]): string[][] {
  let keys: RowKeys = NO_ROW_KEYS;
  return steps.map((ids) => {
    keys = recycledRowKeys(ids, keys);
    return ids.map((id) => keys.byId.get(id)!);
  });
}

describe("keys of the drawn event rows", () => {
  const cases: [string, string[][], string[][]][] = [
    ["first drawing: new keys in order", [["A", "B", "C"]], [["r0", "r1", "r2"]]],
    [
      "the same rows again keep their keys",
      [
        ["A", "B", "C"],
        ["A", "B", "C"],
      ],
      [
        ["r0", "r1", "r2"],
        ["r0", "r1", "r2"],
      ],
    ],
    [
      "a sort shows other rows: they take the elements in the order they were drawn",
      [
        ["A", "B", "C"],
        ["X", "Y", "Z"],
      ],
      [
        ["r0", "r1", "r2"],
        ["r0", "r1", "r2"],
      ],
    ],
    [
      "a sort that only reorders: each row keeps its element",
      [
        ["A", "B", "C"],
        ["C", "A", "B"],
      ],
      [
        ["r0", "r1", "r2"],
        ["r2", "r0", "r1"],
      ],
    ],
    [
      "an edit moves one row out: the others keep theirs, the row coming in takes its element",
      [
        ["A", "B", "C"],
        ["A", "C", "D"],
      ],
      [
        ["r0", "r1", "r2"],
        ["r0", "r2", "r1"],
      ],
    ],
    [
      "a scroll step: the rows leaving at the top give theirs to the rows coming in below",
      [
        ["A", "B", "C", "D"],
        ["C", "D", "E", "F"],
      ],
      [
        ["r0", "r1", "r2", "r3"],
        ["r2", "r3", "r0", "r1"],
      ],
    ],
    ["more rows drawn than before: new keys past every key made", [["A"], ["B", "C"], ["D", "E", "F"]], [["r0"], ["r0", "r1"], ["r0", "r1", "r2"]]],
    [
      "fewer rows drawn, then more: keys given up are never made again",
      [["A", "B", "C"], ["A"], ["A", "D", "E", "F"]],
      [["r0", "r1", "r2"], ["r0"], ["r0", "r3", "r4", "r5"]],
    ],
  ];
  test.each(cases)("%s", (_what, steps, keys) => {
    expect(keysOf(steps)).toEqual(keys);
  });

  test("the keys of one drawing are always distinct", () => {
    const steps = [
      ["A", "B", "C"],
      ["C", "D"],
      ["E", "C", "F", "G"],
      ["A", "B"],
      ["G", "A", "H", "B", "C"],
    ];
    for (const keys of keysOf(steps)) expect(new Set(keys).size).toBe(keys.length);
  });
});
