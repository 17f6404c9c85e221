// The geometry of the result views' line charts, apart from their SVG: the
// plot area, the axis ticks (a fixed time axis, a value axis rounded out to
// nice ticks as recharts rounds them) and a monotone curve through the points.
import { getNiceTickValues } from "recharts";
import { formatTime } from "../../document/probFormat";

const CHART_MARGIN = { top: 8, right: 16, bottom: 4, left: 0 } as const;
const Y_AXIS_WIDTH = 64;
const X_AXIS_HEIGHT = 30;
export const TICK_SIZE = 6;
export const TICK_MARGIN = 2;
const TICK_COUNT = 5;
/** Space kept between two tick labels; a label that would come closer is left out. */
const MIN_TICK_GAP = 5;

export interface Tick {
  value: number;
  /** Its position along the axis, in pixels of the chart. */
  at: number;
}

interface ChartGeometry {
  plot: { left: number; right: number; top: number; bottom: number };
  xTicks: Tick[];
  yTicks: Tick[];
  x: (t: number) => number;
  y: (v: number) => number;
}

const round12 = (x: number) => Number(x.toPrecision(12));

/**
 * Ticks of an axis whose domain stays [min, max]: from min in a rounded step
 * of about a quarter of the range, and max itself as the last tick.
 */
export function fixedDomainTicks(min: number, max: number, count = TICK_COUNT): number[] {
  if (!Number.isFinite(min) || !Number.isFinite(max)) return [min, max];
  if (min === max) return [min];
  const lo = Math.min(min, max);
  const hi = Math.max(min, max);
  const rough = (hi - lo) / (Math.max(count, 2) - 1);
  const digits = Math.floor(Math.log10(rough)) + 1;
  const magnitude = 10 ** digits;
  // steps of 0.05 of the magnitude above the rough step (0.1 for steps from 1 to 10)
  const grain = digits !== 1 ? 0.05 : 0.1;
  const step = round12(Math.ceil(round12(rough / magnitude / grain)) * grain * magnitude);
  const ticks: number[] = [];
  for (let i = 0; ; i++) {
    const v = round12(lo + i * step);
    if (v >= hi || i > 1000) break;
    ticks.push(v);
  }
  ticks.push(hi);
  return min > max ? ticks.reverse() : ticks;
}

/** The value axis from zero (or the lowest value below it) up, rounded out to nice ticks. */
export function valueAxisTicks(values: readonly number[], count = TICK_COUNT): number[] {
  let lo = 0;
  let hi = 0;
  for (const v of values) {
    if (!Number.isFinite(v)) continue;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  // a curve that stays at zero gets the unit axis, not nice ticks of an empty range (0, 1, 2, 3, 4)
  if (lo === 0 && hi === 0) hi = 1;
  return getNiceTickValues([lo, hi], count, true);
}

/**
 * A time of a curve whose points lie `step` apart, to the digits that step
 * can tell apart (one more than its first significant digit): 533.3333333333334
 * with a step of 16.7 reads 533, 0.8833333333333333 with a step of 0.0167 reads 0.883.
 */
export function curveTimeText(t: number, step: number): string {
  if (!Number.isFinite(t)) return String(t);
  if (!(step > 0) || !Number.isFinite(step)) return formatTime(t);
  const decimals = Math.min(12, Math.max(0, Math.ceil(-Math.log10(step)) + 1));
  return String(Number(t.toFixed(decimals)));
}

/** The spacing of a curve's times (they are equally spaced), 0 for fewer than two points. */
export function curveStep(ts: readonly { t: number }[]): number {
  if (ts.length < 2) return 0;
  return Math.abs(ts[ts.length - 1].t - ts[0].t) / (ts.length - 1);
}

/**
 * The ticks whose labels do not crowd each other, keeping the last one: walking
 * back from it, a label closer than `gap` to the last label kept is left out.
 */
export function ticksThatFit(ticks: readonly Tick[], size: (t: Tick) => number, gap = MIN_TICK_GAP): Tick[] {
  if (ticks.length < 2) return [...ticks];
  const last = ticks[ticks.length - 1];
  // +1 when the axis runs in the direction of the ticks' positions (left to right), -1 against it
  const sign = Math.sign(last.at - ticks[0].at) || 1;
  const kept = [last];
  let edge = last.at - (sign * size(last)) / 2;
  for (let i = ticks.length - 2; i >= 0; i--) {
    const t = ticks[i];
    const half = size(t) / 2;
    if (sign * (edge - t.at) - half < gap) continue;
    kept.push(t);
    edge = t.at - sign * half;
  }
  return kept.reverse();
}

const scale = (d0: number, d1: number, r0: number, r1: number) => (d1 === d0 ? () => (r0 + r1) / 2 : (v: number) => r0 + ((v - d0) / (d1 - d0)) * (r1 - r0));

/** The plot area and scales of a chart of `width` × `height` px over points (t, value). */
export function chartGeometry(width: number, height: number, ts: readonly number[], values: readonly number[]): ChartGeometry {
  const plot = {
    left: CHART_MARGIN.left + Y_AXIS_WIDTH,
    right: Math.max(CHART_MARGIN.left + Y_AXIS_WIDTH, width - CHART_MARGIN.right),
    top: CHART_MARGIN.top,
    bottom: Math.max(CHART_MARGIN.top, height - CHART_MARGIN.bottom - X_AXIS_HEIGHT),
  };
  let tMin = Infinity;
  let tMax = -Infinity;
  for (const t of ts) {
    if (t < tMin) tMin = t;
    if (t > tMax) tMax = t;
  }
  if (ts.length === 0) tMin = tMax = 0;
  const yValues = valueAxisTicks(values);
  const x = scale(tMin, tMax, plot.left, plot.right);
  const y = scale(yValues[0], yValues[yValues.length - 1], plot.bottom, plot.top);
  return {
    plot,
    xTicks: fixedDomainTicks(tMin, tMax).map((value) => ({ value, at: x(value) })),
    yTicks: yValues.map((value) => ({ value, at: y(value) })),
    x,
    y,
  };
}

/**
 * An SVG path through the points, monotone between neighbours (no overshoot:
 * a rising curve never dips), as cubic pieces with Steffen's slopes.
 */
export function monotonePath(points: readonly { x: number; y: number }[]): string {
  const n = points.length;
  if (n === 0) return "";
  const f = (v: number) => String(round12(v));
  if (n === 1) return `M${f(points[0].x)},${f(points[0].y)}Z`;
  if (n === 2) return `M${f(points[0].x)},${f(points[0].y)}L${f(points[1].x)},${f(points[1].y)}`;
  const slope = new Array<number>(n);
  const secant = (i: number) => {
    const h = points[i + 1].x - points[i].x;
    return h === 0 ? 0 : (points[i + 1].y - points[i].y) / h;
  };
  for (let i = 1; i < n - 1; i++) {
    const h0 = points[i].x - points[i - 1].x;
    const h1 = points[i + 1].x - points[i].x;
    const s0 = secant(i - 1);
    const s1 = secant(i);
    const p = h0 + h1 === 0 ? 0 : (s0 * h1 + s1 * h0) / (h0 + h1);
    slope[i] = (Math.sign(s0) + Math.sign(s1)) * Math.min(Math.abs(s0), Math.abs(s1), 0.5 * Math.abs(p)) || 0;
  }
  // the ends: the one-sided slope that keeps the end piece a parabola
  const end = (i: number, s: number) => {
    const h = Math.abs(points[i === 0 ? 1 : n - 1].x - points[i === 0 ? 0 : n - 2].x);
    return h === 0 ? slope[i === 0 ? 1 : n - 2] : (3 * s - slope[i === 0 ? 1 : n - 2]) / 2;
  };
  slope[0] = end(0, secant(0));
  slope[n - 1] = end(n - 1, secant(n - 2));
  let d = `M${f(points[0].x)},${f(points[0].y)}`;
  for (let i = 0; i < n - 1; i++) {
    const a = points[i];
    const b = points[i + 1];
    const third = (b.x - a.x) / 3;
    d += `C${f(a.x + third)},${f(a.y + third * slope[i])},${f(b.x - third)},${f(b.y - third * slope[i + 1])},${f(b.x)},${f(b.y)}`;
  }
  return d;
}

/** The index of the point nearest to x (points in rising x). */
export function nearestIndex(xs: readonly number[], x: number): number {
  let lo = 0;
  let hi = xs.length - 1;
  if (hi < 0) return -1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (xs[mid] <= x) lo = mid;
    else hi = mid;
  }
  return Math.abs(xs[hi] - x) < Math.abs(xs[lo] - x) ? hi : lo;
}
