// A line chart over t drawn as one plain SVG: grid, axes, the curve, a marked
// point and, under the pointer, the nearest point with its values. A few
// hundred elements in one commit, so a results page with two charts opens
// within a frame.
import { memo, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactElement } from "react";
import { theme } from "../../drawing/theme";
import { formatTime } from "../../document/probFormat";
import { chartGeometry, curveStep, curveTimeText, monotonePath, nearestIndex, ticksThatFit, TICK_MARGIN, TICK_SIZE, type Tick } from "./lineChartGeometry";

const AXIS = "#666";
const CURSOR = "#ccc";
const FONT_SIZE = 10;

interface LineChartSvgProps<P extends { t: number }> {
  width: number;
  height: number;
  data: readonly P[];
  dataKey: keyof P & string;
  formatValue: (value: number) => string;
  marker: P;
  /** The value's name in the tooltip, e.g. "F(t)". */
  valueName: string;
}

/** Where a tooltip of `w` × `h` px next to the pointer stays wholly inside the chart. */
export function tooltipPlace(pointer: { x: number; y: number }, w: number, h: number, width: number, height: number): { left: number; top: number } {
  const gap = 10;
  let left = pointer.x + gap;
  if (left + w > width) left = pointer.x - gap - w;
  let top = pointer.y + gap;
  if (top + h > height) top = pointer.y - gap - h;
  return { left: Math.max(0, Math.min(left, width - w)), top: Math.max(0, Math.min(top, height - h)) };
}

/** A label's extent along its axis, estimated from its length (measuring text would lay out the page). */
const labelWidth = (text: string) => text.length * FONT_SIZE * 0.62;
const LABEL_HEIGHT = FONT_SIZE * 1.2;

const tooltipStyle: CSSProperties = {
  position: "absolute",
  pointerEvents: "none",
  margin: 0,
  padding: 10,
  background: "#fff",
  border: `1px solid ${CURSOR}`,
  whiteSpace: "nowrap",
  fontSize: 12,
  zIndex: 1,
};

/**
 * Where a time label centred under its tick at `at` stays inside a chart of
 * `width` px: centred, or ending at the chart's right edge (the last tick, at T,
 * sits 16 px from it, too near for a long label).
 */
export function timeLabelPlace(at: number, text: string, width: number): { x: number; anchor: "middle" | "end" } {
  // the estimate taken a fifth wider: a label a little wider than estimated still ends inside
  const half = (labelWidth(text) * 1.2) / 2;
  return at + half > width - 1 ? { x: width - 1, anchor: "end" } : { x: at, anchor: "middle" };
}

const Axes = memo(function Axes({
  width,
  plot,
  xTicks,
  yTicks,
  formatValue,
}: {
  width: number;
  plot: { left: number; right: number; top: number; bottom: number };
  xTicks: Tick[];
  yTicks: Tick[];
  formatValue: (v: number) => string;
}): ReactElement {
  const xShown = ticksThatFit(xTicks, (t) => labelWidth(formatTime(t.value)));
  const yShown = ticksThatFit(yTicks, () => LABEL_HEIGHT);
  return (
    <>
      <g data-chart-grid="" stroke={theme.hairline} fill="none">
        {yTicks.map((t) => (
          <line key={"h" + t.value} x1={plot.left} x2={plot.right} y1={t.at} y2={t.at} />
        ))}
        {xTicks.map((t) => (
          <line key={"v" + t.value} x1={t.at} x2={t.at} y1={plot.top} y2={plot.bottom} />
        ))}
      </g>
      <g data-chart-axis="x" fontSize={FONT_SIZE}>
        <line x1={plot.left} x2={plot.right} y1={plot.bottom} y2={plot.bottom} stroke={AXIS} fill="none" />
        {xShown.map((t) => {
          const text = formatTime(t.value);
          const place = timeLabelPlace(t.at, text, width);
          return (
            <g key={t.value}>
              <line x1={t.at} x2={t.at} y1={plot.bottom} y2={plot.bottom + TICK_SIZE} stroke={AXIS} fill="none" />
              <text x={place.x} y={plot.bottom + TICK_SIZE + TICK_MARGIN} textAnchor={place.anchor} fill={AXIS}>
                <tspan x={place.x} dy="0.71em">
                  {text}
                </tspan>
              </text>
            </g>
          );
        })}
      </g>
      <g data-chart-axis="y" fontSize={FONT_SIZE}>
        <line x1={plot.left} x2={plot.left} y1={plot.top} y2={plot.bottom} stroke={AXIS} fill="none" />
        {yShown.map((t) => (
          <g key={t.value}>
            <line x1={plot.left - TICK_SIZE} x2={plot.left} y1={t.at} y2={t.at} stroke={AXIS} fill="none" />
            <text x={plot.left - TICK_SIZE - TICK_MARGIN} y={t.at} textAnchor="end" fill={AXIS}>
              <tspan x={plot.left - TICK_SIZE - TICK_MARGIN} dy="0.355em">
                {formatValue(t.value)}
              </tspan>
            </text>
          </g>
        ))}
      </g>
    </>
  );
});

/** The charted value of a point. */
function valueAt<P>(point: P, dataKey: keyof P): number {
  return point[dataKey] as unknown as number;
}

export function LineChartSvg<P extends { t: number }>({ width, height, data, dataKey, formatValue, marker, valueName }: LineChartSvgProps<P>): ReactElement {
  const drawing = useMemo(() => {
    const ts = data.map((p) => p.t);
    const values = data.map((p) => valueAt(p, dataKey));
    const g = chartGeometry(width, height, ts, values);
    const xs = ts.map(g.x);
    const path = monotonePath(xs.map((x, i) => ({ x, y: g.y(values[i]) })));
    return { g, xs, values, path };
  }, [width, height, data, dataKey]);
  const [hover, setHover] = useState<{ index: number; x: number; y: number } | null>(null);
  const { g, xs, values, path } = drawing;
  const active = hover ? data[hover.index] : null;
  const markerValue = valueAt(marker, dataKey);
  const step = curveStep(data);
  // The tooltip's two lines; it does not wrap, so its size follows from them alone.
  const tipTime = active ? "t=" + curveTimeText(active.t, step) : null;
  const tipValue = active && hover ? valueName + " = " + formatValue(values[hover.index]) : null;
  const tip = useRef<HTMLDivElement>(null);
  const [tipSize, setTipSize] = useState<{ w: number; h: number }>({ w: 150, h: 50 });
  useLayoutEffect(() => {
    const el = tip.current;
    if (!el) return;
    const w = el.offsetWidth;
    const h = el.offsetHeight;
    setTipSize((size) => (size.w === w && size.h === h ? size : { w, h }));
  }, [tipTime, tipValue]);

  return (
    <div style={{ position: "relative", width, height }}>
      <svg
        width={width}
        height={height}
        viewBox={`0 0 ${width} ${height}`}
        style={{ display: "block" }}
        data-line-chart=""
        onMouseMove={(e) => {
          const box = e.currentTarget.getBoundingClientRect();
          const x = e.clientX - box.left;
          const y = e.clientY - box.top;
          if (x < g.plot.left || x > g.plot.right || y < g.plot.top || y > g.plot.bottom) return setHover(null);
          const index = nearestIndex(xs, x);
          if (index >= 0) setHover({ index, x, y });
        }}
        onMouseLeave={() => setHover(null)}
      >
        <Axes width={width} plot={g.plot} xTicks={g.xTicks} yTicks={g.yTicks} formatValue={formatValue} />
        {active && <line x1={xs[hover!.index]} x2={xs[hover!.index]} y1={g.plot.top} y2={g.plot.bottom} stroke={CURSOR} />}
        <path data-chart-line={dataKey} d={path} stroke={theme.accent} strokeWidth={2} fill="none" />
        <circle data-chart-marker="" cx={g.x(marker.t)} cy={g.y(markerValue)} r={4} fill={theme.accent} stroke="none" />
        {active && <circle cx={xs[hover!.index]} cy={g.y(values[hover!.index])} r={4} fill={theme.accent} stroke="#fff" strokeWidth={2} />}
      </svg>
      {active && hover && (
        <div ref={tip} role="tooltip" data-chart-tooltip="" style={{ ...tooltipStyle, ...tooltipPlace(hover, tipSize.w, tipSize.h, width, height) }}>
          <p style={{ margin: 0 }}>{tipTime}</p>
          <p style={{ margin: 0, paddingTop: 4, color: theme.accent }}>{tipValue}</p>
        </div>
      )}
    </div>
  );
}
