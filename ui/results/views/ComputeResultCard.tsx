// The dark notice that drops in over the canvas after a successful compute:
// the top-event probability at once and the way to the full results page.
import { useEffect, useRef, useState, type ReactElement } from "react";
import { ArrowRight, Check, X } from "lucide-react";
import { useDocumentStore } from "../../document/documentStore";
import { useActiveDocSelect } from "../../shell/useActiveDocSelect";
import { useUiStore } from "../../shell/uiStore";
import { CANVAS_AREA_ATTRIBUTE } from "../../shell/ToastHost";
import { MONO_FONT, theme } from "../../drawing/theme";
import { CopyableValue } from "../resultLabels";
import { confidenceInterval, formatProbShort, isZeroHitEstimate, mcTrialsOf, zeroHitBound } from "../resultHelpers";

export const CARD_SHOW_MS = 8000;

export function ComputeResultCard(): ReactElement | null {
  const pulse = useUiStore((s) => s.computePulse);
  const viewMode = useActiveDocSelect((d) => d?.viewMode ?? "model");
  const result = useActiveDocSelect((d) => d?.result ?? null);
  const project = useActiveDocSelect((d) => d?.project ?? null);
  const [point, setPoint] = useState<{ x: number; y: number } | null>(null);
  const timer = useRef<number | null>(null);

  const hide = () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
    setPoint(null);
  };

  useEffect(() => {
    if (pulse === 0) return;
    // the view mode at the moment of the pulse decides (and the analysis view opened before the card shows)
    const analysisShown = () => useDocumentStore.getState().docs[useDocumentStore.getState().activeId]?.viewMode === "analysis";
    if (analysisShown()) return;
    // The pulse comes with a new result, whose views lay out and paint in this frame: the canvas area is
    // measured in the next one, once that layout is done, so that reading it forces none.
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        frame = 0;
        if (analysisShown()) return;
        const area = document.querySelector(`[${CANVAS_AREA_ATTRIBUTE}]`) ?? document.querySelector("main");
        const rect = area?.getBoundingClientRect();
        if (!rect || rect.width === 0) return;
        setPoint({ x: rect.left + rect.width / 2, y: rect.top + 14 });
        if (timer.current !== null) window.clearTimeout(timer.current);
        timer.current = window.setTimeout(() => {
          timer.current = null;
          setPoint(null);
        }, CARD_SHOW_MS);
      });
    });
    return () => {
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, [pulse]);

  useEffect(() => {
    if (viewMode === "analysis") hide();
  }, [viewMode]);

  useEffect(
    () => () => {
      if (timer.current !== null) window.clearTimeout(timer.current);
    },
    [],
  );

  if (!point || !result || !project) return null;
  const q = result.quantitative;
  const zeroHit = isZeroHitEstimate(result);
  return (
    <div
      role="status"
      data-compute-card=""
      style={{ position: "fixed", left: point.x, top: point.y, width: "max-content", transform: "translateX(-50%)", zIndex: 60 }}
    >
      <div
        className="kolve-card-in"
        style={{
          display: "flex",
          alignItems: "center",
          gap: 10,
          padding: "9px 12px 9px 14px",
          background: theme.ink,
          color: "#fff",
          borderRadius: 10,
          boxShadow: "0 12px 30px rgba(16,24,40,.28)",
          fontSize: 12.5,
          whiteSpace: "nowrap",
        }}
      >
        <Check size={16} color="#F4A8D4" strokeWidth={2.6} />
        {q ? (
          <span>
            <span style={{ color: "rgba(255,255,255,.72)" }}>计算完成 · 顶事件概率 </span>
            {zeroHit ? (
              // no hit: the bound, never 0
              <>
                <span style={{ fontWeight: 700, fontFamily: MONO_FONT }}>{"< "}</span>
                <CopyableValue value={zeroHitBound(project)} style={{ fontWeight: 700, fontFamily: MONO_FONT, color: "#fff" }} />
              </>
            ) : typeof q.top_probability_std_error === "number" ? (
              // an estimate: "≈ p ± half-width" of its 95 % interval, or with every trial a hit the bound 1 − 3/N
              q.top_probability === 1 ? (
                <>
                  <span style={{ fontWeight: 700, fontFamily: MONO_FONT }}>{"> "}</span>
                  <CopyableValue value={confidenceInterval(1, 0, mcTrialsOf(project))[0]} style={{ fontWeight: 700, fontFamily: MONO_FONT, color: "#fff" }} />
                </>
              ) : (
                <>
                  <span style={{ fontWeight: 700, fontFamily: MONO_FONT }}>{"≈ "}</span>
                  <CopyableValue value={q.top_probability} style={{ fontWeight: 700, fontFamily: MONO_FONT, color: "#fff" }} />
                  <span style={{ fontFamily: MONO_FONT }}>{" ± " + formatProbShort(1.96 * q.top_probability_std_error, 2)}</span>
                </>
              )
            ) : (
              <CopyableValue value={q.top_probability} style={{ fontWeight: 700, fontFamily: MONO_FONT, color: "#fff" }} />
            )}
          </span>
        ) : (
          <span>计算完成 · 有基本事件未设概率</span>
        )}
        <button
          type="button"
          onClick={() => {
            hide();
            useDocumentStore.getState().setViewMode("analysis");
          }}
          style={{
            display: "inline-flex",
            alignItems: "center",
            gap: 3,
            border: "none",
            background: "transparent",
            color: "#fff",
            textDecoration: "underline",
            textUnderlineOffset: 3,
            cursor: "pointer",
            fontSize: 12.5,
            padding: 0,
            fontFamily: "inherit",
          }}
        >
          查看完整分析
          <ArrowRight size={14} color="#F4A8D4" />
        </button>
        <button
          type="button"
          aria-label="关闭"
          onClick={hide}
          style={{ border: "none", background: "transparent", color: "rgba(255,255,255,.7)", cursor: "pointer", padding: 2, display: "inline-flex" }}
        >
          <X size={14} />
        </button>
      </div>
    </div>
  );
}
