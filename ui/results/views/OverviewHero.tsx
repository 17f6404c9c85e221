// The band across the top of the results page: the conclusion in one number
// and one sentence, the figure tiles and the key finding.
import { memo, type ReactElement, type ReactNode } from "react";
import { formatIdList } from "../../document/idFormat";
import { formatTime } from "../../document/probFormat";
import type { TreeAnalysis } from "../../document/engineTypes";
import type { Project } from "../../document/treeModel";
import { MONO_FONT, theme } from "../../drawing/theme";
import { TermHelp } from "../derivations/formulas";
import { formatSignificant, isZeroHitEstimate, monteCarloTexts, qualitativeRoad, topProbabilityText } from "../resultHelpers";
import { NodeIdLabel } from "../resultLabels";
import { DerivationButton } from "../derivations/DerivationBoard";
import { methodBadge, sharePercent, type DominantCutSet } from "../overviewFacts";
import { keptCriticalEvent, keptDominantCutSet } from "../resultFacts";
import { groupDigits } from "../derivations/derivationModel";

interface OverviewHeroProps {
  result: TreeAnalysis;
  project: Project;
  dynamic: boolean;
  onOpenDerivation: (() => void) | null;
}

function Tile({ label, term, value, sub, accent = false }: { label: string; term: string; value: string; sub?: string; accent?: boolean }): ReactElement {
  return (
    <div style={{ minWidth: 108, padding: "8px 12px", border: `1px solid ${theme.hairline}`, borderRadius: 9, background: "#fff" }} data-tile={label}>
      <div style={{ fontSize: 11.5, color: theme.ink2, display: "flex", alignItems: "center" }}>
        {label}
        <TermHelp term={term} />
      </div>
      <div style={{ fontFamily: MONO_FONT, fontWeight: 700, fontSize: value.length > 10 ? 13 : 17, color: accent ? theme.accent : theme.ink }}>{value}</div>
      {/* wraps within the tile's value width rather than widening the tile */}
      {sub && <div style={{ fontSize: 11, color: theme.ink3, maxWidth: 132, lineHeight: 1.35 }}>{sub}</div>}
    </div>
  );
}

/** What the dominant cut set's share is a share of, and how many sets are as probable. */
function dominantNote(dominant: DominantCutSet): string {
  const share = "占各割集概率之和的 " + sharePercent(dominant.share);
  return dominant.ties > 0 ? "与另外 " + groupDigits(dominant.ties) + " 组概率相同、并列最大；" + share : share;
}

function mttfText(result: TreeAnalysis): string {
  const mttf = result.quantitative?.mttf;
  if (mttf?.kind === "finite") return formatSignificant(mttf.value, 4);
  return mttf?.kind === "infinite" ? "∞" : "—";
}

/** Drawn again only for another result, project or derivation (not when the curve or the state view arrives). */
export const OverviewHero = memo(function OverviewHero({ result, project, dynamic, onOpenDerivation }: OverviewHeroProps): ReactElement {
  const q = result.quantitative;
  // passes over every cut set, made once per result (usually before the page opens)
  const dominant = keptDominantCutSet(result, dynamic);
  const critical = keptCriticalEvent(result);
  const taskTime = project.taskTime;
  const name = project.meta.name || "事故树";
  // a Monte Carlo estimate without a hit states its bound, never 0
  const top = topProbabilityText(result, project) ?? "";
  const zeroHit = isZeroHitEstimate(result);
  const estimate =
    q && typeof q.top_probability_std_error === "number"
      ? monteCarloTexts(q.top_probability, q.top_probability_std_error, project, q.monte_carlo_reason)
      : null;
  let sentence: ReactNode;
  if (q) {
    sentence =
      "任务时间 T=" +
      (taskTime === undefined ? "—" : formatTime(taskTime)) +
      " 内，顶事件发生概率 " +
      top +
      (zeroHit ? "（采样 0 命中，95% 上界）" : estimate ? "（蒙特卡洛估计，± 为 95% 置信区间半宽）" : "") +
      (dominant ? "；主导割集 {" + formatIdList(dominant.ids) + "}（" + dominantNote(dominant) + "）" : "") +
      "。";
  } else {
    sentence = "缺基本事件发生概率，本次仅定性分析（见下方明细）。";
  }
  return (
    <div
      data-testid="overview-hero"
      style={{ background: "linear-gradient(180deg, #fdf5fa, #fff)", borderBottom: `1px solid ${theme.hairline}`, padding: "16px 18px", borderRadius: 11 }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
        <span style={{ fontWeight: 700, fontSize: 16, color: theme.ink }}>{name}</span>
        <span style={{ fontSize: 11, padding: "1px 8px", borderRadius: 9, background: theme.accentSoft, color: theme.accent }}>
          {qualitativeRoad(project, result) === "sampled" ? "蒙特卡洛近似" : methodBadge(result, dynamic)}
        </span>
        <span style={{ flex: 1 }} />
        {onOpenDerivation && <DerivationButton label="顶概率演算过程" onClick={onOpenDerivation} />}
      </div>
      {q ? (
        <div style={{ marginTop: 10 }}>
          <div style={{ fontSize: 12, color: theme.ink2 }}>顶事件不可靠度 F(T{taskTime !== undefined ? "=" + taskTime : ""})</div>
          <div style={{ fontSize: 38, fontWeight: 800, fontFamily: MONO_FONT, color: theme.accent, lineHeight: 1.2 }} data-testid="hero-top">
            {top}
          </div>
          {estimate && (
            <div style={{ fontSize: 12, color: theme.ink2 }} data-testid="hero-estimate-note">
              {estimate.note}
            </div>
          )}
        </div>
      ) : (
        <div style={{ marginTop: 10, fontSize: 20, fontWeight: 700, color: theme.ink2 }}>仅定性分析</div>
      )}
      <div style={{ marginTop: 6, fontSize: 13, color: theme.ink2 }}>{sentence}</div>
      <div style={{ display: "flex", flexWrap: "wrap", gap: 8, marginTop: 12 }}>
        {q && <Tile label="顶概率" term="topProb" value={top} accent />}
        {q && <Tile label="MTTF" term="mttf" value={mttfText(result)} />}
        {!dynamic && <Tile label="最小割集" term="cutSet" value={groupDigits(result.min_cut_sets.length)} />}
        {dominant && (
          <Tile
            label="主导割集"
            term="dominantCutSet"
            value={"{" + formatIdList(dominant.ids) + "} · " + sharePercent(dominant.share)}
            sub={(dominant.ties > 0 ? "另有 " + groupDigits(dominant.ties) + " 组并列；" : "") + "占割集概率之和"}
          />
        )}
      </div>
      {critical && critical.value > 0 && (
        <div style={{ marginTop: 12, padding: "8px 12px", borderRadius: 8, background: theme.accentSoft, fontSize: 13, color: theme.ink }}>
          {critical.tied.length > 1 ? (
            <>
              关键发现：临界重要度并列最高的是{" "}
              {critical.tied.map((id, i) => (
                <span key={id}>
                  {i > 0 ? "、" : ""}
                  <b style={{ color: theme.accent }}>
                    <NodeIdLabel id={id} />
                  </b>
                </span>
              ))}
              （均为 {formatSignificant(critical.value, 3)}），是优先改进对象。
            </>
          ) : (
            <>
              关键发现：临界重要度最高的是{" "}
              <b style={{ color: theme.accent }}>
                <NodeIdLabel id={critical.event} />
              </b>
              （{formatSignificant(critical.value, 3)}），是优先改进对象。
            </>
          )}
        </div>
      )}
      {critical && !(critical.value > 0) && (
        <div
          data-testid="no-critical-event"
          style={{ marginTop: 12, padding: "8px 12px", borderRadius: 8, background: theme.panel, fontSize: 13, color: theme.ink2 }}
        >
          各事件的临界重要度均为 0：顶事件概率不随任何单个基本事件变化，没有可优先改进的事件。
        </div>
      )}
    </div>
  );
});
