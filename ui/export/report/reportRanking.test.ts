import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { compareIds, sortIds } from "../../document/analysisClient";
import { joinCn } from "./reportFormat";
import { firstRanked, idComparer, setTexter } from "./reportRanking";

describe("idComparer", () => {
  const ids = ["X1", "X01", "X10", "X2", "x2", "A", "A0", "B12", "B012", "泵1", "泵", "", "0", "007", "Y9a"];
  test("orders every pair as compareIds does", () => {
    const compare = idComparer();
    for (const a of ids) for (const b of ids) expect(Math.sign(compare(a, b)), `${a} / ${b}`).toBe(Math.sign(compareIds(a, b)));
  });

  test("a set's text is its ids in natural order, made once per set", () => {
    const sets = [
      ["X10", "X2", "X1"],
      ["B2", "A10", "A9"],
    ];
    const text = setTexter(sets);
    expect([text(0), text(1)]).toEqual([joinCn(sortIds(sets[0])), "A9、A10、B2"]);
  });
});

describe("firstRanked", () => {
  // The full sort it stands for: coarse, then fine, then the index (a stable sort).
  const full = (keys: number[], texts: string[], limit: number) =>
    keys
      .map((_, i) => i)
      .sort((a, b) => keys[a] - keys[b] || texts[a].localeCompare(texts[b]))
      .slice(0, limit);

  test.each([
    { what: "ties across the cut are settled by the fine order", keys: [1, 2, 2, 2, 3], texts: ["a", "d", "c", "b", "a"], limit: 2, want: [0, 3] },
    { what: "a list shorter than the limit is all of it, fully ordered", keys: [2, 1, 2], texts: ["b", "z", "a"], limit: 20, want: [1, 2, 0] },
    { what: "equal in both orders keeps the original order", keys: [5, 5, 5], texts: ["x", "x", "x"], limit: 2, want: [0, 1] },
  ])("$what", ({ keys, texts, limit, want }) => {
    expect(
      firstRanked(
        keys.length,
        limit,
        (a, b) => keys[a] - keys[b],
        (a, b) => texts[a].localeCompare(texts[b]),
      ),
    ).toEqual(want);
  });

  test("equals the full sort's first rows, asking the fine order only where keys tie", () => {
    fc.assert(
      fc.property(
        fc.array(fc.tuple(fc.integer({ min: 0, max: 4 }), fc.constantFrom("a", "b", "c", "d")), { maxLength: 60 }),
        fc.integer({ min: 1, max: 25 }),
        (rows, limit) => {
          const keys = rows.map((r) => r[0]);
          const texts = rows.map((r) => r[1]);
          const asked = new Set<number>();
          const got = firstRanked(
            rows.length,
            limit,
            (a, b) => keys[a] - keys[b],
            (a, b) => (asked.add(a), asked.add(b), texts[a].localeCompare(texts[b])),
          );
          expect(got).toEqual(full(keys, texts, limit));
          const cut = [...keys].sort((a, b) => a - b)[Math.min(limit, keys.length) - 1];
          for (const i of asked) expect(keys[i]).toBeLessThanOrEqual(cut);
        },
      ),
    );
  });
});
