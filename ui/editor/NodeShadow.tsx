// A node's soft shadow drawn without a filter: behind the shape, copies of it
// one unit lower in the shadow's colour, whose strokes of growing width and
// falling opacity step down like a blur of 1.4 units. A filter is run again
// in software for every moved or repainted shape; these copies are only
// painted. Being drawn in scene units, they read the same at every zoom.
import type { ReactElement, ReactNode } from "react";

const SHADOW_COLOUR = "#16202E";

/**
 * The copies' paint, kept in the drawing's own style sheet so that the tiles'
 * pictures (made from the drawing's markup) draw it too. Each band overrides
 * the paint its copy of the shape carries; marks drawn without a fill keep none.
 * Widths hold the shape's own 1.6-unit outline.
 */
export const NODE_SHADOW_CSS = [
  `g[data-shade] * { fill: ${SHADOW_COLOUR}; stroke: ${SHADOW_COLOUR}; stroke-dasharray: none; stroke-linejoin: round; fill-opacity: 0 }`,
  `g[data-shade="1"] * { fill-opacity: 0.04; stroke-width: 2.8px; stroke-opacity: 0.027 }`,
  `g[data-shade="2"] * { stroke-width: 4.6px; stroke-opacity: 0.022 }`,
  `g[data-shade="3"] * { stroke-width: 6.8px; stroke-opacity: 0.01 }`,
  `g[data-shade] [fill="none"] { fill: none }`,
].join("\n");

const BANDS = ["1", "2", "3"] as const;

/** The shadow bands under a shape: nothing reads or hits them. */
function ShadowBands({ children }: { children: ReactNode }): ReactElement {
  return (
    <g data-node-shadow="" transform="translate(0 1)" style={{ pointerEvents: "none" }}>
      {BANDS.map((b) => (
        <g key={b} data-shade={b}>
          {children}
        </g>
      ))}
    </g>
  );
}

/**
 * A shape with its shadow behind it; the hover's glow, when on, is the one
 * filter, and it falls on the shape only.
 */
export function Shadowed({ glow = false, plain = false, children }: { glow?: boolean; plain?: boolean; children: ReactNode }): ReactElement {
  return (
    <>
      {plain ? null : <ShadowBands>{children}</ShadowBands>}
      <g filter={glow ? "url(#nodeHoverGlow)" : undefined}>{children}</g>
    </>
  );
}
