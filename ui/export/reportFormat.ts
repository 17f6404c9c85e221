// Number forms of the report texts.
import { formatProbReport } from "../document/probFormat";
import { formatSignificant } from "../results/resultHelpers";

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
