// Number forms of the report texts.
import { formatProbCanvas, formatProbReport } from "../../document/probFormat";
import { formatSignificant } from "../../results/resultHelpers";

/** A probability as the report writes it (mantissa with five decimals, ×10 and exponent). */
export const fmt = formatProbReport;

/** Mantissa with d decimals, "e", sign and exponent without leading zeros (1.5e-7, 2.00e+0). */
export function expForm(x: number, decimals: number): string {
  if (!Number.isFinite(x)) return String(x);
  return x.toExponential(decimals);
}

/** x rounded to n significant digits, in its shortest form. */
export function sigDigits(x: number, n: number): string {
  return formatSignificant(x, n);
}

/** Importance values: four significant digits (three decimals would show small values as 0.000). */
export function importanceText(x: number | undefined): string {
  return x === undefined ? "—" : formatSignificant(x, 4);
}

export const joinCn = (items: readonly string[]) => items.join("、");

/**
 * A share (0..1) as a percentage with three significant digits: 0.00046 reads
 * 0.046%, never 0.0%; a share below a thousandth of a percent keeps its
 * exponent (2.30×10⁻⁵%).
 */
export function percentText(share: number): string {
  if (!(share > 0)) return "0%";
  const percent = share * 100;
  return (percent >= 0.001 ? formatSignificant(percent, 3) : formatProbCanvas(percent)) + "%";
}
