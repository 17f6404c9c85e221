// The tree drawing's markup cut into the pieces it is made of, each with the
// rows of the drawing it paints (in drawing units, conservatively), so that a
// band of the image can be painted from the pieces that reach into it alone.
// A piece is an element and all it holds, other than an untransformed group
// (a frame: the layers and the passes with their presentation attributes,
// kept around the pieces they hold). The pieces' text is cut from the markup
// as it stands, so a band's document says of each piece exactly what the
// whole one says.

/** Where a piece paints, in drawing units. */
interface PieceBox {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** The drawing's markup in document order: frames' tags always written, pieces written when a band holds them. */
export type MarkupPart = { kind: "frame"; text: string } | ({ kind: "piece"; text: string; clipSafe: boolean } & PieceBox);

/** How far a stroke may paint past its geometry, in stroke widths (round and miter joins, square caps). */
const STROKE_REACH = 2;
/** Above and below a text's baseline, in font sizes: ascent, descent and a shifted subscript. */
const TEXT_ABOVE = 1.6;
const TEXT_BELOW = 1.2;
/** A character's advance at most, in font sizes (a full-width one is one), and the room left at a text's ends. */
const TEXT_ADVANCE = 1.1;
const TEXT_END_ROOM = 1;
const DEFAULT_FONT_SIZE = 16;
const EVERYWHERE: PieceBox = { left: -Infinity, right: Infinity, top: -Infinity, bottom: Infinity };
const NOWHERE: PieceBox = { left: Infinity, right: -Infinity, top: Infinity, bottom: -Infinity };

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
function translation(transform: string | undefined): [number, number] | null {
  if (transform === undefined) return [0, 0];
  const m = /^\s*translate\(([^)]*)\)\s*$/.exec(transform);
  if (!m) return null;
  const v = numbers(m[1]);
  return v.length === 1 || v.length === 2 ? [v[0], v[1] ?? 0] : null;
}

/** The points a path's outline can reach: its points and control points (arcs by their radius); null for a command this reader does not know. */
function pathPoints(d: string): { xs: number[]; ys: number[] } | null {
  if (/[^MLHVCSQTAZmlhvcsqtaz\d\s,.eE+-]/.test(d)) return null;
  const xs: number[] = [];
  const ys: number[] = [];
  let x = 0;
  let y = 0;
  let startX = 0;
  let startY = 0;
  for (const m of d.matchAll(/([MLHVCSQTAZmlhvcsqtaz])([^MLHVCSQTAZmlhvcsqtaz]*)/g)) {
    const cmd = m[1];
    const v = numbers(m[2]);
    const rel = cmd === cmd.toLowerCase();
    const upper = cmd.toUpperCase();
    const step = { M: 2, L: 2, T: 2, H: 1, V: 1, C: 6, S: 4, Q: 4, A: 7, Z: 0 }[upper]!;
    if (upper === "Z") {
      x = startX;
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
        xs.push(x);
        continue;
      }
      if (upper === "V") {
        y = args[0] + oy;
        ys.push(y);
        continue;
      }
      if (upper === "A") {
        const r = Math.max(Math.abs(args[0]), Math.abs(args[1]));
        xs.push(x - r, x + r);
        ys.push(y - r, y + r);
        x = args[5] + ox;
        y = args[6] + oy;
        xs.push(x - r, x + r);
        ys.push(y - r, y + r);
        continue;
      }
      for (let j = 0; j < step; j += 2) {
        xs.push(args[j] + ox);
        ys.push(args[j + 1] + oy);
      }
      x = args[step - 2] + ox;
      y = args[step - 1] + oy;
      if (upper === "M" && i === 0) {
        startX = x;
        startY = y;
      }
    }
  }
  return { xs, ys };
}

/** Inherited presentation that decides how far a piece paints past its geometry. */
interface Reach {
  strokeWidth: number;
  stroked: boolean;
  fontSize: number;
  anchor: string;
  /** The moves of the groups above, summed. */
  dx: number;
  dy: number;
}

function reachOf(tag: Tag, parent: Reach): Reach {
  const a = tag.attrs;
  const [dx, dy] = translation(a.transform) ?? [NaN, NaN];
  return {
    strokeWidth: a["stroke-width"] !== undefined ? number(a["stroke-width"], parent.strokeWidth) : parent.strokeWidth,
    stroked: a.stroke !== undefined ? a.stroke !== "none" : parent.stroked,
    fontSize: a["font-size"] !== undefined ? number(a["font-size"], parent.fontSize) : parent.fontSize,
    anchor: a["text-anchor"] ?? parent.anchor,
    dx: parent.dx + dx,
    dy: parent.dy + dy,
  };
}

/** The characters of a text element's content, a reference counted as one. */
function textLength(markup: string, open: Tag, close: Tag | undefined): number {
  const inner = markup.slice(open.end, close?.start ?? open.end);
  return [...inner.replace(/<[^>]*>/g, "").replace(/&[^;\s]*;/g, "x")].length;
}

/** Where an element paints, without what it holds; null when it paints somewhere this reader cannot tell. */
function ownBox(tag: Tag, reach: Reach, chars: number): PieceBox | null {
  const a = tag.attrs;
  const at = (xs: number[] | null, ys: number[] | null, pad: number): PieceBox | null =>
    xs && ys && xs.length > 0 && ys.length > 0 && [...xs, ...ys].every(Number.isFinite)
      ? { left: Math.min(...xs) - pad, right: Math.max(...xs) + pad, top: Math.min(...ys) - pad, bottom: Math.max(...ys) + pad }
      : null;
  const stroke = reach.stroked ? reach.strokeWidth * STROKE_REACH + 1 : 1;
  switch (tag.name) {
    case "g":
      return NOWHERE;
    case "line":
      return at([number(a.x1, 0), number(a.x2, 0)], [number(a.y1, 0), number(a.y2, 0)], stroke);
    case "rect": {
      const [x, y] = [number(a.x, 0), number(a.y, 0)];
      return at([x, x + number(a.width, 0)], [y, y + number(a.height, 0)], stroke);
    }
    case "circle":
    case "ellipse": {
      const [cx, cy] = [number(a.cx, 0), number(a.cy, 0)];
      const [rx, ry] = tag.name === "circle" ? [number(a.r, 0), number(a.r, 0)] : [number(a.rx, 0), number(a.ry, 0)];
      return at([cx - rx, cx + rx], [cy - ry, cy + ry], stroke);
    }
    case "polygon":
    case "polyline": {
      const v = numbers(a.points);
      return at(
        v.filter((_, i) => i % 2 === 0),
        v.filter((_, i) => i % 2 === 1),
        stroke,
      );
    }
    case "path": {
      const points = pathPoints(a.d ?? "");
      return at(points?.xs ?? null, points?.ys ?? null, stroke);
    }
    case "tspan":
    case "text": {
      // a run within its text, moved by a fraction of an em at most: the text's box holds it
      if (tag.name === "tspan") return a.x === undefined && a.y === undefined ? NOWHERE : null;
      const [x, y] = [number(a.x, 0), number(a.y, 0)];
      const size = reach.fontSize;
      const width = chars * size * TEXT_ADVANCE;
      const room = size * TEXT_END_ROOM;
      const left = reach.anchor === "middle" ? x - width / 2 : reach.anchor === "end" ? x - width : x;
      return { left: left - room, right: left + width + room, top: y - TEXT_ABOVE * size, bottom: y + TEXT_BELOW * size };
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
  const base: Reach = { strokeWidth: 1, stroked: false, fontSize: DEFAULT_FONT_SIZE, anchor: "start", dx: 0, dy: 0 };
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
    const box = { ...NOWHERE };
    let known = true;
    const inner: { reach: Reach; open: number }[] = [];
    let j = i;
    do {
      const t = tags[j];
      if (t.closing) {
        const { reach, open } = inner.pop()!;
        const own = ownBox(tags[open], reach, tags[open].name === "text" ? textLength(markup, tags[open], t) : 0);
        if (!own || !Number.isFinite(reach.dx) || !Number.isFinite(reach.dy)) known = false;
        else {
          box.left = Math.min(box.left, own.left + reach.dx);
          box.right = Math.max(box.right, own.right + reach.dx);
          box.top = Math.min(box.top, own.top + reach.dy);
          box.bottom = Math.max(box.bottom, own.bottom + reach.dy);
        }
      } else {
        const reach = reachOf(t, inner[inner.length - 1]?.reach ?? parent);
        if (t.selfClosing) {
          const own = ownBox(t, reach, 0);
          if (!own || t.name === "text") known = false;
          else {
            box.left = Math.min(box.left, own.left + reach.dx);
            box.right = Math.max(box.right, own.right + reach.dx);
            box.top = Math.min(box.top, own.top + reach.dy);
            box.bottom = Math.max(box.bottom, own.bottom + reach.dy);
          }
        } else inner.push({ reach, open: j });
      }
      j++;
    } while (inner.length > 0 && j < tags.length);
    if (inner.length > 0) return null;
    const end = tags[j - 1].end;
    // a plain filled rectangle paints the same rows however it is clipped
    const clipSafe = tag.name === "rect" && j === i + 2 && !reachOf(tag, parent).stroked && tag.attrs.rx === undefined && tag.attrs.ry === undefined;
    const reach = known && box.top <= box.bottom && box.left <= box.right ? box : EVERYWHERE;
    parts.push({ kind: "piece", text: markup.slice(tag.start, end), ...reach, clipSafe });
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
