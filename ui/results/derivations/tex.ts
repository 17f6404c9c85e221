// TeX typesetting with KaTeX: errors are drawn in place, never thrown, and no
// TeX command may reach outside the formula (no links, classes or styles).
import katex from "katex";
import "katex/dist/katex.min.css";

const baseOptions = {
  throwOnError: false,
  trust: false,
  strict: "ignore",
} as const;

/** The HTML of a formula (inline, or in display mode). */
export function texToHtml(tex: string, display = false): string {
  try {
    return katex.renderToString(tex, { ...baseOptions, displayMode: display, output: "html" });
  } catch (e) {
    // KaTeX reports TeX errors in place; only an internal failure lands here
    return `<span class="katex-error">${escapeHtml(String(e instanceof Error ? e.message : e))}</span>`;
  }
}

/** The MathML of a formula (for Word's equation paste). */
export function texToMathml(tex: string, display = false): string {
  try {
    return katex.renderToString(tex, { ...baseOptions, displayMode: display, output: "mathml" });
  } catch {
    return "";
  }
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);
}
