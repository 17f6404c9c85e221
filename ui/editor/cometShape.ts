// The comet that circles a node while the assistant thinks about its
// causes: a tapered tail behind a head that runs along the node's outline.
const cometSettings = { k: 0.62, p: 2.4, halfW: 1.3, tail: 0.14, dur: 1.7, glow: 2, samples: 72 } as const;

interface CometLayer {
  /** Share of the tail length. */
  length: number;
  /** Share of the half-width. */
  width: number;
  fill: string;
  opacity: number;
  glow: boolean;
}

export const cometLayers: readonly CometLayer[] = [
  { length: 1, width: 1.5, fill: "#EF5FB0", opacity: 0.4, glow: true },
  { length: 0.88, width: 1, fill: "#EF5FB0", opacity: 1, glow: false },
  { length: 0.72, width: 0.86, fill: "#FFFFFF", opacity: 1, glow: false },
];

const { k, p } = cometSettings;
const PEAK_U = k / (k + p);
const PEAK = PEAK_U ** k * (1 - PEAK_U) ** p;

/** The tail's width profile: 0 at both ends, 1 at its widest. */
export function taper(u: number): number {
  if (u <= 0 || u >= 1) return 0;
  return (u ** k * (1 - u) ** p) / PEAK;
}

/** Where the head is along an outline of length L at a time in ms. */
export function headAt(timeMs: number, L: number): number {
  const period = cometSettings.dur * 1000;
  return ((timeMs % period) / period) * L;
}

const wrap = (s: number, L: number) => ((s % L) + L) % L;
const fixed = (v: number) => v.toFixed(2);

/** One layer's closed shape along an outline (`pointAt` takes a length along it). */
export function cometShape(pointAt: (s: number) => { x: number; y: number }, L: number, head: number, layer: Pick<CometLayer, "length" | "width">): string {
  if (!(L > 0)) return "";
  const tail = cometSettings.tail * L * layer.length;
  const n = cometSettings.samples;
  const left: string[] = [];
  const right: string[] = [];
  for (let i = 0; i <= n; i++) {
    const u = (i / n) ** 1.4;
    const c = wrap(head - u * tail, L);
    const at = pointAt(c);
    const ahead = pointAt((c + 0.6) % L);
    const len = Math.hypot(ahead.x - at.x, ahead.y - at.y) || 1;
    const tx = (ahead.x - at.x) / len;
    const ty = (ahead.y - at.y) / len;
    const w = cometSettings.halfW * layer.width * taper(u);
    left.push(fixed(at.x - w * ty) + " " + fixed(at.y + w * tx));
    right.push(fixed(at.x + w * ty) + " " + fixed(at.y - w * tx));
  }
  return "M" + left.join(" L") + " L" + right.reverse().join(" L") + " Z";
}
