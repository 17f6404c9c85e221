// Work the web view does the first time a run draws something, done ahead:
// the first layout of text in a font face not used yet costs 10-20 ms per face
// (finding the face, loading it, shaping), and the results page uses several
// at once (bold CJK heads, the monospace figures in three weights with their
// superscripts); the first drawing of the result dialogs' wide soft shadow
// costs more than a frame (the blur is computed once, then reused). Soon after
// the workspace appears, each face is laid out once, hidden, and the shadow is
// drawn once under the title bar, one piece per task, so that opening the
// results page or its first dialog does not pay for them within one frame.
import { MONO_FONT, SANS_FONT } from "../drawing/theme";
import { RESULT_DIALOG_RADIUS, RESULT_DIALOG_SHADOW } from "./ResultDialog";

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

function layOut(face: (typeof FACES)[number]): HTMLElement {
  const box = document.createElement("div");
  box.style.cssText = "position:fixed;left:0;top:0;visibility:hidden;white-space:nowrap;contain:layout style";
  for (const size of face.sizes) {
    const span = document.createElement("span");
    span.style.font = `${face.weight} ${size}px ${face.family}`;
    span.textContent = face.text;
    box.appendChild(span);
  }
  return box;
}

/** A small card with the dialogs' shadow, behind the page: drawn (the blur made) but not seen. */
function shadowCard(): HTMLElement {
  const card = document.createElement("div");
  card.style.cssText = `position:fixed;left:0;top:0;width:40px;height:40px;z-index:-1;background:#fff;border-radius:${RESULT_DIALOG_RADIUS}px;box-shadow:${RESULT_DIALOG_SHADOW}`;
  return card;
}

/** Lays the faces out and draws the shadow once per run, starting after `delayMs`, a piece per task. */
export function warmResultsDrawing(delayMs = 300): void {
  if (started || typeof document === "undefined") return;
  started = true;
  const pieces: (() => void)[] = FACES.map((face) => () => {
    const box = layOut(face);
    box.setAttribute("aria-hidden", "true");
    document.body.appendChild(box);
    void box.offsetWidth;
    box.remove();
  });
  pieces.push(() => {
    const card = shadowCard();
    card.setAttribute("aria-hidden", "true");
    document.body.prepend(card);
    // drawn with the next frame, gone after it
    requestAnimationFrame(() => requestAnimationFrame(() => card.remove()));
  });
  let next = 0;
  const step = () => {
    const piece = pieces[next++];
    // the page may be gone by now (a test's document)
    if (!piece || typeof document === "undefined" || !document.body) return;
    piece();
    window.setTimeout(step, 50);
  };
  window.setTimeout(step, delayMs);
}
