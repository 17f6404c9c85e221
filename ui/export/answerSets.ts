// A result's sets packed for a worker (see idSets). Sets read from a packed
// analysis answer are taken from the positions they were read from, a pass
// over small integers or bits in pieces, instead of a lookup of every member.
import { packedOriginOf, type PackedOrigin } from "../document/packedAnalysis";
import { packIdSets, type BitRowSets, type IdSetsSent } from "./idSets";

/** The origin's rows of bits to send, each position through `to`: a copy (the answer keeps its own); null for sets read as positions. */
export function bitRowsToSend(origin: PackedOrigin, to: Int32Array): BitRowSets | null {
  const rows = origin.bitRows();
  return rows ? { ...rows, bytes: rows.bytes.slice(), to } : null;
}

export function* packAnswerSets(sets: readonly (readonly string[])[]): Generator<void, IdSetsSent, void> {
  const origin = packedOriginOf(sets);
  if (!origin || origin.count !== sets.length) return yield* packIdSets(sets);
  const to = Int32Array.from(origin.ids, (_, p) => p);
  // rows of bits go as they are, the worker expands them
  const rows = bitRowsToSend(origin, to);
  if (rows) return { ids: [...origin.ids], rows };
  const { ends, members } = yield* origin.mapping(to);
  return { ids: [...origin.ids], ends, members };
}
