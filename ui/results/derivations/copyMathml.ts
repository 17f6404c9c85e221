// The conclusion of a derivation as MathML for Word's equation paste.
import { texToMathml } from "./tex";

/** The first complete <math> element of KaTeX's MathML output, or "". */
export function firstMathElement(markup: string): string {
  const match = /<math[\s>][\s\S]*?<\/math>/.exec(markup);
  return match ? match[0] : "";
}

function mathmlDocument(math: string): string {
  return '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>' + math + "</body></html>";
}

/** Writes the formula as HTML with MathML (plain-text MathML as the fallback); nothing without a clipboard. */
export async function copyMathml(tex: string): Promise<void> {
  const math = firstMathElement(texToMathml(tex));
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  if (!clipboard) return;
  if (typeof ClipboardItem !== "undefined" && typeof clipboard.write === "function") {
    try {
      await clipboard.write([
        new ClipboardItem({
          "text/html": new Blob([mathmlDocument(math)], { type: "text/html" }),
          "text/plain": new Blob([math], { type: "text/plain" }),
        }),
      ]);
      return;
    } catch {
      // fall back to plain text
    }
  }
  try {
    await clipboard.writeText(math);
  } catch {
    // no clipboard access: nothing to do
  }
}
