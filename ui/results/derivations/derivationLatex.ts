// A derivation as LaTeX source: comments for the texts, display math for the formulas.
import type { Derivation } from "./derivationModel";

/** Texts go into comment lines: a line break inside one (ids may hold any character) must not end the comment. */
const oneLine = (text: string) => text.replace(/[\r\n\u2028\u2029]+/g, " ");

export function derivationToLatex(derivation: Derivation): string {
  const lines = ["% " + oneLine(derivation.title) + " · 演算过程"];
  derivation.steps.forEach((step, i) => {
    lines.push("% " + (i + 1) + ". " + oneLine(step.label));
    if (step.tex) lines.push("\\[ " + step.tex + " \\]");
    if (step.note) lines.push("%    " + oneLine(step.note.replace(/\$/g, "")));
    if (step.ref) lines.push("%    出处：" + oneLine(step.ref));
    if (step.more) {
      lines.push("%    " + oneLine(step.more.label) + "：");
      for (const entry of step.more.lines) lines.push("%      " + oneLine(entry));
    }
  });
  const result = derivation.result;
  if (result && "tex" in result) lines.push("\\[ " + result.tex + " \\]");
  else if (result) lines.push("% 结论：" + oneLine(result.text));
  return lines.join("\n");
}
