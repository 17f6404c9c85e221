// A result's sets packed for a worker (see idSets). Sets read from a packed
// analysis answer are taken from the positions they were read from, a pass
// over small integers or bits in pieces, instead of a lookup of every member.
import { packedOriginOf } from "../document/packedAnalysis";
import { packIdSets, type IdSetsPacked } from "./idSets";

export function* packAnswerSets(sets: readonly (readonly string[])[]): Generator<void, IdSetsPacked, void> {
  const origin = packedOriginOf(sets);
  if (!origin || origin.count !== sets.length) return yield* packIdSets(sets);
  const { ends, members } = yield* origin.mapping(Int32Array.from(origin.ids, (_, p) => p));
  return { ids: [...origin.ids], ends, members };
}
