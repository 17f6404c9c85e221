import { describe, expect, it } from "vitest";
import { packIdSets, unpackIdSets } from "./idSets";
import { runSliced, runToEnd } from "./slices";
import { packAnswerSets } from "./answerSets";
import { unpackSets } from "../document/packedAnalysis";
import { pack, packRows } from "../document/testing/packedForms";

describe("packIdSets", () => {
  it.each([
    ["no sets", []],
    ["an empty set among others, ids repeated across sets, order kept", [["X2", "X10"], [], ["X10", "X1", "X2"]]],
  ])("gives back %s as they were", (_, sets: string[][]) => {
    const packed = runToEnd(packIdSets(sets));
    expect(new Set(packed.ids).size).toBe(packed.ids.length);
    expect(unpackIdSets(packed)).toEqual(sets);
  });

  it("gives the same in slices as in one go", async () => {
    const sets = Array.from({ length: 3000 }, (_, i) => [`X${i % 97}`, `Y${i % 13}`]);
    expect(unpackIdSets(await runSliced(packIdSets(sets), 0))).toEqual(sets);
  });
});

describe("packAnswerSets", () => {
  const ids = Array.from({ length: 40 }, (_, i) => `X${i + 1}`);
  const sets = Array.from({ length: 5000 }, (_, k) =>
    [ids[k % 40], ids[(k * 7 + 3) % 40], ids[(k * 13 + 5) % 40]].filter((id, i, all) => all.indexOf(id) === i),
  );
  const inTableOrder = sets.map((s) => [...s].sort((a, b) => ids.indexOf(a) - ids.indexOf(b)));
  it.each([
    ["sets read from a packed answer as positions", () => unpackSets(pack(sets)), sets],
    ["sets read from a packed answer as rows", () => unpackSets(packRows(ids, inTableOrder)), inTableOrder],
    ["sets of no packed answer", () => sets.map((s) => [...s]), sets],
  ])("gives back %s as they were, in slices", async (_, read, expected) => {
    expect(unpackIdSets(await runSliced(packAnswerSets(read()), 0))).toEqual(expected);
  });
});
