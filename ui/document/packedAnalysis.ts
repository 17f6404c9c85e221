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
import { nextFrame } from "./nextFrame";
import { BITS_SET, writeRowMembers } from "./bitRows";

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
 * Where a list of sets read from a packed answer came from: its table of ids
 * and its sets as positions in it, for a reader that wants positions rather
 * than ids (the workbook). Both give arrays of the caller's own.
 */
export interface PackedOrigin {
  readonly ids: readonly string[];
  readonly count: number;
  /** The positions the sets hold, each once, in the order a walk over the sets meets them. */
  firstUse(): Int32Array;
  /** As `firstUse`, pausing every few thousand members (a walk over the sets of a large list takes a while). */
  findingFirstUse(): Generator<void, Int32Array, void>;
  /** Every position p written as to[p], in each set's order: set i is members[ends[i - 1] .. ends[i]] (from 0 for the first). */
  mapped(to: Int32Array): { ends: Int32Array; members: Int32Array };
  /** As `mapped`, pausing every few thousand members (each pause a point where the caller may give the page a turn). */
  mapping(to: Int32Array): Generator<void, { ends: Int32Array; members: Int32Array }, void>;
  /** How many sets have each size, smallest size first: from the positions, without a walk over the sets' arrays. */
  sizeCounts(): { size: number; count: number }[];
  /** The rows of bits the sets were read from (bit b, from the top, of byte j: position j * 8 + b), or null for sets read as positions. */
  bitRows(): { rowBytes: number; count: number; bytes: Uint8Array } | null;
}

/** The sizes held in `bySize` (bySize[n]: sets of n members), smallest first. */
function countedSizes(bySize: readonly number[]): { size: number; count: number }[] {
  const out: { size: number; count: number }[] = [];
  bySize.forEach((count, size) => {
    if (count > 0) out.push({ size, count });
  });
  return out;
}

/** Members a mapping writes between two pauses. */
const MAPPED_PIECE = 16384;

const origins = new WeakMap<readonly (readonly string[])[], PackedOrigin>();

/** The origin of a list of sets read from a packed answer (else undefined). */
export function packedOriginOf(sets: readonly (readonly string[])[]): PackedOrigin | undefined {
  return origins.get(sets);
}

function positionsOrigin(ids: readonly string[], ends: Int32Array, members: Int32Array): PackedOrigin {
  return {
    ids,
    count: ends.length,
    firstUse() {
      return runAll(this.findingFirstUse());
    },
    *findingFirstUse() {
      const seen = new Uint8Array(ids.length);
      const order: number[] = [];
      for (let from = 0; from < members.length && order.length < ids.length; from += MAPPED_PIECE) {
        const until = Math.min(members.length, from + MAPPED_PIECE);
        for (let i = from; i < until && order.length < ids.length; i++) {
          const p = members[i];
          if (seen[p] === 0) {
            seen[p] = 1;
            order.push(p);
          }
        }
        if (until < members.length) yield;
      }
      return Int32Array.from(order);
    },
    mapped(to) {
      return runAll(this.mapping(to));
    },
    *mapping(to) {
      const out = new Int32Array(members.length);
      for (let from = 0; from < members.length; from += MAPPED_PIECE) {
        const until = Math.min(members.length, from + MAPPED_PIECE);
        for (let i = from; i < until; i++) out[i] = to[members[i]];
        if (until < members.length) yield;
      }
      return { ends: ends.slice(), members: out };
    },
    sizeCounts() {
      const bySize: number[] = [];
      for (let i = 0, from = 0; i < ends.length; from = ends[i++]) {
        const n = ends[i] - from;
        bySize[n] = (bySize[n] ?? 0) + 1;
      }
      return countedSizes(bySize);
    },
    bitRows: () => null,
  };
}

/** Rows already read: every bit names an id of the table. */
function rowsOrigin(ids: readonly string[], bytes: Uint8Array, rowBytes: number, count: number): PackedOrigin {
  return {
    ids,
    count,
    firstUse() {
      return runAll(this.findingFirstUse());
    },
    *findingFirstUse() {
      // how many positions are held at all, so that the walk stops once it has met them all
      const any = new Uint8Array(rowBytes);
      for (let from = 0; from < bytes.length; from += MAPPED_PIECE) {
        const until = Math.min(bytes.length, from + MAPPED_PIECE);
        for (let j = from; j < until; j++) any[j % rowBytes] |= bytes[j];
        yield;
      }
      let held = 0;
      for (let j = 0; j < rowBytes; j++) held += BITS_SET[any[j]];
      const seen = new Uint8Array(rowBytes * 8);
      const order: number[] = [];
      const rowsPerPause = Math.max(1, Math.floor(MAPPED_PIECE / Math.max(1, rowBytes)));
      for (let k = 0; k < count && order.length < held; k++) {
        if (k > 0 && k % rowsPerPause === 0) yield;
        const row = k * rowBytes;
        for (let j = 0; j < rowBytes; j++) {
          const byte = bytes[row + j];
          if (byte === 0) continue;
          for (let bit = 0; bit < 8; bit++) {
            const p = j * 8 + bit;
            if ((byte & (0x80 >> bit)) !== 0 && seen[p] === 0) {
              seen[p] = 1;
              order.push(p);
            }
          }
        }
      }
      return Int32Array.from(order);
    },
    mapped(to) {
      return runAll(this.mapping(to));
    },
    *mapping(to) {
      // the members' count first (the arrays' size), a pause every few thousand bytes
      let total = 0;
      for (let from = 0; from < bytes.length; from += MAPPED_PIECE) {
        const until = Math.min(bytes.length, from + MAPPED_PIECE);
        for (let j = from; j < until; j++) total += BITS_SET[bytes[j]];
        yield;
      }
      const ends = new Int32Array(count);
      const members = new Int32Array(total);
      let m = 0;
      let paused = 0;
      for (let k = 0; k < count; k++) {
        m = writeRowMembers(bytes, rowBytes, k, to, members, m);
        ends[k] = m;
        if (m - paused >= MAPPED_PIECE && k + 1 < count) {
          paused = m;
          yield;
        }
      }
      return { ends, members };
    },
    sizeCounts() {
      const bySize: number[] = [];
      for (let k = 0; k < count; k++) {
        const row = k * rowBytes;
        let n = 0;
        for (let j = 0; j < rowBytes; j++) n += BITS_SET[bytes[row + j]];
        bySize[n] = (bySize[n] ?? 0) + 1;
      }
      return countedSizes(bySize);
    },
    bitRows: () => ({ rowBytes, count, bytes }),
  };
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
  origins.set(out, positionsOrigin(ids, st.ends, st.members.subarray(0, st.m)));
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
  let k = 0;
  while (k < count) {
    const until = Math.min(count, k + Math.max(1, Math.floor(ROW_BYTES_STEP / rowBytes)));
    readRowsPiece(bytes, ids, rowBytes, out, k, until);
    k = until;
    if (k < count) yield;
  }
  // positions only when asked (the workbook), straight from the rows: some MB that the reading need not make
  origins.set(out, rowsOrigin(ids, bytes, rowBytes, count));
  return out;
}

/** Reads sets [from, to) of the rows. A plain loop. */
function readRowsPiece(bytes: Uint8Array, ids: readonly string[], rowBytes: number, out: string[][], from: number, to: number): void {
  const table = ids.length;
  for (let k = from; k < to; k++) {
    const row = k * rowBytes;
    let size = 0;
    for (let j = 0; j < rowBytes; j++) size += BITS_SET[bytes[row + j]];
    // made at its size and filled in order: no array grown step by step, less garbage
    const set: string[] = new Array(size);
    let i = 0;
    for (let j = 0; j < rowBytes; j++) {
      const byte = bytes[row + j];
      if (byte === 0) continue;
      for (let bit = 0; bit < 8; bit++) {
        if ((byte & (0x80 >> bit)) === 0) continue;
        const p = j * 8 + bit;
        if (p >= table) unreadable("集合中的事件");
        set[i++] = ids[p];
      }
    }
    out[k] = set;
  }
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
export async function unpackTreeAnalysisSliced(answer: unknown, sliceMs = 8): Promise<TreeAnalysis> {
  // a large answer was just parsed from its text in this task: the reading starts after the next frame
  if (holdsPackedLists(answer)) await afterFrame();
  return runSliced(readTreeAnalysis(answer), sliceMs);
}

function holdsPackedLists(answer: unknown): boolean {
  if (typeof answer !== "object" || answer === null) return false;
  const a = answer as Record<string, unknown>;
  return [a.min_cut_sets, a.min_path_sets].some((list) => isPacked(list, "packed_sets") || isPacked(list, "packed_rows"));
}

function runAll<T>(reader: Generator<void, T, void>): T {
  for (;;) {
    const step = reader.next();
    if (step.done) return step.value;
  }
}

/** Time a last slice may take and still have the answer taken in its task. */
const LAST_SLICE_SHARE_MS = 2;

async function runSliced<T>(reader: Generator<void, T, void>, sliceMs: number): Promise<T> {
  let start = performance.now();
  for (;;) {
    const step = reader.next();
    if (step.done) {
      // the caller stores the answer and its views draw it (the longest task of an answer's road): after a
      // frame of its own, not in the one the last slice's milliseconds went to
      if (performance.now() - start >= LAST_SLICE_SHARE_MS) await afterFrame();
      return step.value;
    }
    if (performance.now() - start >= sliceMs) {
      await nextTask();
      start = performance.now();
    }
  }
}

/** A task after the next frame; where no frame comes, after a short wait (without frames at all, the next task). */
function afterFrame(): Promise<void> {
  return typeof requestAnimationFrame === "function" ? nextFrame(50) : nextTask();
}

/** A new task, after any frame that is due (a timer: the page's rendering comes before it). */
function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
