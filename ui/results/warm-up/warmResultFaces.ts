// The faces a compute's result is first drawn in: the panel's overview (the
// top-event probability at 24 px and the MTTF at 18 px in bold monospace, the
// set counts in the page's bold) and the compute card's bold figure. The first
// layout of text in a face and size the page has not used costs 7–14 ms each
// (WebKit makes the face and its fallbacks), and all of them came at once in
// the frame that draws the first result. They are the first pieces of the
// results warm-up (warmResultsDrawing.ts), in the page's quiet turns: laid
// out during a compute they made its frames longer than they saved.
import { MONO_FONT } from "../../drawing/theme";

/** The figures a probability, an MTTF or a count is written with. */
const FIGURES = "0123456789.×⁻⁰¹²³⁴⁵⁶⁷⁸⁹≈ —e+-<";

/** Each face as the overview and the card set it; no family is the page's own (inherited) one. */
export const RESULT_FACES: readonly { weight: number; size: number; family?: string; text: string }[] = [
  { weight: 700, size: 24, family: MONO_FONT, text: FIGURES },
  { weight: 700, size: 18, family: MONO_FONT, text: FIGURES },
  { weight: 700, size: 12.5, text: FIGURES },
  { weight: 700, size: 12.5, family: MONO_FONT, text: FIGURES },
  { weight: 400, size: 12.5, text: "最小割集数径（阶×，）计算完成·顶事件概率查看完整分析结果有基本未设" },
];

/** A line of the face's text behind the page, not yet laid out (the warm-up puts it in and takes it out). */
export function resultFaceBox(face: (typeof RESULT_FACES)[number]): HTMLElement {
  const box = document.createElement("div");
  box.style.cssText = "position:fixed;left:0;top:0;width:100%;height:30px;overflow:hidden;z-index:-1;white-space:nowrap;contain:strict;line-height:1";
  box.style.fontWeight = String(face.weight);
  box.style.fontSize = face.size + "px";
  if (face.family) box.style.fontFamily = face.family;
  box.textContent = face.text;
  return box;
}
