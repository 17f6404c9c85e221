// The top event's unreliability curve F(t) as a small black-on-white SVG for
// the Word report, with a dashed marker at the MTTF.
import type { CurvePoint } from "../../document/analysisClient";

const CURVE_WIDTH = 520;
const CURVE_HEIGHT = 300;
const LEFT = 58;
const TOP = 18;
const PLOT_W = 444;
const PLOT_H = 238;
const BOTTOM = TOP + PLOT_H;
const GRID = "#d9dde3";
const MARK = "#C2338B";
/** The farthest beyond the curve's end (as a multiple of it) that the time axis stretches to show the MTTF. */
const MTTF_STRETCH = 2;

interface CurveImage {
  svg: string;
  width: number;
  height: number;
}

/** 1, 2, 5 or 10 times the power of ten at or above v. */
export function niceCeiling(v: number): number {
  if (!(v > 0)) return 1;
  const p = 10 ** Math.floor(Math.log10(v));
  const m = v / p;
  if (m <= 1) return p;
  if (m <= 2) return 2 * p;
  if (m <= 5) return 5 * p;
  return 10 * p;
}

/**
 * Labels of the unreliability axis: two decimals while that tells the lines
 * apart, else three significant digits, in exponent form below 0.001.
 */
function unreliabilityLabel(value: number, fMax: number): string {
  if (fMax >= 0.05) return value.toFixed(2);
  if (value === 0) return "0";
  if (fMax >= 0.001) return String(Number(value.toPrecision(3)));
  const [m, e] = value.toExponential(2).split("e");
  return `${String(Number(m))}e${e}`;
}

const num = (x: number) => String(x);

function timeLabel(t: number, decimals: number): string {
  return t === 0 ? "0" : t.toFixed(decimals);
}

function text(x: number, y: number, size: number, anchor: string, content: string, extra = ""): string {
  return `<text x="${num(x)}" y="${num(y)}" font-size="${size}" text-anchor="${anchor}" fill="#000"${extra}>${content}</text>`;
}

/** The curve image of the points, or null when there are none. */
export function curveSvg(points: readonly CurvePoint[], mttf?: number | null): CurveImage | null {
  if (points.length === 0) return null;
  const lastT = points[points.length - 1].t;
  const tEnd = lastT === 0 ? 1 : lastT;
  const hasMttf = typeof mttf === "number" && Number.isFinite(mttf);
  // The time axis reaches to the MTTF only while the curve still fills most of
  // the plot; an MTTF far beyond the task time is named instead of drawn.
  const mttfShown = hasMttf && mttf! > 0 && mttf! <= MTTF_STRETCH * tEnd;
  const tMax = mttfShown && mttf! > tEnd ? 1.05 * mttf! : tEnd;
  const step = tMax / 5;
  const decimals = step >= 1 ? 0 : Math.min(4, Math.max(1, 1 - Math.floor(Math.log10(step))));
  const largest = Math.max(0, ...points.map((p) => p.unreliability));
  const fMax = largest > 0 ? Math.min(1, niceCeiling(1.06 * largest)) : 1;
  const x = (t: number) => LEFT + (t / tMax) * PLOT_W;
  const y = (f: number) => BOTTOM - (f / fMax) * PLOT_H;

  const parts: string[] = [`<rect x="${LEFT}" y="${TOP}" width="${PLOT_W}" height="${PLOT_H}" fill="#fff" stroke="${GRID}"/>`];
  for (let i = 0; i <= 5; i++) {
    const gx = LEFT + (i / 5) * PLOT_W;
    const gy = TOP + (i / 5) * PLOT_H;
    parts.push(
      `<line x1="${num(gx)}" y1="${TOP}" x2="${num(gx)}" y2="${BOTTOM}" stroke="${GRID}" stroke-width="0.6"/>`,
      text(gx, 272, 9, "middle", timeLabel((i / 5) * tMax, decimals)),
      `<line x1="${LEFT}" y1="${num(gy)}" x2="${LEFT + PLOT_W}" y2="${num(gy)}" stroke="${GRID}" stroke-width="0.6"/>`,
      text(52, gy + 3, 9, "end", unreliabilityLabel(fMax * (1 - i / 5), fMax)),
    );
  }
  const d = points.map((p, i) => `${i === 0 ? "M" : " L"}${x(p.t).toFixed(1)} ${y(p.unreliability).toFixed(1)}`).join("");
  parts.push(
    `<path d="${d}" fill="none" stroke="#111" stroke-width="1.6"/>`,
    text(280, 294, 10, "middle", "任务时间 t"),
    text(14, 137, 10, "middle", "不可靠度 F(t)", ' transform="rotate(-90 14 137)"'),
  );
  if (hasMttf && mttf! > 0 && !mttfShown) {
    parts.push(
      `<text x="${LEFT + PLOT_W - 4}" y="30" font-size="9" text-anchor="end" fill="${MARK}">MTTF = ${num(Number(mttf!.toPrecision(4)))}（超出图示时间范围）</text>`,
    );
  }
  if (mttfShown) {
    const mx = x(mttf!);
    const left = mx > 435.4;
    parts.push(
      `<line x1="${num(mx)}" y1="${TOP}" x2="${num(mx)}" y2="${BOTTOM}" stroke="${MARK}" stroke-width="1" stroke-dasharray="4 3"/>`,
      `<text x="${num(left ? mx - 4 : mx + 4)}" y="30" font-size="9" text-anchor="${left ? "end" : "start"}" fill="${MARK}">MTTF</text>`,
    );
  }
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${CURVE_WIDTH}" height="${CURVE_HEIGHT}" ` +
    `viewBox="0 0 ${CURVE_WIDTH} ${CURVE_HEIGHT}" font-family="sans-serif">` +
    parts.join("") +
    `</svg>`;
  return { svg, width: CURVE_WIDTH, height: CURVE_HEIGHT };
}
