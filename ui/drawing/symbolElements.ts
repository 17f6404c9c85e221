// The SVG symbols of gates and events, their labels and connectors, as plain
// element records: one drawing shared by the canvas, the pickers (through
// nodeSymbols) and the static tree document.
import { type SvgAttributeValue, type SvgElement, type SvgNode, svgElement } from "./svgElement";
import { MONO_FONT, SANS_FONT, TRANSFER_HALF_HEIGHT, TRANSFER_WIDTH, theme } from "./theme";

// ---------------------------------------------------------------------------
// Text helpers

// Characters that XML 1.0 does not allow in a document (C0 controls other
// than tab, line feed and carriage return, the two non-characters and lone
// surrogates); labels come from files and from the AI, so they are dropped
// before any text reaches the markup.
const XML_INVALID =
  // eslint-disable-next-line no-control-regex
  /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** The text with every character removed that an XML document cannot hold. */
export function xmlSafeText(text: string): string {
  return text.replace(XML_INVALID, "");
}

/** Splits a label into lines of `perLine` code points, at most `maxLines`, with "…" when cut. */
export function wrapLabel(text: string, perLine = 8, maxLines = 2): string[] {
  const chars = Array.from(text);
  const per = Math.max(1, Math.floor(perLine));
  const max = Math.max(1, Math.floor(maxLines));
  const lines: string[] = [];
  for (let i = 0; i < chars.length && lines.length < max; i += per) lines.push(chars.slice(i, i + per).join(""));
  if (chars.length > per * max) {
    lines[max - 1] = chars.slice((max - 1) * per, (max - 1) * per + per - 1).join("") + "…";
  }
  return lines;
}

/**
 * An id whose trailing digits are drawn as a subscript (X1 reads X with a
 * subscript 1): the contents of the text that shows it.
 */
export function subscriptIdNodes(id: string, minPx = 0, basePx = 11): SvgNode[] {
  const text = xmlSafeText(id);
  const m = /^(.*?)(\d+)$/.exec(text);
  if (!m) return [text];
  // a drawing for print keeps its digits at least minPx high (of a text of basePx)
  const size = minPx > 0.72 * basePx ? minPx : "0.72em";
  return [m[1], svgElement("tspan", { "font-size": size, dy: "0.16em" }, [m[2]])];
}

// ---------------------------------------------------------------------------
// Symbols

const AND_DOME = "M-16 16 C-16 -6 -10 -16 0 -16 C10 -16 16 -6 16 16 Z";
const OR_DOME = "M-16 16 C-16 -6 -10 -16 0 -16 C10 -16 16 -6 16 16 Q0 4 -16 16 Z";

export interface GateSymbolProps {
  type: string;
  k?: number;
  denom?: number;
  cx: number;
  cy: number;
  color?: string;
  /** The smallest text drawn (px; a drawing for print raises the symbol's small words to it). */
  minText?: number;
}

/** The logic symbol of a gate centred at (cx, cy), within 32 high. */
export function gateSymbolElement({ type, k, denom, cx, cy, color = theme.brand, minText = 0 }: GateSymbolProps): SvgElement {
  const fs = (px: number) => Math.max(px, minText);
  const outline = { fill: "#fff", stroke: color, "stroke-width": 1.6, "stroke-linejoin": "round" };
  const mark = (width: number, join?: string): Record<string, SvgAttributeValue> => ({
    fill: "none",
    stroke: color,
    "stroke-width": width,
    "stroke-linecap": "round",
    "stroke-linejoin": join,
  });
  const word = (attrs: Record<string, SvgAttributeValue>, px: number, weight: number, font: string, text: string) =>
    svgElement("text", { ...attrs, "font-size": fs(px), "font-weight": weight, "font-family": font, fill: color }, [text]);
  let body: SvgElement[];
  switch (type) {
    case "and":
      body = [svgElement("path", { d: AND_DOME, ...outline }), svgElement("circle", { cx: 0, cy: -1, r: 2.1, fill: color })];
      break;
    case "vote":
      body = [svgElement("path", { d: OR_DOME, ...outline }), word({ x: 0, y: 3, "text-anchor": "middle" }, 9, 600, MONO_FONT, `${k ?? 1}/${denom ?? "n"}`)];
      break;
    case "inhibit":
      body = [svgElement("polygon", { points: "0,-16 16,-8 16,8 0,16 -16,8 -16,-8", ...outline })];
      break;
    case "pand":
      body = [svgElement("path", { d: AND_DOME, ...outline }), svgElement("path", { d: "M-16 16 L0 -16 L16 16", ...mark(1.3, "round") })];
      break;
    case "seq":
      body = [
        svgElement("rect", { x: -20, y: -16, width: 40, height: 32, rx: 3, ...outline }),
        word({ x: -15, y: 4 }, 9, 700, SANS_FONT, "SEQ"),
        svgElement("path", { d: "M7 1 h9 M12 -3 l4 4 l-4 4", ...mark(1.3, "round") }),
      ];
      break;
    case "spare":
      body = [
        svgElement("rect", { x: -22, y: -16, width: 44, height: 32, rx: 3, ...outline }),
        word({ x: -19, y: -3 }, 8, 700, SANS_FONT, "SPARE"),
        svgElement("path", { d: "M8 4 H22 M8 4 V16", ...mark(1.3) }),
      ];
      break;
    case "fdep":
      body = [
        svgElement("rect", { x: -22, y: -16, width: 44, height: 32, rx: 3, ...outline }),
        svgElement("line", { x1: -22, y1: 3, x2: 22, y2: 3, ...mark(1.3) }),
        svgElement("path", { d: "M-22 3 L-22 16 L-13 9 Z", ...mark(1.3, "round") }),
        // a word raised for print grows to the right: it keeps to the box by its right end
        word({ ...(fs(7) > 7 ? { x: 21, "text-anchor": "end" } : { x: -2 }), y: 12 }, 7, 700, SANS_FONT, "FDEP"),
      ];
      break;
    default:
      body = [svgElement("path", { d: OR_DOME, ...outline }), svgElement("path", { d: "M0 -5 v10 M-5 0 h10", ...mark(1.4) })];
  }
  return svgElement("g", { transform: `translate(${cx} ${cy})` }, body);
}

export interface NodeShapeProps {
  kind: string | undefined;
  cx: number;
  cy: number;
  selected?: boolean;
  color?: string;
  boxWidth?: number;
  radius?: number;
  condHW?: number;
  dashed?: boolean;
}

/** The points of the house pentagon around (cx, cy) for radius r. */
export function housePoints(cx: number, cy: number, r: number): string {
  const s = r / 28;
  return [
    [cx, cy - r],
    [cx + 22 * s, cy - 8 * s],
    [cx + 22 * s, cy + r],
    [cx - 22 * s, cy + r],
    [cx - 22 * s, cy - 8 * s],
  ]
    .map(([x, y]) => `${x},${y}`)
    .join(" ");
}

/** The outline of a node around (cx, cy). */
export function nodeShapeElement({ kind, cx, cy, selected = false, color, boxWidth, radius, condHW, dashed = false }: NodeShapeProps): SvgElement {
  const paint = {
    stroke: selected ? theme.accent : (color ?? theme.brand),
    "stroke-width": selected ? 2.4 : 1.5,
    fill: selected ? theme.accentSoft : "#fff",
    "stroke-dasharray": dashed ? "4 3" : undefined,
  };
  const r = radius ?? 28;
  switch (kind) {
    case "top":
    case "intermediate": {
      const w = boxWidth ?? 112;
      return svgElement("rect", { x: cx - w / 2, y: cy - 24, width: w, height: 48, rx: 4, ...paint });
    }
    case "basic":
      return svgElement("circle", { cx, cy, r, ...paint });
    case "undeveloped":
      return svgElement("polygon", { points: `${cx},${cy - r} ${cx + r + 6},${cy} ${cx},${cy + r} ${cx - r - 6},${cy}`, ...paint, "stroke-linejoin": "round" });
    case "conditional": {
      const h = condHW ?? 56;
      return svgElement("rect", { x: cx - h, y: cy - 16, width: 2 * h, height: 32, rx: 16, ry: 16, ...paint });
    }
    case "house":
      return svgElement("polygon", { points: housePoints(cx, cy, r), ...paint, "stroke-linejoin": "round" });
    default:
      return svgElement("ellipse", { cx, cy, rx: 36, ry: 22, ...paint });
  }
}

export interface TransferTriangleProps {
  cx: number;
  cy: number;
  selected?: boolean;
  dir?: "up" | "down";
  color?: string;
}

/** A transfer triangle 34 high and 38 wide; `up` for transfer in, `down` for transfer out. */
export function transferTriangleElement({ cx, cy, selected = false, dir = "up", color }: TransferTriangleProps): SvgElement {
  const h = TRANSFER_HALF_HEIGHT;
  const w = TRANSFER_WIDTH / 2;
  const points = dir === "up" ? `${cx},${cy - h} ${cx + w},${cy + h} ${cx - w},${cy + h}` : `${cx},${cy + h} ${cx + w},${cy - h} ${cx - w},${cy - h}`;
  return svgElement("polygon", {
    points,
    stroke: selected ? theme.accent : (color ?? theme.brand),
    "stroke-width": selected ? 2.4 : 1.5,
    fill: selected ? theme.accentSoft : "#fff",
    "stroke-linejoin": "round",
  });
}

/** An orthogonal connector from (x1, y1) down to the bus, across, and down to (x2, y2). */
export function connectorPath(x1: number, y1: number, busY: number, x2: number, y2: number): string {
  if (Math.abs(x2 - x1) < 0.5) return `M${x1} ${y1} V${y2}`;
  const o = Math.min(7, Math.abs(x2 - x1) / 2, y2 - busY);
  const toward = x2 > x1 ? x2 - o : x2 + o;
  return `M${x1} ${y1} V${busY} H${toward} Q${x2} ${busY} ${x2} ${busY + o} V${y2}`;
}
