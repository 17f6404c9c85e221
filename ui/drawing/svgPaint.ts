// Paints the SVG markup this program writes (the static tree drawing: shapes,
// paths, lines, texts, groups moved by translate) onto a 2D canvas, where no
// SVG image can be loaded: in a worker, on an OffscreenCanvas, so that a
// report's figures are rasterised off the page's thread. Only that subset is
// read; an element or attribute outside it is left out of the picture.

interface SvgElement {
  name: string;
  attrs: Record<string, string>;
  children: (SvgElement | string)[];
}

const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };

function unescape(text: string): string {
  if (!text.includes("&")) return text;
  return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|[a-z]+);/g, (whole, name: string) => {
    if (name[0] === "#") {
      const code = name[1] === "x" ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return Number.isFinite(code) ? String.fromCodePoint(code) : whole;
    }
    return ENTITIES[name] ?? whole;
  });
}

const ATTR = /([^\s=/>]+)\s*=\s*("([^"]*)"|'([^']*)')/g;

/** The markup's element tree (no comments, doctype or CDATA in what is read here); throws on markup it cannot read. */
export function parseSvg(text: string): SvgElement {
  const root: SvgElement = { name: "#root", attrs: {}, children: [] };
  const open: SvgElement[] = [root];
  let at = 0;
  while (at < text.length) {
    const lt = text.indexOf("<", at);
    const end = lt < 0 ? text.length : lt;
    if (end > at) {
      const piece = text.slice(at, end);
      if (piece.trim() !== "") open[open.length - 1].children.push(unescape(piece));
    }
    if (lt < 0) break;
    const gt = text.indexOf(">", lt);
    if (gt < 0) throw new Error("SVG: unclosed tag");
    const tag = text.slice(lt + 1, gt);
    at = gt + 1;
    if (tag.startsWith("?") || tag.startsWith("!")) continue;
    if (tag.startsWith("/")) {
      const name = tag.slice(1).trim();
      const top = open.pop();
      if (!top || top.name !== name) throw new Error(`SVG: </${name}> closes no open element`);
      continue;
    }
    const selfClosing = tag.endsWith("/");
    const body = selfClosing ? tag.slice(0, -1) : tag;
    const space = body.search(/\s/);
    const name = space < 0 ? body : body.slice(0, space);
    const attrs: Record<string, string> = {};
    if (space >= 0) for (const m of body.slice(space).matchAll(ATTR)) attrs[m[1]] = unescape(m[3] ?? m[4] ?? "");
    const element: SvgElement = { name, attrs, children: [] };
    open[open.length - 1].children.push(element);
    if (!selfClosing) open.push(element);
  }
  if (open.length !== 1) throw new Error("SVG: unclosed element");
  const svg = root.children.find((c): c is SvgElement => typeof c !== "string" && c.name === "svg");
  if (!svg) throw new Error("SVG: no svg element");
  return svg;
}

/** What the 2D contexts of a canvas and an OffscreenCanvas share, as far as painting goes. */
export type PaintContext = Pick<
  CanvasRenderingContext2D,
  | "save"
  | "restore"
  | "setTransform"
  | "translate"
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "closePath"
  | "arcTo"
  | "ellipse"
  | "rect"
  | "fill"
  | "stroke"
  | "fillText"
  | "measureText"
  | "setLineDash"
  | "fillStyle"
  | "strokeStyle"
  | "lineWidth"
  | "lineJoin"
  | "lineCap"
  | "font"
  | "textAlign"
  | "textBaseline"
>;

/** The presentation attributes an element takes from its parents. */
interface Style {
  fill: string;
  stroke: string;
  strokeWidth: number;
  lineJoin: CanvasLineJoin;
  lineCap: CanvasLineCap;
  dash: number[];
  fontFamily: string;
  fontSize: number;
  fontWeight: string;
  anchor: string;
  baseline: string;
}

const INITIAL: Style = {
  fill: "#000",
  stroke: "none",
  strokeWidth: 1,
  lineJoin: "miter",
  lineCap: "butt",
  dash: [],
  fontFamily: "sans-serif",
  fontSize: 16,
  fontWeight: "normal",
  anchor: "start",
  baseline: "auto",
};

const num = (v: string | undefined, fallback = 0): number => {
  const n = v === undefined ? NaN : parseFloat(v);
  return Number.isFinite(n) ? n : fallback;
};

/** A length in em of `size`, or in user units. */
const length = (v: string | undefined, size: number): number => (v?.endsWith("em") ? num(v) * size : num(v));

function styleOf(a: Record<string, string>, parent: Style): Style {
  const fontSize = a["font-size"] !== undefined ? length(a["font-size"], parent.fontSize) : parent.fontSize;
  return {
    fill: a.fill ?? parent.fill,
    stroke: a.stroke ?? parent.stroke,
    strokeWidth: a["stroke-width"] !== undefined ? num(a["stroke-width"], 1) : parent.strokeWidth,
    lineJoin: (a["stroke-linejoin"] as CanvasLineJoin | undefined) ?? parent.lineJoin,
    lineCap: (a["stroke-linecap"] as CanvasLineCap | undefined) ?? parent.lineCap,
    dash:
      a["stroke-dasharray"] !== undefined
        ? a["stroke-dasharray"] === "none"
          ? []
          : a["stroke-dasharray"]
              .split(/[\s,]+/)
              .filter((s) => s !== "")
              .map((s) => num(s))
        : parent.dash,
    fontFamily: a["font-family"] ?? parent.fontFamily,
    fontSize,
    fontWeight: a["font-weight"] ?? parent.fontWeight,
    anchor: a["text-anchor"] ?? parent.anchor,
    baseline: a["dominant-baseline"] ?? parent.baseline,
  };
}

/** Fills and strokes the current path as SVG does: the fill first, the stroke over it. */
function paintPath(ctx: PaintContext, s: Style, path?: Path2D, fills = true): void {
  if (fills && s.fill !== "none") {
    ctx.fillStyle = s.fill;
    if (path) ctx.fill(path);
    else ctx.fill();
  }
  if (s.stroke !== "none" && s.strokeWidth > 0) {
    ctx.strokeStyle = s.stroke;
    ctx.lineWidth = s.strokeWidth;
    ctx.lineJoin = s.lineJoin;
    ctx.lineCap = s.lineCap;
    ctx.setLineDash(s.dash);
    if (path) ctx.stroke(path);
    else ctx.stroke();
  }
}

function roundedRect(ctx: PaintContext, x: number, y: number, w: number, h: number, rx: number, ry: number): void {
  ctx.beginPath();
  if (rx <= 0 && ry <= 0) {
    ctx.rect(x, y, w, h);
    return;
  }
  const r = Math.min(Math.max(rx, ry), w / 2, h / 2);
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

const fontOf = (s: Style) => `${s.fontWeight} ${s.fontSize}px ${s.fontFamily}`;

/** A text's runs (the text itself and its tspans, each with its own style and vertical shift). */
function textRuns(element: SvgElement, style: Style, dy = 0): { text: string; style: Style; dy: number }[] {
  const runs: { text: string; style: Style; dy: number }[] = [];
  for (const child of element.children) {
    if (typeof child === "string") runs.push({ text: child, style, dy });
    else if (child.name === "tspan") {
      const s = styleOf(child.attrs, style);
      runs.push(...textRuns(child, s, dy + length(child.attrs.dy, s.fontSize)));
    }
  }
  return runs;
}

function paintText(ctx: PaintContext, element: SvgElement, style: Style): void {
  const runs = textRuns(element, style);
  if (runs.length === 0 || style.fill === "none") return;
  const widths = runs.map((r) => {
    ctx.font = fontOf(r.style);
    return ctx.measureText(r.text).width;
  });
  const total = widths.reduce((a, b) => a + b, 0);
  let x = num(element.attrs.x) - (style.anchor === "middle" ? total / 2 : style.anchor === "end" ? total : 0);
  const y = num(element.attrs.y);
  ctx.textAlign = "left";
  ctx.textBaseline = style.baseline === "central" || style.baseline === "middle" ? "middle" : "alphabetic";
  runs.forEach((r, i) => {
    ctx.font = fontOf(r.style);
    ctx.fillStyle = r.style.fill;
    ctx.fillText(r.text, x, y + r.dy);
    x += widths[i];
  });
}

const TRANSLATE = /^\s*translate\(\s*(-?[\d.eE+-]+)(?:[\s,]+(-?[\d.eE+-]+))?\s*\)\s*$/;

function paintElement(ctx: PaintContext, element: SvgElement, parent: Style): void {
  const a = element.attrs;
  const s = styleOf(a, parent);
  const move = a.transform !== undefined ? TRANSLATE.exec(a.transform) : null;
  if (a.transform !== undefined && !move) return;
  if (move) {
    ctx.save();
    ctx.translate(num(move[1]), num(move[2]));
  }
  switch (element.name) {
    case "g":
      for (const child of element.children) if (typeof child !== "string") paintElement(ctx, child, s);
      break;
    case "rect":
      roundedRect(ctx, num(a.x), num(a.y), num(a.width), num(a.height), num(a.rx, num(a.ry)), num(a.ry, num(a.rx)));
      paintPath(ctx, s);
      break;
    case "circle":
      ctx.beginPath();
      ctx.ellipse(num(a.cx), num(a.cy), num(a.r), num(a.r), 0, 0, 2 * Math.PI);
      paintPath(ctx, s);
      break;
    case "ellipse":
      ctx.beginPath();
      ctx.ellipse(num(a.cx), num(a.cy), num(a.rx), num(a.ry), 0, 0, 2 * Math.PI);
      paintPath(ctx, s);
      break;
    case "line":
      ctx.beginPath();
      ctx.moveTo(num(a.x1), num(a.y1));
      ctx.lineTo(num(a.x2), num(a.y2));
      paintPath(ctx, s, undefined, false);
      break;
    case "polygon":
    case "polyline": {
      const n = (a.points ?? "")
        .split(/[\s,]+/)
        .filter((p) => p !== "")
        .map((p) => num(p));
      ctx.beginPath();
      for (let i = 0; i + 1 < n.length; i += 2) (i === 0 ? ctx.moveTo : ctx.lineTo).call(ctx, n[i], n[i + 1]);
      if (element.name === "polygon") ctx.closePath();
      paintPath(ctx, s);
      break;
    }
    case "path":
      if (a.d) paintPath(ctx, s, new Path2D(a.d));
      break;
    case "text":
      paintText(ctx, element, s);
      break;
  }
  if (move) ctx.restore();
}

/** Paints the drawing over a canvas of `width` × `height` pixels, its viewBox filling the canvas. */
export function paintSvg(ctx: PaintContext, svg: SvgElement, width: number, height: number): void {
  const box = (svg.attrs.viewBox ?? "").split(/[\s,]+/).map((v) => num(v));
  const [minX, minY, w, h] = box.length === 4 && box[2] > 0 && box[3] > 0 ? box : [0, 0, width, height];
  ctx.save();
  ctx.setTransform(width / w, 0, 0, height / h, (-minX * width) / w, (-minY * height) / h);
  for (const child of svg.children) if (typeof child !== "string") paintElement(ctx, child, INITIAL);
  ctx.restore();
}
