// The probability of every node with its share of the top probability.
import { SortHeadButton } from "./SortHeadButton";
import { useState, type ReactElement } from "react";
import type { TreeAnalysis } from "../../document/engineTypes";
import { formatNumber12, formatProb } from "../../document/probFormat";
import { RAW_VALUE_ATTRIBUTE } from "../resultLabels";
import { TSV_ATTRIBUTE, TSV_SKIP_ATTRIBUTE } from "./sectionToTsv";
import { nodeOf, type NodeKind, type Project } from "../../document/treeModel";
import { MONO_FONT, theme } from "../../drawing/theme";
import { NodeIdLabel } from "../resultLabels";
import { bodyCell, headCell, numberCell, pillStyle, sortableHead, tableStyle } from "./tableStyles";
import { useStagedRows } from "./useStagedRows";

const KIND_PILLS: Partial<Record<NodeKind, string>> = { top: "顶", intermediate: "中间", basic: "基本", undeveloped: "未展开" };

/** Filled part of a share bar: the node's probability over the top's, at most 1; 0 without a positive top. */
function topShare(probability: number, top: number): number {
  return top > 0 ? Math.min(1, probability / top) : 0;
}

/** Why an answer lists no node probabilities: missing probabilities, a Monte Carlo estimate, or a chain too large or stiff past the top's failure. */
function noNodeProbabilitiesReason(result: TreeAnalysis): string {
  if (!result.quantitative) return "有基本事件未设概率，节点概率不可用";
  if (typeof result.quantitative.top_probability_std_error === "number") return "蒙特卡洛法只估计顶事件概率，未计算各节点概率";
  return "马尔可夫链已精确求得顶事件概率，但逐节点概率需展开的状态空间过大或过于刚性（超出求解上限），未列出";
}

export function NodeProbabilityTable({ result, project }: { result: TreeAnalysis; project: Project }): ReactElement {
  const [ascending, setAscending] = useState(false);
  const shown = useStagedRows(result.node_probabilities.length, result);
  if (result.node_probabilities.length === 0) {
    return (
      <div style={{ fontSize: 12.5, color: theme.ink3 }} data-node-probability-note="">
        {"—（" + noNodeProbabilitiesReason(result) + "）"}
      </div>
    );
  }
  const top = result.quantitative?.top_probability ?? 0;
  const rows = result.node_probabilities
    .filter((p) => nodeOf(project, p.node_id)?.kind !== "conditional")
    .sort((a, b) => (ascending ? a.prob - b.prob : b.prob - a.prob));
  return (
    <table style={tableStyle} data-testid="node-probability-table">
      <thead>
        <tr>
          <th style={headCell} {...{ [TSV_ATTRIBUTE]: "编号\t名称" }}>
            节点
          </th>
          <th style={headCell}>类型</th>
          <th style={{ ...sortableHead, textAlign: "right" }} aria-sort={ascending ? "ascending" : "descending"} onClick={() => setAscending((v) => !v)}>
            <SortHeadButton align="right">
              失效概率{" "}
              <span style={{ color: theme.accent, fontSize: 9 }} {...{ [TSV_SKIP_ATTRIBUTE]: "" }}>
                {ascending ? "▲" : "▼"}
              </span>
            </SortHeadButton>
          </th>
          <th style={{ ...headCell, width: 90 }}>占顶比</th>
        </tr>
      </thead>
      <tbody>
        {rows.slice(0, shown).map((p) => {
          const node = nodeOf(project, p.node_id);
          const pill = node ? KIND_PILLS[node.kind] : undefined;
          return (
            <tr key={p.node_id}>
              <td
                style={{ ...bodyCell, whiteSpace: "nowrap", maxWidth: 240, overflow: "hidden", textOverflow: "ellipsis" }}
                title={node ? node.label : undefined}
                {...{ [TSV_ATTRIBUTE]: p.node_id + "\t" + (node ? node.label : "") }}
              >
                <span style={{ fontFamily: MONO_FONT, fontSize: 11.5, color: theme.ink2, marginRight: 6 }}>
                  <NodeIdLabel id={p.node_id} />
                </span>
                {node ? node.label : p.node_id}
              </td>
              <td style={{ ...bodyCell, whiteSpace: "nowrap" }}>{pill && <span style={pillStyle}>{pill}</span>}</td>
              <td style={{ ...numberCell, fontWeight: 700, color: theme.accent }} {...{ [RAW_VALUE_ATTRIBUTE]: formatNumber12(p.prob) }}>
                {formatProb(p.prob)}
              </td>
              <td style={bodyCell}>
                <div style={{ height: 6, borderRadius: 3, background: theme.well, overflow: "hidden" }}>
                  <div data-share={topShare(p.prob, top)} style={{ height: "100%", width: `${topShare(p.prob, top) * 100}%`, background: theme.accent }} />
                </div>
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
