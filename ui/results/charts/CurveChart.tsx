// The unreliability chart F(t), the frame it shares with the density chart,
// and the shimmer placeholders of the result views.
import { useEffect, useEffectEvent, useRef, type CSSProperties, type ReactElement, type ReactNode } from "react";
import { useDocumentStore } from "../../document/documentStore";
import { analysisCacheKey, formatProb, type CurvePoint } from "../../document/analysisClient";
import { formatTime } from "../../document/probFormat";
import type { Project } from "../../document/projectModel";
import type { TreeAnalysis } from "../../document/engineTypes";
import { useActiveDoc } from "../../shell/useActiveDoc";
import { theme } from "../../drawing/theme";
import { curveMethodTag, isZeroHitEstimate, zeroHitBound } from "../resultHelpers";
import { LineChartSvg } from "./LineChartSvg";
import { useElementSize } from "../useElementSize";

export function Skeleton({
  width = "100%",
  height = 12,
  radius = 6,
  style,
}: {
  width?: number | string;
  height?: number | string;
  radius?: number;
  style?: CSSProperties;
}): ReactElement {
  return <div className="kolve-shimmer" style={{ width, height, borderRadius: radius, flex: "none", ...style }} />;
}

function ChartSkeleton(): ReactElement {
  return (
    <div data-chart-skeleton="" style={{ display: "flex", flexDirection: "column", gap: 8, height: "100%" }}>
      <Skeleton width={160} height={10} />
      <div
        style={{
          display: "flex",
          flex: 1,
          minHeight: 160,
          position: "relative",
          borderLeft: `1px dashed ${theme.hairline}`,
          borderBottom: `1px dashed ${theme.hairline}`,
        }}
      >
        <div className="kolve-shimmer" style={{ position: "absolute", inset: 8, borderRadius: 8, opacity: 0.7 }} />
      </div>
      <Skeleton width={120} height={10} />
    </div>
  );
}

type CurveView =
  | { kind: "no_result" }
  | { kind: "error"; message: string }
  | { kind: "loading" }
  | { kind: "empty" }
  | { kind: "ready"; points: CurvePoint[]; project: Project; result: TreeAnalysis };

/**
 * The active document's curve for the charts; asks the store for it whenever
 * a result exists and the curve does not belong to the current project.
 */
export function useCurveView(): CurveView {
  const doc = useActiveDoc();
  const docId = useDocumentStore((s) => s.activeId);
  const key = doc ? analysisCacheKey(doc.project) : "";
  const hasResult = !!doc?.result;
  const fresh = !!doc && doc.curve !== null && doc.curveKey === key;
  // Asked when the document, the key or the result changes; the freshness is
  // read then, not reacted to (a curve cleared while it is computed would ask again).
  const askIfStale = useEffectEvent(() => {
    if (hasResult && !fresh) void useDocumentStore.getState().computeCurve(docId, key);
  });
  useEffect(() => askIfStale(), [docId, key, hasResult]);
  if (!doc || !doc.result) return { kind: "no_result" };
  if (doc.curveError && doc.curveError.length > 0 && !doc.curve) return { kind: "error", message: doc.curveError[0] };
  if (!fresh || !doc.curve) return { kind: "loading" };
  if (doc.curve.length === 0) return { kind: "empty" };
  return { kind: "ready", points: doc.curve, project: doc.project, result: doc.result };
}

const hintStyle: CSSProperties = { color: theme.ink3, fontSize: 12, padding: "8px 0" };

/** What a chart shows before its data is ready, or null when it is. */
export function curveViewNotice(view: CurveView, emptyText: string): ReactNode | null {
  switch (view.kind) {
    case "no_result":
      return <div style={hintStyle}>点击『计算』运行分析</div>;
    case "error":
      return <div style={{ ...hintStyle, color: theme.warn }}>{view.message}</div>;
    case "loading":
      return <ChartSkeleton />;
    case "empty":
      return <div style={hintStyle}>{emptyText}</div>;
    default:
      return null;
  }
}

interface LineFrameProps<P> {
  caption: string;
  footer: ReactNode;
  data: P[];
  dataKey: keyof P & string;
  formatValue: (value: number) => string;
  marker: P;
  valueName: string;
}

/** Caption, the line chart over t with one marked point, and a footer. */
export function LineChartFrame<P extends { t: number }>({ caption, footer, data, dataKey, formatValue, marker, valueName }: LineFrameProps<P>): ReactElement {
  const area = useRef<HTMLDivElement>(null);
  const size = useElementSize(area);
  return (
    <div style={{ display: "flex", flexDirection: "column", height: "100%", minHeight: 200, gap: 4 }}>
      <div style={{ fontSize: 11.5, color: theme.ink2 }}>{caption}</div>
      <div ref={area} style={{ flex: 1, minHeight: 160, position: "relative" }}>
        {size && (
          <div style={{ position: "absolute", inset: 0 }}>
            <LineChartSvg
              width={size.width}
              height={size.height}
              data={data}
              dataKey={dataKey}
              formatValue={formatValue}
              marker={marker}
              valueName={valueName}
            />
          </div>
        )}
      </div>
      <div style={{ fontSize: 12, color: theme.ink2, fontFamily: "inherit" }}>{footer}</div>
    </div>
  );
}

export function CurveChart(): ReactElement {
  const view = useCurveView();
  const notice = curveViewNotice(view, "此树无 F(t) 曲线");
  if (notice !== null || view.kind !== "ready") return <>{notice}</>;
  const last = view.points[view.points.length - 1];
  // a Monte Carlo curve without a hit at T is below the sampling's resolution there, not 0
  const atEnd =
    isZeroHitEstimate(view.result) && last.unreliability === 0
      ? " < " + formatProb(zeroHitBound(view.project)) + "（采样 0 命中）"
      : " ≈ " + formatProb(last.unreliability);
  return (
    <LineChartFrame
      caption={"顶事件不可靠度 F(t) · " + curveMethodTag(view.project, view.result, false)}
      data={view.points}
      dataKey="unreliability"
      formatValue={formatProb}
      marker={last}
      valueName="不可靠度 F(t)"
      footer={<span data-curve-footer="">{"F(T=" + (view.project.taskTime === undefined ? "" : formatTime(view.project.taskTime)) + ")" + atEnd}</span>}
    />
  );
}
