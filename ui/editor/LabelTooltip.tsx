// The full label of a hovered node, in a dark box centred above it. The box takes the width of
// its text (at most 300 pixels) wherever it stands and is moved sideways to stay inside the
// canvas, so that near an edge it neither runs out of view nor narrows to a column.
import { type ReactElement, useLayoutEffect, useRef, useState } from "react";
import { theme } from "../drawing/theme";

const EDGE = 4;

/** The left edge of a box `width` wide centred at `x`, kept `EDGE` inside 0..`areaWidth` where it fits. */
export function tooltipLeft(x: number, width: number, areaWidth: number): number {
  const left = x - width / 2;
  return Math.max(EDGE, Math.min(left, areaWidth - EDGE - width));
}

export function LabelTooltip({ text, x, y, areaWidth }: { text: string; x: number; y: number; areaWidth: number }): ReactElement {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState<number | null>(null);
  // Its width follows its text alone: measured once per text, not on every camera step.
  useLayoutEffect(() => {
    const w = box.current?.offsetWidth;
    if (w !== undefined) setWidth(w);
  }, [text]);
  return (
    <div
      ref={box}
      role="tooltip"
      style={{
        position: "absolute",
        left: width === null ? x : tooltipLeft(x, width, areaWidth),
        top: y,
        transform: width === null ? "translate(-50%, -100%)" : "translateY(-100%)",
        width: "max-content",
        maxWidth: 300,
        background: theme.ink,
        color: "#fff",
        fontSize: 11,
        padding: "4px 8px",
        borderRadius: 5,
        pointerEvents: "none",
        wordBreak: "break-all",
        boxSizing: "border-box",
        visibility: width === null ? "hidden" : undefined,
      }}
    >
      {text}
    </div>
  );
}
