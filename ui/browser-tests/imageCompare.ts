// Image comparison that tells a changed drawing from another rasteriser.
//
// Two builds of a browser (or two processors) draw the same markup with
// slightly different anti-aliasing and font hinting: edges and glyph stems
// move by a fraction of a pixel, sometimes by one or two, and their
// in-between shades differ. So a pixel counts as different only when its
// colour lies outside the range of colours the other image holds within
// `radius` pixels of the same place (per channel, widened by `channel`), in
// either direction. A shifted edge or a re-hinted glyph stays inside that
// range; a node moved by more than the radius, an edge that is missing or a
// fill of another colour does not. What is left of rasteriser noise is
// scattered specks, while a real change leaves a connected patch: the
// verdict goes by the largest connected patch of differing pixels.

export interface Rgba {
  width: number;
  height: number;
  /** Four bytes per pixel, rows top to bottom, not premultiplied. */
  data: ArrayLike<number>;
}

export interface Tolerance {
  /**
   * Both images are first averaged over the (2·blur+1)² square around each
   * pixel: anti-aliasing spreads the same ink over neighbouring pixels in
   * other proportions (a thin line in one dark column or two grey ones), and
   * the average keeps the ink while forgetting how it was spread.
   */
  blur: number;
  /** How far (in pixels) a colour may move between the two images. */
  radius: number;
  /** How far a channel may lie outside the neighbourhood's range... */
  channel: number;
  /**
   * ...plus this share of the range itself: a thin line's darkest shade
   * depends on where it falls between pixel centres, so near an edge the
   * shades vary more than in a flat fill.
   */
  spread: number;
}

interface Patch {
  pixels: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

interface ImageDifference {
  width: number;
  height: number;
  refWidth: number;
  refHeight: number;
  /** Pixels outside the other image's neighbourhood range. */
  differing: number;
  /** The largest 8-connected patch of differing pixels; null when none differ. */
  largest: Patch | null;
  /** 1 for each differing pixel (empty when the sizes differ). */
  mask: Uint8Array;
}

const DRAWING_TOLERANCE: Tolerance = { blur: 1, radius: 2, channel: 16, spread: 0.25 };

/**
 * The largest patch of differing pixels a drawing may show and still count
 * as the same. A connector drawn 1 unit long is already larger; the specks
 * another rasteriser leaves are a few pixels each.
 */
const MAX_PATCH_PIXELS = 12;

/** RGB over white: transparent pixels hold no colour worth comparing. */
function overWhite(img: Rgba): Uint8Array {
  const n = img.width * img.height;
  const out = new Uint8Array(n * 3);
  const d = img.data;
  for (let i = 0; i < n; i++) {
    const a = d[i * 4 + 3] / 255;
    for (let c = 0; c < 3; c++) out[i * 3 + c] = Math.round(d[i * 4 + c] * a + 255 * (1 - a));
  }
  return out;
}

/** Per-channel mean over the (2r+1)² square around each pixel (the square cut at the borders). */
function boxBlur(rgb: Uint8Array, width: number, height: number, r: number): Uint8Array {
  if (r <= 0) return rgb;
  const pass = (src: Uint8Array, horizontal: boolean) => {
    const out = new Uint8Array(src.length);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        for (let c = 0; c < 3; c++) {
          let sum = 0;
          let n = 0;
          for (let k = -r; k <= r; k++) {
            const xx = horizontal ? x + k : x;
            const yy = horizontal ? y : y + k;
            if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
            sum += src[(yy * width + xx) * 3 + c];
            n++;
          }
          out[(y * width + x) * 3 + c] = Math.round(sum / n);
        }
      }
    }
    return out;
  };
  return pass(pass(rgb, true), false);
}

/** Per-channel minimum and maximum over the (2r+1)² square around each pixel. */
function envelope(rgb: Uint8Array, width: number, height: number, r: number): { lo: Uint8Array; hi: Uint8Array } {
  const pass = (src: Uint8Array, horizontal: boolean, pick: (a: number, b: number) => number) => {
    const out = new Uint8Array(src.length);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        for (let c = 0; c < 3; c++) {
          let v = src[(y * width + x) * 3 + c];
          for (let k = -r; k <= r; k++) {
            const xx = horizontal ? x + k : x;
            const yy = horizontal ? y : y + k;
            if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
            v = pick(v, src[(yy * width + xx) * 3 + c]);
          }
          out[(y * width + x) * 3 + c] = v;
        }
      }
    }
    return out;
  };
  return {
    lo: pass(pass(rgb, true, Math.min), false, Math.min),
    hi: pass(pass(rgb, true, Math.max), false, Math.max),
  };
}

function largestPatch(mask: Uint8Array, width: number, height: number): Patch | null {
  const seen = new Uint8Array(mask.length);
  let best: Patch | null = null;
  const stack: number[] = [];
  for (let start = 0; start < mask.length; start++) {
    if (!mask[start] || seen[start]) continue;
    let pixels = 0;
    let x0 = width,
      y0 = height,
      x1 = -1,
      y1 = -1;
    seen[start] = 1;
    stack.push(start);
    while (stack.length > 0) {
      const i = stack.pop()!;
      const x = i % width;
      const y = (i - x) / width;
      pixels++;
      x0 = Math.min(x0, x);
      y0 = Math.min(y0, y);
      x1 = Math.max(x1, x);
      y1 = Math.max(y1, y);
      for (let dy = -1; dy <= 1; dy++) {
        for (let dx = -1; dx <= 1; dx++) {
          const xx = x + dx,
            yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
          const j = yy * width + xx;
          if (mask[j] && !seen[j]) {
            seen[j] = 1;
            stack.push(j);
          }
        }
      }
    }
    if (!best || pixels > best.pixels) best = { pixels, x: x0, y: y0, width: x1 - x0 + 1, height: y1 - y0 + 1 };
  }
  return best;
}

export function compareImages(actual: Rgba, reference: Rgba, tolerance: Tolerance = DRAWING_TOLERANCE): ImageDifference {
  const { width, height } = actual;
  const out: ImageDifference = {
    width,
    height,
    refWidth: reference.width,
    refHeight: reference.height,
    differing: 0,
    largest: null,
    mask: new Uint8Array(0),
  };
  if (width !== reference.width || height !== reference.height) return out;
  const a = boxBlur(overWhite(actual), width, height, tolerance.blur);
  const r = boxBlur(overWhite(reference), width, height, tolerance.blur);
  const ea = envelope(a, width, height, tolerance.radius);
  const er = envelope(r, width, height, tolerance.radius);
  const { channel, spread } = tolerance;
  const outside = (v: number, lo: number, hi: number) => {
    const slack = channel + spread * (hi - lo);
    return v < lo - slack || v > hi + slack;
  };
  const mask = new Uint8Array(width * height);
  for (let i = 0; i < mask.length; i++) {
    for (let c = 0; c < 3; c++) {
      const k = i * 3 + c;
      if (outside(a[k], er.lo[k], er.hi[k]) || outside(r[k], ea.lo[k], ea.hi[k])) {
        mask[i] = 1;
        out.differing++;
        break;
      }
    }
  }
  out.mask = mask;
  out.largest = largestPatch(mask, width, height);
  return out;
}

/** Null when the two count as the same drawing, else why not. */
export function drawingChange(diff: ImageDifference, maxPatch = MAX_PATCH_PIXELS): string | null {
  if (diff.width !== diff.refWidth || diff.height !== diff.refHeight) {
    return `size ${diff.width}×${diff.height}, reference ${diff.refWidth}×${diff.refHeight}`;
  }
  const p = diff.largest;
  if (!p || p.pixels <= maxPatch) return null;
  return `${diff.differing} pixels differ; the largest patch has ${p.pixels} at x ${p.x}, y ${p.y} (${p.width}×${p.height})`;
}
