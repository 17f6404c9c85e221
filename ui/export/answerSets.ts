// A result's sets packed for a worker (see idSets). Sets read from a packed
// analysis answer are taken from the positions they were read from, a pass
// over small integers or bits in pieces, instead of a lookup of every member.
import { packedOriginOf } from "../document/packedAnalysis";
import { packIdSets, type IdSetsSent } from "./idSets";

export function* packAnswerSets(sets: readonly (readonly string[])[]): Generator<void, IdSetsSent, void> {
  const origin = packedOriginOf(sets);
  if (!origin || origin.count !== sets.length) return yield* packIdSets(sets);
  const to = Int32Array.from(origin.ids, (_, p) => p);
  // rows of bits go as they are (a copy: the answer keeps its own), the worker expands them
  const rows = origin.bitRows();
  if (rows) return { ids: [...origin.ids], rows: { ...rows, bytes: rows.bytes.slice(), to } };
  const { ends, members } = yield* origin.mapping(to);
  return { ids: [...origin.ids], ends, members };
}
