// @vitest-environment jsdom
import { basic, project, top } from "../../document/testing/projectBuilder";
import { MONO_FONT } from "../../drawing/theme";
import { RESULT_FACES } from "./warmResultFaces";

/** Boxes the warm-up has put in so far (they stay: jsdom draws no frames). */
const warmBoxes = () => document.body.querySelectorAll("[aria-hidden=true]").length;

async function freshWarmUp() {
  vi.resetModules();
  const warm = await import("./warmResultsDrawing");
  const work = await import("../../shell/foregroundWork");
  // the document store the fresh warm-up reads
  const { freshStores, store } = await import("../../document/testing/storeHarness");
  freshStores();
  const { setChatStreaming } = await import("../../document/chatLink");
  return { ...warm, ...work, store, setChatStreaming };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal("requestAnimationFrame", () => 0);
  document.body.innerHTML = "";
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("results warm-up pieces", () => {
  test.each([
    ["short text stays whole", "abc", 12, ["abc"]],
    ["repeated glyphs laid out once", "概率概率XX", 12, ["概率X"]],
    ["cut by glyph, superscripts not split", "⁻¹²³⁴⁵", 2, ["⁻¹", "²³", "⁴⁵"]],
  ])("%s", async (_name, text, size, want) => {
    const { textPieces } = await freshWarmUp();
    expect(textPieces(text, size)).toEqual(want);
  });

  test("no piece holds more than a dozen glyphs, and every face's glyphs are there", async () => {
    const { warmPieces } = await freshWarmUp();
    const pieces = warmPieces();
    expect(Math.max(...pieces.map((p) => Array.from(p.text).length))).toBeLessThanOrEqual(12);
    const mono38 = pieces
      .filter((p) => p.font.startsWith("800 38px"))
      .map((p) => p.text)
      .join("");
    for (const ch of "0123456789×⁻") expect(mono38).toContain(ch);
  });
});

describe("results warm-up stays out of the way", () => {
  test("waits while a document computes and for a while after", async () => {
    const { warmResultsDrawing, store } = await freshWarmUp();
    const id = store().addDoc(project([top("T", "or", ["X1"]), basic("X1", { prob: 0.1 })]), null);
    store().patchDoc(id, { computing: true });
    warmResultsDrawing(0);
    vi.advanceTimersByTime(3000);
    expect(warmBoxes()).toBe(0);
    store().patchDoc(id, { computing: false });
    vi.advanceTimersByTime(300);
    expect(warmBoxes()).toBe(0);
    vi.advanceTimersByTime(2000);
    expect(warmBoxes()).toBeGreaterThan(0);
  });

  test("waits while an AI reply comes in and for a while after", async () => {
    const { warmResultsDrawing, setChatStreaming, QUIET_AFTER_WORK_MS } = await freshWarmUp();
    setChatStreaming("d1", true);
    warmResultsDrawing(0);
    vi.advanceTimersByTime(3000);
    expect(warmBoxes()).toBe(0);
    setChatStreaming("d1", false);
    vi.advanceTimersByTime(QUIET_AFTER_WORK_MS / 2);
    expect(warmBoxes()).toBe(0);
    vi.advanceTimersByTime(2000);
    expect(warmBoxes()).toBeGreaterThan(0);
  });

  test("pauses while an export is built, goes on where it stopped", async () => {
    const { warmResultsDrawing, beginForegroundWork } = await freshWarmUp();
    warmResultsDrawing(0);
    vi.advanceTimersByTime(100);
    const before = warmBoxes();
    expect(before).toBeGreaterThan(0);
    const end = beginForegroundWork();
    vi.advanceTimersByTime(5000);
    expect(warmBoxes()).toBe(before);
    end();
    end(); // ending twice does not end another's work
    const other = beginForegroundWork();
    vi.advanceTimersByTime(5000);
    expect(warmBoxes()).toBe(before);
    other();
    vi.advanceTimersByTime(60_000);
    expect(warmBoxes()).toBeGreaterThan(before);
  });

  test("a piece that readies replies runs while one comes in, and still waits for an export", async () => {
    const { whenQuiet, beginForegroundWork, setChatStreaming, QUIET_AFTER_WORK_MS } = await freshWarmUp();
    setChatStreaming("d1", true);
    const forReplies = vi.fn();
    const other = vi.fn();
    whenQuiet(forReplies, 200, { duringReplies: true });
    whenQuiet(other);
    vi.advanceTimersByTime(1000);
    expect(forReplies).toHaveBeenCalledTimes(1);
    expect(other).not.toHaveBeenCalled();
    const end = beginForegroundWork();
    const later = vi.fn();
    whenQuiet(later, 200, { duringReplies: true });
    vi.advanceTimersByTime(2000);
    expect(later).not.toHaveBeenCalled();
    end();
    setChatStreaming("d1", false);
    vi.advanceTimersByTime(QUIET_AFTER_WORK_MS + 400);
    expect(later).toHaveBeenCalledTimes(1);
    expect(other).toHaveBeenCalledTimes(1);
  });

  test("a piece given to the quiet turn waits for an export's end and the moment after it", async () => {
    const { whenQuiet, beginForegroundWork, QUIET_AFTER_WORK_MS } = await freshWarmUp();
    const end = beginForegroundWork();
    const ran = vi.fn();
    whenQuiet(ran);
    vi.advanceTimersByTime(2000);
    expect(ran).not.toHaveBeenCalled();
    end();
    vi.advanceTimersByTime(QUIET_AFTER_WORK_MS / 2);
    expect(ran).not.toHaveBeenCalled();
    vi.advanceTimersByTime(QUIET_AFTER_WORK_MS);
    expect(ran).toHaveBeenCalledTimes(1);
  });
});

describe("the faces a result is first drawn in", () => {
  test("the overview's figures in bold monospace at 24 and 18 px, the counts in the page's own bold, the card's figure", () => {
    const faces = RESULT_FACES.map((f) => `${f.weight} ${f.size} ${f.family ?? "page"}`);
    expect(faces).toEqual(expect.arrayContaining([`700 24 ${MONO_FONT}`, `700 18 ${MONO_FONT}`, "700 12.5 page", `700 12.5 ${MONO_FONT}`]));
    for (const face of RESULT_FACES.filter((f) => f.family === MONO_FONT)) for (const ch of "0123456789.×⁻¹²³⁴⁵≈") expect(face.text).toContain(ch);
  });

  test("are the results warm-up's first pieces, one per turn, in the page's family unless named", async () => {
    const { warmResultsDrawing } = await freshWarmUp();
    warmResultsDrawing(0);
    const laid = () => [...document.body.querySelectorAll<HTMLElement>("[aria-hidden=true]")].reverse();
    vi.advanceTimersByTime(0);
    expect(laid()).toHaveLength(1);
    vi.advanceTimersByTime(10 * (RESULT_FACES.length - 1));
    const boxes = laid().slice(0, RESULT_FACES.length);
    expect(boxes.map((b) => [b.style.fontWeight, b.style.fontSize, b.style.fontFamily])).toEqual(
      RESULT_FACES.map((f) => [String(f.weight), f.size + "px", f.family ?? ""]),
    );
    expect(boxes.map((b) => b.textContent)).toEqual(RESULT_FACES.map((f) => f.text));
  });
});
