// Probabilities and numbers for display.

const SUPERSCRIPT: Record<string, string> = {
  "0": "⁰",
  "1": "¹",
  "2": "²",
  "3": "³",
  "4": "⁴",
  "5": "⁵",
  "6": "⁶",
  "7": "⁷",
  "8": "⁸",
  "9": "⁹",
  "-": "⁻",
};

/** The digits and sign of n as superscripts: -5 → ⁻⁵. */
export function superscript(n: number): string {
  return [...String(n)].map((c) => SUPERSCRIPT[c] ?? c).join("");
}

function roundTo12(x: number): number {
  return Number(x.toPrecision(12));
}

/** 0 and 1 as they are; else the shortest exact mantissa of x rounded to 12 significant digits, ×10 and exponent. */
export function formatProb(x: number): string {
  if (x === 0) return "0";
  if (x === 1) return "1";
  if (!Number.isFinite(x)) return String(x);
  const [mantissa, exponent] = roundTo12(x).toExponential().split("e");
  return mantissa + "×10" + superscript(Number(exponent));
}

function fixedMantissa(x: number, decimals: number): string {
  if (x === 0) return "0";
  if (x === 1) return "1";
  if (!Number.isFinite(x)) return String(x);
  let e = Math.floor(Math.log10(Math.abs(x)));
  let m = x / 10 ** e;
  // log10 may land one off near powers of ten
  if (Math.abs(m) >= 10) {
    m /= 10;
    e += 1;
  } else if (Math.abs(m) < 1) {
    m *= 10;
    e -= 1;
  }
  // a mantissa that rounds up to 10 carries into the exponent: 0.0099999 reads 1.00×10⁻²
  if (Math.abs(Number(m.toFixed(decimals))) >= 10) {
    m /= 10;
    e += 1;
  }
  return m.toFixed(decimals) + "×10" + superscript(e);
}

/** Two decimals of the mantissa (canvas labels). */
export function formatProbCanvas(x: number): string {
  return fixedMantissa(x, 2);
}

/** Five decimals of the mantissa (reports). */
export function formatProbReport(x: number): string {
  return fixedMantissa(x, 5);
}

/** x rounded to 12 significant digits, written as JSON writes numbers. */
export function formatNumber12(x: number): string {
  if (!Number.isFinite(x)) return String(x);
  return JSON.stringify(roundTo12(x));
}

/**
 * A time (the task time, a chart's t) as the views and reports write it: six
 * significant digits in their shortest form, so a T of 500/3 reads 166.667
 * and 8760 stays 8760.
 */
export function formatTime(t: number): string {
  if (!Number.isFinite(t)) return String(t);
  return String(Number(t.toPrecision(6)));
}
