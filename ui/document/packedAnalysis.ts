// The packed answer of analyze_tree (asked for with `packedSets: true`) read
// back into the TreeAnalysis record every view, export and tool reads. The
// native side sends the cut and path sets as one text of positions in a table
// of ids and the cut sets' probabilities as the bytes of their doubles, which
// the page reads many times faster than some 5 MB of nested arrays for a
// 100,000-set answer:
//   {"kind":"packed_sets","count":N,"ids":[...],"sets":"0,4 1,2,3"}
//     sets joined by " ", positions within a set by "," (an empty set is an
//     empty run; N = 0 is no set at all);
//   {"kind":"packed_rows","count":N,"ids":[...],"words":W,"rows":"<base64>"}
//     sets as rows of bits, where that is the shorter text (see PackedRows);
//   {"kind":"packed_numbers","count":N,"float64le":"<base64>"}.
// A value that is not packed (an older host, the browser mock) is kept as it is.
// Each reader is a generator that pauses every few thousand steps: run to its
// end at once, or in slices of a few ms across tasks (`unpackTreeAnalysisSliced`),
// so that reading a large answer back leaves the page its frames.
import type { TreeAnalysis } from "./engineTypes";

export interface PackedSets {
  kind: "packed_sets";
  count: number;
  ids: string[];
  sets: string;
}

/**
 * Sets as rows of bits (where the native side holds them so and that is the
 * shorter text): set k is `words` 64-bit words at bytes [8 words k, 8 words
 * (k + 1)) of the base64 `rows`, most significant byte first; position p is
 * bit 63 - p % 64 of word p / 64, and a set lists its ids in the order of
 * their positions.
 */
export interface PackedRows {
  kind: "packed_rows";
  count: number;
  ids: string[];
  words: number;
  rows: string;
}

export interface PackedNumbers {
  kind: "packed_numbers";
  count: number;
  float64le: string;
}

/** The text an answer that cannot be read is rejected with. */
export const UNREADABLE_ANSWER = "计算结果无法读取";

function isPacked(v: unknown, kind: string): boolean {
  return typeof v === "object" && v !== null && !Array.isArray(v) && (v as { kind?: unknown }).kind === kind;
}

function unreadable(what: string): never {
  throw UNREADABLE_ANSWER + "（" + what + "）";
}

/** Characters (or numbers) a reader takes between two pauses: well under a ms. */
const PIECE = 16384;

/**
 * Sets as positions in their table of ids, as they came: set i holds the ids
 * at `ids[members[ends[i - 1] .. ends[i]]]` (from 0 for the first), in the
 * order of the set's ids. Kept beside the lists read from a packed answer, for
 * a reader that wants positions rather than ids (the workbook).
 */
export interface SetPositions {
  readonly ids: readonly string[];
  readonly ends: Int32Array;
  readonly members: Int32Array;
}

const positionsOfSets = new WeakMap<readonly (readonly string[])[], SetPositions>();

/** The positions a list of sets was read from, when it was read from a packed answer (else undefined). */
export function setPositionsOf(sets: readonly (readonly string[])[]): SetPositions | undefined {
  return positionsOfSets.get(sets);
}

/** Where a reading of the sets' text stands between two pieces. */
interface SetsState {
  readonly out: string[][];
  readonly ends: Int32Array;
  /** Room for every position the text can hold (a position and its separator take two characters or more). */
  readonly members: Int32Array;
  k: number;
  set: string[];
  n: number;
  m: number;
}

/** Reads sets[from, to) on from `st`; a plain loop (generators run their loops slower). */
function readSetsPiece(packed: PackedSets, st: SetsState, from: number, to: number): void {
  const { count, ids, sets } = packed;
  const table = ids.length;
  const { out, ends, members } = st;
  let { k, set, n, m } = st;
  let bad = false;
  for (let i = from; i < to; i++) {
    const c = sets.charCodeAt(i);
    if (c >= 48 && c <= 57) {
      n = n < 0 ? c - 48 : n * 10 + (c - 48);
    } else if (c === 44 || c === 32) {
      if (n >= 0 && n < table) {
        set.push(ids[n]);
        members[m++] = n;
      } else if (n >= 0 || c === 44 || set.length > 0) bad = true;
      n = -1;
      if (c === 32) {
        if (k >= count - 1) bad = true;
        else {
          ends[k] = m;
          out[k++] = set;
        }
        set = [];
      }
    } else bad = true;
    if (bad) unreadable("集合");
  }
  st.k = k;
  st.set = set;
  st.n = n;
  st.m = m;
}

function* readSets(packed: PackedSets): Generator<void, string[][], void> {
  const { count, ids, sets } = packed;
  if (!Number.isSafeInteger(count) || count < 0 || !Array.isArray(ids) || typeof sets !== "string") unreadable("集合");
  const out: string[][] = new Array(count);
  if (count === 0) {
    if (sets !== "") unreadable("集合个数");
    return out;
  }
  // one pass over the text; positions are checked against the table as they end
  const st: SetsState = { out, ends: new Int32Array(count), members: new Int32Array((sets.length >> 1) + 1), k: 0, set: [], n: -1, m: 0 };
  for (let at = 0; at < sets.length; at += PIECE) {
    if (at > 0) yield;
    readSetsPiece(packed, st, at, Math.min(at + PIECE, sets.length));
  }
  const { k, set, n } = st;
  if (n >= 0 && n < ids.length) {
    set.push(ids[n]);
    st.members[st.m++] = n;
  } else if (n >= 0 || set.length > 0) unreadable("集合中的事件");
  if (k !== count - 1) unreadable("集合个数");
  out[k] = set;
  st.ends[k] = st.m;
  positionsOfSets.set(out, { ids, ends: st.ends, members: st.members.slice(0, st.m) });
  return out;
}

export function unpackSets(packed: PackedSets | PackedRows): string[][] {
  return runAll(packed.kind === "packed_rows" ? readRows(packed) : readSets(packed));
}

/** Bytes of rows a reader takes between two pauses (each byte is eight positions). */
const ROW_BYTES_STEP = PIECE / 4;

function* readRows(packed: PackedRows): Generator<void, string[][], void> {
  const { count, ids, words, rows } = packed;
  if (!Number.isSafeInteger(count) || count < 0 || !Number.isSafeInteger(words) || words < 1 || !Array.isArray(ids) || typeof rows !== "string")
    unreadable("集合");
  const rowBytes = words * 8;
  const bytes = yield* readBase64(rows, count * rowBytes, "集合");
  const out: string[][] = new Array(count);
  const ends = new Int32Array(count);
  const members = new Int32Array(count * Math.min(words * 64, ids.length));
  let m = 0;
  let k = 0;
  while (k < count) {
    const until = Math.min(count, k + Math.max(1, Math.floor(ROW_BYTES_STEP / rowBytes)));
    m = readRowsPiece(bytes, ids, rowBytes, out, ends, members, m, k, until);
    k = until;
    if (k < count) yield;
  }
  positionsOfSets.set(out, { ids, ends, members: members.slice(0, m) });
  return out;
}

/** Reads sets [from, to) of the rows; returns the positions taken so far. A plain loop. */
function readRowsPiece(
  bytes: Uint8Array, ids: readonly string[], rowBytes: number, out: string[][], ends: Int32Array, members: Int32Array, m: number, from: number, to: number,
): number {
  const table = ids.length;
  for (let k = from; k < to; k++) {
    const set: string[] = [];
    const row = k * rowBytes;
    for (let j = 0; j < rowBytes; j++) {
      const byte = bytes[row + j];
      if (byte === 0) continue;
      for (let bit = 0; bit < 8; bit++) {
        if ((byte & (0x80 >> bit)) === 0) continue;
        const p = j * 8 + bit;
        if (p >= table) unreadable("集合中的事件");
        set.push(ids[p]);
        members[m++] = p;
      }
    }
    out[k] = set;
    ends[k] = m;
  }
  return m;
}

/** Base64 characters decoded between two pauses (a multiple of 4). */
const BASE64_STEP = 4 * PIECE;

/** The `size` bytes of a base64 text, decoded in pieces of whole quads (the same bytes as one atob of it). */
function* readBase64(text: string, size: number, what: string): Generator<void, Uint8Array, void> {
  if (size > Math.ceil(text.length / 4) * 3) unreadable(what + "个数");
  const bytes = new Uint8Array(size);
  let length = 0;
  for (let at = 0; at < text.length || at === 0; at += BASE64_STEP) {
    let binary: string;
    try {
      binary = atob(text.slice(at, at + BASE64_STEP));
    } catch {
      unreadable(what);
    }
    if (length + binary.length > bytes.length) unreadable(what + "个数");
    copyBytes(bytes, length, binary);
    length += binary.length;
    if (at + BASE64_STEP < text.length) yield;
  }
  if (length !== size) unreadable(what + "个数");
  return bytes;
}

function* readNumbers(packed: PackedNumbers): Generator<void, number[], void> {
  const { count, float64le } = packed;
  if (!Number.isSafeInteger(count) || count < 0 || typeof float64le !== "string") unreadable("概率");
  const bytes = yield* readBase64(float64le, count * 8, "概率");
  const view = new DataView(bytes.buffer);
  const out: number[] = new Array(count);
  for (let at = 0; at < count; at += PIECE) {
    if (at > 0) yield;
    readNumbersPiece(view, out, at, Math.min(at + PIECE, count));
  }
  return out;
}

function copyBytes(bytes: Uint8Array, at: number, binary: string): void {
  for (let i = 0; i < binary.length; i++) bytes[at + i] = binary.charCodeAt(i);
}

function readNumbersPiece(view: DataView, out: number[], from: number, to: number): void {
  for (let i = from; i < to; i++) {
    const x = view.getFloat64(i * 8, true);
    // as the engine's JSON writes a value that is not finite
    out[i] = Number.isFinite(x) ? x : (null as unknown as number);
  }
}

export function unpackNumbers(packed: PackedNumbers): number[] {
  return runAll(readNumbers(packed));
}

function* readPackedList(list: unknown): Generator<void, string[][] | null, void> {
  if (isPacked(list, "packed_sets")) return yield* readSets(list as PackedSets);
  if (isPacked(list, "packed_rows")) return yield* readRows(list as PackedRows);
  return null;
}

function* readTreeAnalysis(answer: unknown): Generator<void, TreeAnalysis, void> {
  const a = answer as Record<string, unknown>;
  if (typeof a !== "object" || a === null) return answer as TreeAnalysis;
  // every list is read before any is replaced: a fault leaves the answer as it came
  const cuts = yield* readPackedList(a.min_cut_sets);
  const paths = yield* readPackedList(a.min_path_sets);
  const q = a.quantitative as Record<string, unknown> | null | undefined;
  const probs = q && isPacked(q.cut_set_probability, "packed_numbers") ? yield* readNumbers(q.cut_set_probability as PackedNumbers) : null;
  if (cuts) a.min_cut_sets = cuts;
  if (paths) a.min_path_sets = paths;
  if (q && probs) q.cut_set_probability = probs;
  return a as unknown as TreeAnalysis;
}

/** The answer with its packed lists read back, in place (the members keep their order). */
export function unpackTreeAnalysis(answer: unknown): TreeAnalysis {
  return runAll(readTreeAnalysis(answer));
}

/** As `unpackTreeAnalysis`, in slices of about `sliceMs` each, a task apiece (frames come between them). */
export function unpackTreeAnalysisSliced(answer: unknown, sliceMs = 8): Promise<TreeAnalysis> {
  return runSliced(readTreeAnalysis(answer), sliceMs);
}

function runAll<T>(reader: Generator<void, T, void>): T {
  for (;;) {
    const step = reader.next();
    if (step.done) return step.value;
  }
}

async function runSliced<T>(reader: Generator<void, T, void>, sliceMs: number): Promise<T> {
  let start = performance.now();
  for (;;) {
    const step = reader.next();
    if (step.done) return step.value;
    if (performance.now() - start >= sliceMs) {
      await nextTask();
      start = performance.now();
    }
  }
}

/** A new task, after any frame that is due (a timer: the page's rendering comes before it). */
function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
