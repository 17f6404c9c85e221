// The importance measures step by step: structural, Birnbaum and
// Fussell–Vesely, with the most critical event worked through as an example.
import { subscriptId, texId } from "../../document/idFormat";
import type { TreeAnalysis } from "../../document/engineTypes";
import { aligned, CITATIONS, texNumber, type Derivation } from "./derivationModel";
import { formatSignificant, importanceRows, type ImportanceMeasure, type ImportanceRow } from "../resultHelpers";

const LISTED = 6;

/** Values in significant digits: ordinary Birnbaum values would read "0.000" with 3 decimals. */
function valueList(rows: readonly ImportanceRow[], measure: ImportanceMeasure): string {
  const shown = rows
    .slice(0, LISTED)
    .map((r) => {
      const v = r[measure];
      return subscriptId(r.event) + "=" + (v === undefined ? "—" : formatSignificant(v, 3));
    })
    .join("，");
  return "各事件：" + shown + (rows.length > LISTED ? " …" : "");
}

interface Example {
  x: string;
  q: number;
  q0: number;
  q1: number;
  birnbaum: number;
  fv: number;
}

function exampleOf(rows: readonly ImportanceRow[], q: number): Example | null {
  if (!(q > 0)) return null;
  let best: ImportanceRow | null = null;
  for (const r of rows) {
    if (r.birnbaum === undefined || r.fussellVesely === undefined) continue;
    if (!best || r.fussellVesely > best.fussellVesely!) best = r;
  }
  if (!best) return null;
  const q0 = q * (1 - best.fussellVesely!);
  return { x: texId(best.event), q, q0, q1: q0 + best.birnbaum!, birnbaum: best.birnbaum!, fv: best.fussellVesely! };
}

export function importanceDerivation(result: TreeAnalysis): Derivation | null {
  const rows = importanceRows(result);
  if (rows.length === 0) return null;
  const steps: Derivation["steps"] = [
    {
      label: "结构重要度 $I^{\\mathrm{st}}_i$：只看结构、不看概率——事件 $i$ 处在多少个「一票定生死」的关键位置",
      tex: "I^{\\mathrm{st}}_i=\\frac{\\#\\{\\,\\text{使 }i\\text{ 临界的状态}\\,\\}}{2^{\\,n-1}}",
      note:
        "「$i$ 临界」指：固定其余 $n-1$ 个事件的某个开/关组合时，$i$ 一变、顶事件就跟着变（$i$ 是这组合的决定者）；分母 $2^{\\,n-1}$ 是其余事件的组合总数（本树 $n=" +
        result.structural_importance.length +
        "$）。取值 $0\\sim1$，越大越关键。" +
        valueList(rows, "structural"),
      ref: CITATIONS.importance,
    },
  ];
  const quantitative = result.quantitative;
  if (quantitative && rows.some((r) => r.birnbaum !== undefined || r.fussellVesely !== undefined)) {
    const q = quantitative.top_probability;
    const ex = exampleOf(rows, q);
    const birnbaumRows = ["I^{B}_i &= \\frac{\\partial Q}{\\partial q_i}=Q(q_i{=}1)-Q(q_i{=}0)"];
    const fvRows = ["I^{FV}_i &= \\frac{Q-Q(q_i{=}0)}{Q}"];
    if (ex) {
      birnbaumRows.push(
        "I^{B}_{" +
          ex.x +
          "} &= \\underbrace{" +
          texNumber(ex.q1) +
          "}_{Q(q{=}1)} - \\underbrace{" +
          texNumber(ex.q0) +
          "}_{Q(q{=}0)} = " +
          texNumber(ex.birnbaum),
      );
      fvRows.push(
        "I^{FV}_{" + ex.x + "} &= \\frac{" + texNumber(ex.q) + " - " + texNumber(ex.q0) + "}{" + texNumber(ex.q) + "} = " + formatSignificant(ex.fv, 3),
      );
    }
    steps.push(
      {
        label: "概率重要度 $I^{B}_i$（Birnbaum）：把 $i$ 从「必不发生」切到「必发生」，顶概率的增量——顶概率对 $i$ 的敏感度",
        tex: aligned(birnbaumRows),
        note:
          "其中 $Q$＝顶事件概率 $F(T)=" +
          texNumber(q) +
          "$；$q_i$＝事件 $i$ 的发生概率；$Q(q_i{=}1)$、$Q(q_i{=}0)$＝令 $i$ 必发生 / 必不发生时的顶概率。" +
          (ex ? "第二行以临界重要度最高的 $" + ex.x + "$ 为例代入。" : "") +
          valueList(rows, "birnbaum"),
        ref: CITATIONS.importance,
      },
      {
        label: "临界重要度 $I^{FV}_i$（Fussell–Vesely）：顶事件发生的场景里牵涉到 $i$ 的占比——$i$ 的贡献度",
        tex: aligned(fvRows),
        note: "顶事件发生时「$i$ 也在其中」的条件占比；$=1$ 表示每条致顶路径都离不开 $i$。" + valueList(rows, "fussellVesely"),
        ref: CITATIONS.fussellVesely,
      },
    );
  }
  return { title: "重要度", steps };
}
