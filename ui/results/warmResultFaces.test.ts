// @vitest-environment jsdom
import { MONO_FONT } from "../drawing/theme";
import { RESULT_FACES } from "./warmResultFaces";

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal("requestAnimationFrame", () => 0);
  document.body.innerHTML = "";
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the faces a result is first drawn in", () => {
  test("the overview's figures in bold monospace at 24 and 18 px, the counts in the page's own bold, the card's figure", () => {
    const faces = RESULT_FACES.map((f) => `${f.weight} ${f.size} ${f.family ?? "page"}`);
    expect(faces).toEqual(expect.arrayContaining([`700 24 ${MONO_FONT}`, `700 18 ${MONO_FONT}`, "700 12.5 page", `700 12.5 ${MONO_FONT}`]));
    for (const face of RESULT_FACES.filter((f) => f.family === MONO_FONT)) for (const ch of "0123456789.×⁻¹²³⁴⁵≈") expect(face.text).toContain(ch);
  });

  test("are the results warm-up's first pieces, one per turn, in the page's family unless named", async () => {
    vi.resetModules();
    const { freshStores } = await import("../document/testing/storeHarness");
    freshStores();
    const { warmResultsDrawing } = await import("./warmResultsDrawing");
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
