// The first layout of text in a font face the run has not used yet costs the
// web view 10-20 ms per face (finding the face, loading it, shaping), and the
// results page uses several at once: bold CJK heads, the monospace figures in
// three weights with their superscripts. Soon after the workspace appears,
// each face is laid out once, hidden, one face per task, so that opening the
// results page does not pay for all of them within one frame.
import { MONO_FONT, SANS_FONT } from "../drawing/theme";

const FIGURES = "0123456789.,×10⁻¹²³⁴⁵⁶⁷⁸⁹—∞";
const WORDS = "顶事件不可靠度 定性分析 重要度 结论（）：，。";

/** One task's text: spans in one face at the sizes the results page uses it. */
const FACES: { weight: number; family: string; sizes: number[]; text: string }[] = [
  { weight: 700, family: SANS_FONT, sizes: [13, 14, 16], text: WORDS + FIGURES },
  { weight: 600, family: SANS_FONT, sizes: [11.5, 12.5], text: WORDS + FIGURES },
  { weight: 400, family: MONO_FONT, sizes: [12, 12.5], text: FIGURES },
  { weight: 700, family: MONO_FONT, sizes: [13, 17], text: FIGURES },
  { weight: 800, family: MONO_FONT, sizes: [38], text: FIGURES },
];

let started = false;

/** Lays the faces out once per run, starting after `delayMs`, a face per task. */
export function warmResultFonts(delayMs = 300): void {
  if (started || typeof document === "undefined") return;
  started = true;
  let next = 0;
  const step = () => {
    const face = FACES[next++];
    // the page may be gone by now (a test's document)
    if (!face || typeof document === "undefined" || !document.body) return;
    const box = document.createElement("div");
    box.setAttribute("aria-hidden", "true");
    box.style.cssText = "position:fixed;left:0;top:0;visibility:hidden;pointer-events:none;white-space:nowrap;contain:layout style";
    for (const size of face.sizes) {
      const span = document.createElement("span");
      span.style.font = `${face.weight} ${size}px ${face.family}`;
      span.textContent = face.text;
      box.appendChild(span);
    }
    document.body.appendChild(box);
    void box.offsetWidth;
    box.remove();
    window.setTimeout(step, 50);
  };
  window.setTimeout(step, delayMs);
}
