// Transition rates as the state diagram labels them.

/** "0"; 3 significant digits in plain form from 0.001 below 10000; else exponential with one decimal. */
export function formatRate(rate: number): string {
  if (rate === 0) return "0";
  const size = Math.abs(rate);
  if (size >= 0.001 && size < 10000) return String(Number(rate.toPrecision(3)));
  return rate.toExponential(1);
}
