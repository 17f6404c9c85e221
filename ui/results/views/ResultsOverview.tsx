// The overview tab of the results panel: the top-event probability, MTTF, the
// cut and path set counts and the warnings, for static and dynamic results.
import { nodesInOrder } from "../../document/projectModel";
import { memo, type CSSProperties, type ReactElement, type ReactNode } from "react";
import { compareIds, formatProb } from "../../document/analysisClient";
import { formatTime } from "../../document/probFormat";
import type { TreeAnalysis } from "../../document/engineTypes";
import type { Project } from "../../document/projectModel";
import { MONO_FONT, theme } from "../../drawing/theme";
import { TermHelp } from "../derivations/formulas";
import { MttfBlock, NodeIdLabel } from "../resultLabels";
import { constantResult, cutSequencesGaveUpText, isDynamicResult, monteCarloTexts, qualitativeRoad, SETS_NOT_COMPUTED } from "../resultHelpers";
import { keptOrderCounts } from "../resultFacts";

const caption: CSSProperties = { fontSize: 11.5, color: theme.ink2, display: "flex", alignItems: "center" };
const bigValue: CSSProperties = { fontSize: 24, fontWeight: 700, fontFamily: MONO_FONT, color: theme.ink };
const hint: CSSProperties = { fontSize: 11.5, color: theme.ink3 };

export function WarningBox({ children }: { children: ReactNode }): ReactElement {
  return (
    <div
      role="alert"
      style={{
        border: `1px solid ${theme.warn}`,
        background: theme.warnSoft,
        color: "#7A5A12",
        borderRadius: 8,
        padding: "6px 10px",
        fontSize: 12,
        lineHeight: 1.6,
      }}
    >
      {children}
    </div>
  );
}

function MissingWarning({ ids, what }: { ids: readonly string[]; what: string }): ReactElement | null {
  if (ids.length === 0) return null;
  const sorted = [...ids].sort(compareIds);
  return (
    <WarningBox>
      {ids.length + " 个基本事件未设概率，" + what + "不可用："}
      {sorted.map((id) => (
        <span key={id}>
          {" "}
          <NodeIdLabel id={id} />
        </span>
      ))}
    </WarningBox>
  );
}

function DynamicOverview({ result, project }: { result: TreeAnalysis; project: Project }): ReactElement {
  const q = result.quantitative;
  let value: ReactNode;
  if (!q) {
    value = <div style={{ ...bigValue, fontSize: 15, color: theme.ink3 }}>—（有基本事件未设概率）</div>;
  } else if (typeof q.top_probability_std_error !== "number") {
    value = (
      <>
        <div style={bigValue} data-top-probability="">
          {formatProb(q.top_probability)}
        </div>
        <div style={hint}>动态计算 · Markov 求解（整树 CTMC）</div>
      </>
    );
  } else {
    const texts = monteCarloTexts(q.top_probability, q.top_probability_std_error, project, q.monte_carlo_reason);
    value = (
      <>
        <div style={bigValue} data-top-probability="">
          {texts.value}
        </div>
        <div style={hint}>{texts.note}</div>
      </>
    );
  }
  return (
    <>
      <div>
        <div style={caption}>{"顶事件不可靠度 @ 任务时间 T" + (project.taskTime !== undefined ? " = " + formatTime(project.taskTime) : "")}</div>
        {value}
      </div>
      {q ? <MttfBlock mttf={q.mttf} /> : null}
      <DynamicSetCounts result={result} project={project} />
      <MissingWarning ids={result.missing_prob_events} what="概率" />
    </>
  );
}

/** What the dynamic road listed: the cut sequences and path sets, or, for Monte Carlo of a static tree, that none were computed. */
function DynamicSetCounts({ result, project }: { result: TreeAnalysis; project: Project }): ReactElement {
  const row: CSSProperties = { fontSize: 12.5, color: theme.ink2, display: "flex", alignItems: "center", flexWrap: "wrap" };
  if (qualitativeRoad(project, result) === "sampled") {
    return (
      <div style={{ ...row, color: theme.ink3 }} data-set-counts="">
        {SETS_NOT_COMPUTED}。
      </div>
    );
  }
  const gaveUp = result.cut_sequences_approximate && result.min_cut_sequences.length === 0;
  return (
    <div style={row} data-set-counts="">
      最小割序数
      <TermHelp term="cutSeq" />
      {gaveUp ? (
        <span style={{ margin: "0 2px 0 6px", color: theme.ink3 }} title={cutSequencesGaveUpText(result)}>
          未列出（搜索超出上限）
        </span>
      ) : (
        <b style={{ margin: "0 2px 0 6px", color: theme.ink }}>{result.min_cut_sequences.length}</b>
      )}
      <span style={{ marginLeft: 16 }}>最小径集数 </span>
      <b style={{ marginLeft: 4, color: theme.ink }}>{result.min_path_sets.length}</b>
    </div>
  );
}

function StaticOverview({ result, project }: { result: TreeAnalysis; project: Project }): ReactElement {
  const q = result.quantitative;
  const orders = keptOrderCounts(result.min_cut_sets);
  const houses = nodesInOrder(project.tree)
    .filter((n) => n.kind === "house")
    .sort((a, b) => compareIds(a.id, b.id));
  const constant = constantResult(result, orders);
  return (
    <>
      <div style={{ display: "flex", gap: 28, flexWrap: "wrap", alignItems: "flex-start" }}>
        <div>
          <div style={caption}>
            顶事件概率
            <TermHelp term="topProb" />
          </div>
          {q ? (
            <div style={bigValue} data-top-probability="">
              {formatProb(q.top_probability)}
            </div>
          ) : (
            <div style={{ ...bigValue, fontSize: 15, color: theme.ink3 }}>—（有基本事件未设概率）</div>
          )}
        </div>
        {q ? <MttfBlock mttf={q.mttf} /> : null}
      </div>
      <div style={{ fontSize: 12.5, color: theme.ink2, display: "flex", alignItems: "center", flexWrap: "wrap" }} data-set-counts="">
        最小割集数
        <TermHelp term="cutSet" />
        <b style={{ margin: "0 2px 0 6px", color: theme.ink }}>{result.min_cut_sets.length}</b>
        {orders.length > 0 ? "（" + orders.map((o) => o.order + " 阶 ×" + o.count).join("，") + "）" : ""}
        <span style={{ marginLeft: 16 }}>最小径集数 </span>
        <b style={{ marginLeft: 4, color: theme.ink }}>{result.min_path_sets.length}</b>
      </div>
      {houses.length > 0 ? (
        <div style={{ fontSize: 12, color: theme.ink2 }} data-house-switches="">
          {"开关：" + houses.map((h) => h.id + "=" + (h.state ? 1 : 0)).join("\u3000")}
        </div>
      ) : null}
      {constant === "const_false" ? <WarningBox>当前开关设置下顶事件不可能发生（检查屋形事件开关）</WarningBox> : null}
      {constant === "const_true" ? <WarningBox>顶事件必然发生，请检查屋形事件开关设置</WarningBox> : null}
      <MissingWarning ids={result.missing_prob_events} what="概率/重要度" />
    </>
  );
}

/** The overview block of a result: the dynamic one for dynamic trees and every Monte Carlo estimate; drawn again only for another result or project. */
export const ResultsOverview = memo(function ResultsOverview({ result, project }: { result: TreeAnalysis; project: Project }): ReactElement {
  const dynamic = isDynamicResult(project, result);
  return (
    <div data-overview={dynamic ? "dynamic" : "static"} style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      {dynamic ? <DynamicOverview result={result} project={project} /> : <StaticOverview result={result} project={project} />}
    </div>
  );
});
