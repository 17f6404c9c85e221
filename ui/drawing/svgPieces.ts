// The tree drawing's markup cut into the pieces it is made of, each with the
// rows of the drawing it paints (in drawing units, conservatively), so that a
// band of the image can be painted from the pieces that reach into it alone.
// A piece is an element and all it holds, other than an untransformed group
// (a frame: the layers and the passes with their presentation attributes,
// kept around the pieces they hold). The pieces' text is cut from the markup
// as it stands, so a band's document says of each piece exactly what the
// whole one says.

/** The drawing's markup in document order: frames' tags always written, pieces written when a band holds them. */
export type MarkupPart = { kind: "frame"; text: string } | { kind: "piece"; text: string; top: number; bottom: number; clipSafe: boolean };

/** How far a stroke may paint past its geometry, in stroke widths (round and miter joins, square caps). */
const STROKE_REACH = 2;
/** Above and below a text's baseline, in font sizes: ascent, descent and a shifted subscript. */
const TEXT_ABOVE = 1.6;
const TEXT_BELOW = 1.2;
const DEFAULT_FONT_SIZE = 16;
const EVERYWHERE = { top: -Infinity, bottom: Infinity };

const TAG = /<(\/?)([A-Za-z][\w:.-]*)((?:\s+[^\s=>]+\s*=\s*(?:"[^"]*"|'[^']*'))*)\s*(\/?)>/y;
const ATTR = /([^\s=]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;
const NUMBER = /[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?/g;

interface Tag {
  closing: boolean;
  name: string;
  attrs: Record<string, string>;
  selfClosing: boolean;
  start: number;
  end: number;
}

function attributesOf(text: string): Record<string, string> {
  const attrs: Record<string, string> = {};
  for (const m of text.matchAll(ATTR)) attrs[m[1]] = m[2] ?? m[3];
  return attrs;
}

/** The tags and texts of the markup; null where it holds what this reader does not know (comments, declarations). */
function tagsOf(markup: string): Tag[] | null {
  const tags: Tag[] = [];
  let at = 0;
  while (at < markup.length) {
    const lt = markup.indexOf("<", at);
    if (lt < 0) break;
    TAG.lastIndex = lt;
    const m = TAG.exec(markup);
    if (!m) return null;
    tags.push({ closing: m[1] === "/", name: m[2], attrs: attributesOf(m[3]), selfClosing: m[4] === "/", start: lt, end: TAG.lastIndex });
    at = TAG.lastIndex;
  }
  return tags;
}

const numbers = (text: string | undefined): number[] => (text ?? "").match(NUMBER)?.map(Number) ?? [];
const number = (text: string | undefined, fallback: number): number => {
  const [v] = numbers(text);
  return v === undefined || !Number.isFinite(v) ? fallback : v;
};

/** The translation of a transform attribute; null for any other transform. */
function translation(transform: string | undefined): number | null {
  if (transform === undefined) return 0;
  const m = /^\s*translate\(([^)]*)\)\s*$/.exec(transform);
  if (!m) return null;
  const v = numbers(m[1]);
  return v.length === 1 || v.length === 2 ? (v[1] ?? 0) : null;
}

/** The y values a path's outline can reach: its points and control points; null for a command this reader does not know. */
function pathYs(d: string): number[] | null {
  if (/[^MLHVCSQTAZmlhvcsqtaz\d\s,.eE+-]/.test(d)) return null;
  const ys: number[] = [];
  let x = 0;
  let y = 0;
  let startY = 0;
  for (const m of d.matchAll(/([MLHVCSQTAZmlhvcsqtaz])([^MLHVCSQTAZmlhvcsqtaz]*)/g)) {
    const cmd = m[1];
    const v = numbers(m[2]);
    const rel = cmd === cmd.toLowerCase();
    const upper = cmd.toUpperCase();
    const step = { M: 2, L: 2, T: 2, H: 1, V: 1, C: 6, S: 4, Q: 4, A: 7, Z: 0 }[upper]!;
    if (upper === "Z") {
      y = startY;
      continue;
    }
    if (v.length === 0 || v.length % step !== 0) return null;
    for (let i = 0; i < v.length; i += step) {
      const args = v.slice(i, i + step);
      const ox = rel ? x : 0;
      const oy = rel ? y : 0;
      if (upper === "H") {
        x = args[0] + ox;
        continue;
      }
      if (upper === "V") {
        y = args[0] + oy;
        ys.push(y);
        continue;
      }
      if (upper === "A") {
        const r = Math.max(Math.abs(args[0]), Math.abs(args[1]));
        ys.push(y - r, y + r);
        x = args[5] + ox;
        y = args[6] + oy;
        ys.push(y - r, y + r);
        continue;
      }
      for (let j = 1; j < step; j += 2) ys.push(args[j] + oy);
      x = args[step - 2] + ox;
      y = args[step - 1] + oy;
      if (upper === "M" && i === 0) startY = y;
    }
  }
  return ys;
}

/** Inherited presentation that decides how far a piece paints past its geometry. */
interface Reach {
  strokeWidth: number;
  stroked: boolean;
  fontSize: number;
  dy: number;
}

function reachOf(tag: Tag, parent: Reach): Reach {
  const a = tag.attrs;
  return {
    strokeWidth: a["stroke-width"] !== undefined ? number(a["stroke-width"], parent.strokeWidth) : parent.strokeWidth,
    stroked: a.stroke !== undefined ? a.stroke !== "none" : parent.stroked,
    fontSize: a["font-size"] !== undefined ? number(a["font-size"], parent.fontSize) : parent.fontSize,
    dy: parent.dy + (translation(a.transform) ?? NaN),
  };
}

/** The rows an element paints, without what it holds; null when it paints somewhere this reader cannot tell. */
function ownRows(tag: Tag, reach: Reach): { top: number; bottom: number } | null {
  const a = tag.attrs;
  const at = (ys: number[] | null, pad: number) =>
    ys && ys.length > 0 && ys.every(Number.isFinite) ? { top: Math.min(...ys) - pad, bottom: Math.max(...ys) + pad } : null;
  const stroke = reach.stroked ? reach.strokeWidth * STROKE_REACH + 1 : 1;
  switch (tag.name) {
    case "g":
      return { top: Infinity, bottom: -Infinity };
    case "line":
      return at([number(a.y1, 0), number(a.y2, 0)], stroke);
    case "rect": {
      const y = number(a.y, 0);
      return at([y, y + number(a.height, 0)], stroke);
    }
    case "circle": {
      const r = number(a.r, 0);
      return at([number(a.cy, 0) - r, number(a.cy, 0) + r], stroke);
    }
    case "ellipse": {
      const r = number(a.ry, 0);
      return at([number(a.cy, 0) - r, number(a.cy, 0) + r], stroke);
    }
    case "polygon":
    case "polyline":
      return at(
        numbers(a.points).filter((_, i) => i % 2 === 1),
        stroke,
      );
    case "path":
      return at(pathYs(a.d ?? ""), stroke);
    case "tspan":
    case "text": {
      // a run within its text, moved by a fraction of an em at most: the text's rows hold it
      if (tag.name === "tspan" && a.y === undefined) return { top: Infinity, bottom: -Infinity };
      const base = number(a.y, 0);
      const size = reach.fontSize;
      return { top: base - TEXT_ABOVE * size, bottom: base + TEXT_BELOW * size };
    }
    default:
      return null;
  }
}

/**
 * The drawing's markup as frames and pieces; null when it is not markup this
 * reader can cut (then the drawing is painted in one piece).
 */
export function markupParts(markup: string): MarkupPart[] | null {
  const tags = tagsOf(markup);
  if (!tags || tags.length === 0 || tags[0].name !== "svg" || tags[0].closing) return null;
  const parts: MarkupPart[] = [];
  let written = 0;
  const frame = (end: number) => {
    if (end > written) parts.push({ kind: "frame", text: markup.slice(written, end) });
    written = end;
  };
  const base: Reach = { strokeWidth: 1, stroked: false, fontSize: DEFAULT_FONT_SIZE, dy: 0 };
  const frames: Reach[] = [];
  let i = 0;
  while (i < tags.length) {
    const tag = tags[i];
    if (tag.closing) {
      if (frames.length === 0) return null;
      frames.pop();
      i++;
      continue;
    }
    const parent = frames[frames.length - 1] ?? base;
    const isFrame = i === 0 || (tag.name === "g" && tag.attrs.transform === undefined && !tag.selfClosing);
    if (isFrame) {
      frames.push(reachOf(tag, parent));
      i++;
      continue;
    }
    // a piece: this element and all it holds
    frame(tag.start);
    let top = Infinity;
    let bottom = -Infinity;
    let known = true;
    const inner: Reach[] = [];
    let j = i;
    do {
      const t = tags[j];
      if (t.closing) {
        inner.pop();
      } else {
        const reach = reachOf(t, inner[inner.length - 1] ?? parent);
        const rows = ownRows(t, reach);
        if (!rows || !Number.isFinite(reach.dy)) known = false;
        else {
          top = Math.min(top, rows.top + reach.dy);
          bottom = Math.max(bottom, rows.bottom + reach.dy);
        }
        if (!t.selfClosing) inner.push(reach);
      }
      j++;
    } while (inner.length > 0 && j < tags.length);
    if (inner.length > 0) return null;
    const end = tags[j - 1].end;
    // a plain filled rectangle paints the same rows however it is clipped
    const clipSafe = tag.name === "rect" && j === i + 2 && !reachOf(tag, parent).stroked && tag.attrs.rx === undefined && tag.attrs.ry === undefined;
    const rows = known && top <= bottom ? { top, bottom } : EVERYWHERE;
    parts.push({ kind: "piece", text: markup.slice(tag.start, end), ...rows, clipSafe });
    written = end;
    i = j;
  }
  if (frames.length !== 0) return null;
  frame(markup.length);
  return parts;
}

/** The markup of the frames with the pieces `keep` picks, in their order. */
export function partsMarkup(parts: readonly MarkupPart[], keep: (index: number) => boolean): string {
  let out = "";
  parts.forEach((part, index) => {
    if (part.kind === "frame" || keep(index)) out += part.text;
  });
  return out;
}
