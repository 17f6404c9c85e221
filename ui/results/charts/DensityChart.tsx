// The failure density f(t) = dF/dt of the top event over the mission time.
import type { ReactElement } from "react";
import type { CurvePoint } from "../../document/analysisClient";
import { theme } from "../../drawing/theme";
import { curveMethodTag, isZeroHitEstimate } from "../resultHelpers";
import { curveViewNotice, LineChartFrame, useCurveView } from "./CurveChart";
import { curveStep, curveTimeText } from "./lineChartGeometry";

/** "0" for zero, else exponential form with two decimals (3.52e-4). */
export function formatDensity(value: number): string {
  return value === 0 ? "0" : value.toExponential(2);
}

type DensityPoint = CurvePoint & { density: number };

/** The first point with the largest density. */
export function densityPeak(points: readonly DensityPoint[]): DensityPoint {
  let peak = points[0];
  for (const p of points) if (p.density > peak.density) peak = p;
  return peak;
}

export function DensityChart(): ReactElement {
  const view = useCurveView();
  const notice = curveViewNotice(view, "此树无 f(t) 曲线");
  if (notice !== null || view.kind !== "ready") return <>{notice}</>;
  const points = view.points.filter((p): p is DensityPoint => typeof p.density === "number");
  if (points.length === 0) {
    return (
      <div style={{ color: theme.ink3, fontSize: 12, padding: "8px 0" }}>
        本次求解未能给出失效密度（失效样本不足或退化）。可增大采样次数或改用精确求解后重试。
      </div>
    );
  }
  const peak = densityPeak(points);
  return (
    <LineChartFrame
      caption={"顶事件失效密度 f(t)=dF/dt · " + curveMethodTag(view.project, view.result, true)}
      data={points}
      dataKey="density"
      formatValue={formatDensity}
      marker={peak}
      valueName="失效密度 f(t)"
      footer={
        <span data-density-footer="">
          {peak.density > 0
            ? "峰值 f(" + curveTimeText(peak.t, curveStep(view.points)) + ") ≈ " + formatDensity(peak.density) + "／单位时间"
            : // a flat zero has no peak to name (a Monte Carlo run without a failure)
              "各时刻失效密度均为 0" + (isZeroHitEstimate(view.result) ? "（采样 0 命中，低于采样分辨率）" : "")}
        </span>
      }
    />
  );
}
