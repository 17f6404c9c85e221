// Work the web view does the first time a run draws something, done ahead:
// the first layout of a glyph in a font face and size not used yet costs its
// outline and metrics (the Chinese text comes from a large fallback face), and
// its first drawing costs rasterising it; the results page uses many faces and
// sizes at once (bold CJK heads, the nav's button face, the monospace figures
// in three weights with their superscripts), which made its first opening in a
// run one long frame. The result dialogs' shadow is an image made once
// (shell/cardShadow.ts); its first drawing decodes it.
// Soon after the workspace appears, the faces the results panel draws a first
// result in (every compute's result shows there), then each face's text of the
// page's first screen, are laid out and drawn under the title bar (not seen) a
// few glyphs at a time, and the shadow is drawn once, one small piece per task, so that
// opening the results page or its first dialog finds them ready. A piece costs
// a few milliseconds; none runs while a document computes or an export is
// built, nor soon after, when the answer's own frames are being drawn.
import { MONO_FONT, SANS_FONT } from "../../drawing/theme";
import { quietForBackground } from "../../shell/foregroundWork";
import { RESULT_DIALOG_RADIUS, resultDialogShadow } from "../views/ResultDialog";
import { RESULT_FACES, resultFaceBox } from "./warmResultFaces";

const FIGURES = "0123456789.,%=()×10⁻¹²³⁴⁵⁶⁷⁸⁹₀₁₂₃₄₅₆₇₈₉—∞{}·≈XTF";
const HEADS = "结论可靠度曲线失效密度 f(t)定性分析状态转移重要度定量分析基本事件清单输入数据";
const HERO =
  "顶事件不可靠度发生概率任务时间内主导割集占关键发现临界重要度最高的是优先改进对象动态树静态精确蒙特卡洛近似并列均为另外组相同大之和估计置信区间半宽≈±，。：；（）、";
const TABLES = "最小割集径阶发生概率按降序前主导查看全部个序列状态转移概率事件";
/** The faces the first screen of the page uses ("Sans" is the buttons' own face) and their text. */
const FACES: { font: string; text: string }[] = [
  { font: `400 12.5px Sans`, text: HEADS },
  { font: `600 12.5px Sans`, text: HEADS },
  { font: `700 14px ${SANS_FONT}`, text: HEADS },
  { font: `700 16px ${SANS_FONT}`, text: HERO + "万个四千十" },
  { font: `400 13px ${SANS_FONT}`, text: HERO + FIGURES },
  { font: `400 12px ${SANS_FONT}`, text: HERO + FIGURES },
  { font: `400 11px ${SANS_FONT}`, text: HERO + FIGURES + "BCDM" },
  { font: `400 11.5px ${SANS_FONT}`, text: HERO + TABLES + FIGURES },
  { font: `600 11.5px ${SANS_FONT}`, text: TABLES + "#" },
  { font: `700 13px ${SANS_FONT}`, text: TABLES + HEADS },
  { font: `400 12.5px ${SANS_FONT}`, text: TABLES + FIGURES },
  { font: `400 10px ${SANS_FONT}`, text: FIGURES },
  { font: `700 9.5px ${SANS_FONT}`, text: "?" },
  { font: `400 12px ${MONO_FONT}`, text: FIGURES },
  { font: `400 12.5px ${MONO_FONT}`, text: FIGURES },
  { font: `700 11px ${MONO_FONT}`, text: FIGURES },
  { font: `700 13px ${MONO_FONT}`, text: FIGURES },
  { font: `700 17px ${MONO_FONT}`, text: FIGURES },
  { font: `800 38px ${MONO_FONT}`, text: FIGURES },
];

/** Glyphs laid out and drawn per piece: a handful of new CJK glyphs stays at a few milliseconds. */
const GLYPHS_PER_PIECE = 12;
/** Time between pieces. */
const PIECE_GAP_MS = 10;

let started = false;

/** The text cut into runs of at most `size` characters (by code point, so no glyph is split). */
export function textPieces(text: string, size: number): string[] {
  const chars = Array.from(new Set(Array.from(text)));
  const pieces: string[] = [];
  for (let at = 0; at < chars.length; at += size) pieces.push(chars.slice(at, at + size).join(""));
  return pieces;
}

/** The warm-up's pieces in order: each face's text a few glyphs at a time, then the shadow. */
export function warmPieces(): { font: string; text: string }[] {
  return FACES.flatMap((face) => textPieces(face.text, GLYPHS_PER_PIECE).map((text) => ({ font: face.font, text })));
}

/** Text in a line behind the title bar (which is opaque and above it): laid out and drawn, not seen. */
function layOut(font: string, text: string): HTMLElement {
  const box = document.createElement("div");
  box.style.cssText = "position:fixed;left:0;top:0;width:100%;height:30px;overflow:hidden;z-index:-1;white-space:nowrap;contain:strict;line-height:1";
  box.style.font = font;
  box.textContent = text;
  return box;
}

/** A small card with the dialogs' shadow, behind the page: drawn (its image made and decoded) but not seen. */
function shadowCard(): HTMLElement {
  const card = document.createElement("div");
  card.style.cssText = `position:fixed;left:0;top:0;width:200px;height:200px;z-index:-1;background:#fff;border-radius:${RESULT_DIALOG_RADIUS}px`;
  Object.assign(card.style, resultDialogShadow(RESULT_DIALOG_RADIUS));
  return card;
}

/** Puts a box in for one drawn frame. */
function drawOnce(box: HTMLElement, layoutNow: boolean): void {
  box.setAttribute("aria-hidden", "true");
  document.body.prepend(box);
  if (layoutNow) void box.offsetWidth;
  // drawn with the next frame, gone after it
  requestAnimationFrame(() => requestAnimationFrame(() => box.remove()));
}

/** Lays the faces out and draws the shadow once per run, starting after `delayMs`, a small piece per task. */
export function warmResultsDrawing(delayMs = 300): void {
  if (started || typeof document === "undefined") return;
  started = true;
  const pieces: (() => void)[] = [
    ...RESULT_FACES.map((face) => () => drawOnce(resultFaceBox(face), true)),
    ...warmPieces().map((piece) => () => drawOnce(layOut(piece.font, piece.text), true)),
  ];
  pieces.push(() => drawOnce(shadowCard(), false));
  let next = 0;
  const step = () => {
    // the page may be gone by now (a test's document)
    if (next >= pieces.length || typeof document === "undefined" || !document.body) return;
    if (!quietForBackground()) {
      window.setTimeout(step, 200);
      return;
    }
    pieces[next++]();
    window.setTimeout(step, PIECE_GAP_MS);
  };
  window.setTimeout(step, delayMs);
}
