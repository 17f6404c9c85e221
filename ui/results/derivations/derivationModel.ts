// The shape of a step-by-step derivation and the TeX number forms its steps use.
import { texId } from "../../document/idFormat";

export interface DerivationStep {
  /** Text with inline TeX between single dollar signs. */
  label: string;
  /** Display formula. */
  tex?: string;
  /** Text with inline TeX between single dollar signs. */
  note?: string;
  /** Citation. */
  ref?: string;
  /** A folded list of text lines. */
  more?: { label: string; lines: string[] };
}

type DerivationResult = { tex: string } | { text: string };

export interface Derivation {
  title: string;
  steps: DerivationStep[];
  result?: DerivationResult;
}

/** Citations of the help manual's reference list. */
export const CITATIONS = {
  importance: "Birnbaum, 1969 [6]",
  fussellVesely: "Fussell, 1975 [7]；Vesely et al., 1983 [8]",
  uniformization: "Jensen, 1953；Grassmann, 1977 [13]",
  foxGlynn: "Fox & Glynn, 1988 [14]",
} as const;

/** "0", "1", or x at 12 significant digits as mantissa × 10 to the exponent. */
export function texNumber(x: number): string {
  if (x === 0) return "0";
  if (x === 1) return "1";
  if (!Number.isFinite(x)) return Number.isNaN(x) ? "\\text{—}" : x > 0 ? "\\infty" : "-\\infty";
  const [mantissa, exponent] = Number(x.toPrecision(12)).toExponential().split("e");
  return mantissa + "\\times10^{" + Number(exponent) + "}";
}

export function texNumberShort(x: number, digits = 4): string {
  if (x === 0) return "0";
  return texNumber(Number.isFinite(x) ? Number(x.toPrecision(digits)) : x);
}

export function texSet(ids: readonly string[]): string {
  return "\\{" + ids.map(texId).join(", ") + "\\}";
}

export function sumLine(terms: readonly string[], total: string): string {
  return sumLineOf(terms, (t) => t, total);
}

/** `sumLine` of values, formatting only the terms that are shown. */
export function sumLineOf<T>(values: readonly T[], format: (x: T) => string, total: string): string {
  const shown =
    values.length <= 4 ? values.map(format).join(" + ") : values.slice(0, 3).map(format).join(" + ") + " + \\cdots + " + format(values[values.length - 1]);
  return shown + " = " + total;
}

export function aligned(rows: readonly string[]): string {
  return "\\begin{aligned} " + rows.join(" \\\\ ") + " \\end{aligned}";
}

/**
 * An integer with its digits in groups of three ("100,000"), as the Chinese
 * locale writes it; without Intl, whose first use costs a frame's time in the
 * web view (and which grouped nothing there).
 */
export function groupDigits(n: number): string {
  if (!Number.isSafeInteger(n)) return String(n);
  const digits = String(Math.abs(n));
  let out = "";
  for (let i = 0; i < digits.length; i++) {
    if (i > 0 && (digits.length - i) % 3 === 0) out += ",";
    out += digits[i];
  }
  return (n < 0 ? "-" : "") + out;
}
