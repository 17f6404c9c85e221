// The SVG symbols of gates and events, their labels and connectors: one
// drawing shared by the canvas, the pickers and the static tree document.
import type { ReactElement, ReactNode } from "react";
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

/** An id whose trailing digits are drawn as a subscript (X1 reads X with a subscript 1). */
export function SvgSubscriptId({ id, minPx = 0, basePx = 11 }: { id: string; minPx?: number; basePx?: number }): ReactElement {
  const text = xmlSafeText(id);
  const m = /^(.*?)(\d+)$/.exec(text);
  if (!m) return <>{text}</>;
  // a drawing for print keeps its digits at least minPx high (of a text of basePx)
  const size = minPx > 0.72 * basePx ? minPx : "0.72em";
  return (
    <>
      {m[1]}
      <tspan fontSize={size} dy="0.16em">
        {m[2]}
      </tspan>
    </>
  );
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
export function GateSymbol({ type, k, denom, cx, cy, color = theme.brand, minText = 0 }: GateSymbolProps): ReactElement {
  const fs = (px: number) => Math.max(px, minText);
  const outline = { fill: "#fff", stroke: color, strokeWidth: 1.6, strokeLinejoin: "round" as const };
  const mark = { fill: "none", stroke: color, strokeWidth: 1.4, strokeLinecap: "round" as const };
  let body: ReactNode;
  switch (type) {
    case "and":
      body = (
        <>
          <path d={AND_DOME} {...outline} />
          <circle cx={0} cy={-1} r={2.1} fill={color} />
        </>
      );
      break;
    case "vote":
      body = (
        <>
          <path d={OR_DOME} {...outline} />
          <text x={0} y={3} textAnchor="middle" fontSize={fs(9)} fontWeight={600} fontFamily={MONO_FONT} fill={color}>
            {`${k ?? 1}/${denom ?? "n"}`}
          </text>
        </>
      );
      break;
    case "inhibit":
      body = <polygon points="0,-16 16,-8 16,8 0,16 -16,8 -16,-8" {...outline} />;
      break;
    case "pand":
      body = (
        <>
          <path d={AND_DOME} {...outline} />
          <path d="M-16 16 L0 -16 L16 16" {...mark} strokeWidth={1.3} strokeLinejoin="round" />
        </>
      );
      break;
    case "seq":
      body = (
        <>
          <rect x={-20} y={-16} width={40} height={32} rx={3} {...outline} />
          <text x={-15} y={4} fontSize={fs(9)} fontWeight={700} fontFamily={SANS_FONT} fill={color}>
            SEQ
          </text>
          <path d="M7 1 h9 M12 -3 l4 4 l-4 4" {...mark} strokeWidth={1.3} strokeLinejoin="round" />
        </>
      );
      break;
    case "spare":
      body = (
        <>
          <rect x={-22} y={-16} width={44} height={32} rx={3} {...outline} />
          <text x={-19} y={-3} fontSize={fs(8)} fontWeight={700} fontFamily={SANS_FONT} fill={color}>
            SPARE
          </text>
          <path d="M8 4 H22 M8 4 V16" {...mark} strokeWidth={1.3} />
        </>
      );
      break;
    case "fdep":
      body = (
        <>
          <rect x={-22} y={-16} width={44} height={32} rx={3} {...outline} />
          <line x1={-22} y1={3} x2={22} y2={3} {...mark} strokeWidth={1.3} />
          <path d="M-22 3 L-22 16 L-13 9 Z" {...mark} strokeWidth={1.3} strokeLinejoin="round" />
          <text {...(fs(7) > 7 ? { x: 21, textAnchor: "end" } : { x: -2 })} y={12} fontSize={fs(7)} fontWeight={700} fontFamily={SANS_FONT} fill={color}>
            FDEP
          </text>
        </>
      );
      break;
    default:
      body = (
        <>
          <path d={OR_DOME} {...outline} />
          <path d="M0 -5 v10 M-5 0 h10" {...mark} />
        </>
      );
  }
  return <g transform={`translate(${cx} ${cy})`}>{body}</g>;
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
export function NodeShape({ kind, cx, cy, selected = false, color, boxWidth, radius, condHW, dashed = false }: NodeShapeProps): ReactElement {
  const paint = {
    stroke: selected ? theme.accent : (color ?? theme.brand),
    strokeWidth: selected ? 2.4 : 1.5,
    fill: selected ? theme.accentSoft : "#fff",
    strokeDasharray: dashed ? "4 3" : undefined,
  };
  const r = radius ?? 28;
  switch (kind) {
    case "top":
    case "intermediate": {
      const w = boxWidth ?? 112;
      return <rect x={cx - w / 2} y={cy - 24} width={w} height={48} rx={4} {...paint} />;
    }
    case "basic":
      return <circle cx={cx} cy={cy} r={r} {...paint} />;
    case "undeveloped":
      return <polygon points={`${cx},${cy - r} ${cx + r + 6},${cy} ${cx},${cy + r} ${cx - r - 6},${cy}`} {...paint} strokeLinejoin="round" />;
    case "conditional": {
      const h = condHW ?? 56;
      return <rect x={cx - h} y={cy - 16} width={2 * h} height={32} rx={16} ry={16} {...paint} />;
    }
    case "house":
      return <polygon points={housePoints(cx, cy, r)} {...paint} strokeLinejoin="round" />;
    default:
      return <ellipse cx={cx} cy={cy} rx={36} ry={22} {...paint} />;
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
export function TransferTriangle({ cx, cy, selected = false, dir = "up", color }: TransferTriangleProps): ReactElement {
  const h = TRANSFER_HALF_HEIGHT;
  const w = TRANSFER_WIDTH / 2;
  const points = dir === "up" ? `${cx},${cy - h} ${cx + w},${cy + h} ${cx - w},${cy + h}` : `${cx},${cy + h} ${cx + w},${cy - h} ${cx - w},${cy - h}`;
  return (
    <polygon
      points={points}
      stroke={selected ? theme.accent : (color ?? theme.brand)}
      strokeWidth={selected ? 2.4 : 1.5}
      fill={selected ? theme.accentSoft : "#fff"}
      strokeLinejoin="round"
    />
  );
}

/** An orthogonal connector from (x1, y1) down to the bus, across, and down to (x2, y2). */
export function connectorPath(x1: number, y1: number, busY: number, x2: number, y2: number): string {
  if (Math.abs(x2 - x1) < 0.5) return `M${x1} ${y1} V${y2}`;
  const o = Math.min(7, Math.abs(x2 - x1) / 2, y2 - busY);
  const toward = x2 > x1 ? x2 - o : x2 + o;
  return `M${x1} ${y1} V${busY} H${toward} Q${x2} ${busY} ${x2} ${busY + o} V${y2}`;
}
