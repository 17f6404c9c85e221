import { describe, expect, it } from "vitest";
import { packIdSets, unpackIdSets } from "./idSets";
import { runSliced, runToEnd } from "./slices";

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
