// The top-event probability of a static tree, step by step: the leaves' q,
// the cut sets' products, and the union of the cut sets by inclusion–exclusion.
import { compareIds, texId } from "../../document/idFormat";
import type { TreeAnalysis } from "../../document/engineTypes";
import type { Project } from "../../document/treeModel";
import { effectiveProb } from "../../document/nodeFacts";
import { eventListRows, type EventRow } from "../tables/eventList";
import { constantResult } from "../resultHelpers";
import { aligned, groupDigits, sumLineOf, texNumber, texNumberShort, texSet, type Derivation, type DerivationStep } from "./derivationModel";

const OVERLAP_LIMIT = 60;
const VDOTS_ROW = "\\vdots\\ & \\qquad \\vdots";
/** Relative size of the omitted overlap orders below which they are called negligible. */
const NEGLIGIBLE_REMAINDER = 1e-3;

const short6 = (x: number) => texNumberShort(x, 6);

function leafQ(row: EventRow, taskTime: number | undefined): number | null {
  return effectiveProb(row.probMode, row.prob, row.rate, taskTime);
}

interface Overlaps {
  pairs: number[];
  triples: number[] | null;
}

/** Products of q over the unions of every pair and triple of sets; null when some q is unknown. */
function overlapTerms(sets: readonly string[][], q: ReadonlyMap<string, number | null>): Overlaps | null {
  const probOf = (ids: Iterable<string>): number | null => {
    let product = 1;
    for (const id of ids) {
      const v = q.get(id);
      if (v === null || v === undefined) return null;
      product *= v;
    }
    return product;
  };
  const pairs: number[] = [];
  for (let i = 0; i < sets.length; i++) {
    for (let j = i + 1; j < sets.length; j++) {
      const p = probOf(new Set([...sets[i], ...sets[j]]));
      if (p === null) return null;
      pairs.push(p);
    }
  }
  if (sets.length < 3) return { pairs, triples: null };
  const triples: number[] = [];
  for (let i = 0; i < sets.length; i++) {
    for (let j = i + 1; j < sets.length; j++) {
      for (let l = j + 1; l < sets.length; l++) {
        const p = probOf(new Set([...sets[i], ...sets[j], ...sets[l]]));
        if (p === null) return null;
        triples.push(p);
      }
    }
  }
  return { pairs, triples };
}

/** Indexes of the `n` largest values, largest first, the earlier one first on ties. */
function mostProbable(values: readonly number[], n: number): number[] {
  const best: number[] = [];
  values.forEach((v, i) => {
    if (best.length === n && v <= values[best[n - 1]]) return;
    let at = best.length;
    while (at > 0 && values[best[at - 1]] < v) at--;
    best.splice(at, 0, i);
    if (best.length > n) best.pop();
  });
  return best;
}

const sum = (xs: readonly number[]) => xs.reduce((a, b) => a + b, 0);
const descending = (xs: readonly number[]) => [...xs].sort((a, b) => b - a);

function unionStep(setProbs: readonly number[], sets: readonly string[][], q: ReadonlyMap<string, number | null>, top: number): DerivationStep {
  const p = sets.length;
  const s1 = sum(setProbs);
  const overlaps = p <= OVERLAP_LIMIT ? (p < 2 ? { pairs: [], triples: null } : overlapTerms(sets, q)) : null;
  if (!overlaps) {
    return {
      label: "顶事件概率：各割集之并（容斥原理；割集过多，示首项）",
      tex: aligned(["P(T) &= \\sum_i P(K_i) - \\sum_{i<j}P(K_i\\cap K_j) + \\cdots", "\\sum_i P(K_i) &= " + sumLineOf(setProbs, short6, short6(s1))]),
      note:
        "共 " +
        groupDigits(p) +
        " 个割集，重叠项数过多、无法逐一展开；上式仅列首项（各割集概率之和），精确解已减去全部重叠，经等价的 BDD 不交化求得 $=" +
        texNumber(top) +
        "$（见下方结论）。",
    };
  }
  const s2 = sum(overlaps.pairs);
  if (s2 === 0) {
    return {
      label: "顶事件概率：各割集之并（两两不相交，首项即精确解）",
      tex: aligned(["P(T) &= P\\!\\left(\\bigcup_i K_i\\right) = \\sum_i P(K_i)", "&= " + sumLineOf(setProbs, short6, texNumber(top))]),
      note: "各最小割集两两不相交、无重叠，故各割集概率之和即为精确解。",
    };
  }
  const rows = [
    "P(T) &= P\\!\\left(\\bigcup_i K_i\\right) = \\sum_i P(K_i) - \\sum_{i<j}P(K_i\\cap K_j) + \\cdots",
    "\\sum_i P(K_i) &= " + sumLineOf(setProbs, short6, short6(s1)),
    "\\sum_{i<j} P(K_i\\cap K_j) &= " + sumLineOf(descending(overlaps.pairs), short6, short6(s2)),
  ];
  const triples = overlaps.triples;
  const s3 = triples ? sum(triples) : 0;
  if (triples) rows.push("\\sum_{i<j<l} P(K_i\\cap K_j\\cap K_l) &= " + sumLineOf(descending(triples), short6, short6(s3)));
  if (p > 3) rows.push(VDOTS_ROW);
  rows.push("P(T) &= " + short6(s1) + " - " + short6(s2) + (triples ? " + " + short6(s3) : "") + (p > 3 ? " - \\cdots" : "") + " = " + texNumber(top));
  // higher orders are called negligible only when the three shown orders nearly reach the exact value
  const remainder = Math.abs(top - (s1 - s2 + s3));
  const higher =
    p > 3
      ? remainder <= NEGLIGIBLE_REMAINDER * Math.abs(top)
        ? "；四阶及以上重叠数值极小，已并入精确解。"
        : "；四阶及以上重叠项此处未列出，已并入精确解。"
      : "，合并即得精确解。";
  return {
    label: "顶事件概率：各割集之并（容斥原理逐阶展开）",
    tex: aligned(rows),
    note:
      '逐阶代入：首项"各割集概率之和"，减"两两同时发生"，加回"三三同时发生"' +
      higher +
      "其中 $K_i\\cap K_j$ 表两割集事件全部同时发生、概率取相应 $q$ 之积（如 $\\{X_1\\}\\cap\\{X_3,X_4\\}=\\{X_1,X_3,X_4\\}\\Rightarrow q_1q_3q_4$）。引擎以等价的 BDD 不交化求得同一结果。",
  };
}

export function topProbabilityDerivation(result: TreeAnalysis, project: Project): Derivation | null {
  const quantitative = result.quantitative;
  if (!quantitative || quantitative.top_probability_std_error != null) return null;
  const top = quantitative.top_probability;
  const taskTime = project.taskTime;
  const leaves = eventListRows(project).filter((r) => r.isLeaf);
  const q = new Map(leaves.map((n) => [n.id, leafQ(n, taskTime)] as const));
  const timed = leaves.some((n) => n.probMode === "rate" && typeof n.rate === "number");
  const qNote =
    leaves
      .slice(0, 6)
      .map((n) => {
        const v = q.get(n.id);
        return "$q(" + texId(n.id) + ") = " + (v === null || v === undefined ? "\\text{—}" : texNumber(v)) + "$";
      })
      .join("，") + (leaves.length > 6 ? " …" : "");

  const qStep: DerivationStep = timed
    ? { label: "基本事件失效概率折算（速率事件按任务时间 T 折算）", tex: "q_i = 1 - e^{-\\lambda_i T}", note: qNote }
    : { label: "基本事件失效概率", note: qNote };
  const resultLine = { tex: "F(T" + (taskTime !== undefined ? "=" + taskTime : "") + ") = " + texNumber(top) };
  // the house events decide the top alone: no cut set, or one that needs no event at all
  const constant = constantResult(result);
  if (constant === "const_false") {
    return {
      title: "顶事件概率",
      steps: [
        qStep,
        {
          label: "没有最小割集：顶事件不可能发生",
          tex: "P(T) = P(\\varnothing) = 0",
          note: "当前屋形事件的开关设置下，没有任何一组基本事件能使顶事件发生，故不列割集、无需容斥，顶事件概率为 0。",
        },
      ],
      result: resultLine,
    };
  }
  if (constant === "const_true") {
    return {
      title: "顶事件概率",
      steps: [
        qStep,
        {
          label: "含空割集：顶事件必然发生",
          tex: "K = \\varnothing \\;\\Rightarrow\\; P(T) = 1",
          note: "当前屋形事件的开关设置下，有一个最小割集是空集（无需任何基本事件发生），顶事件必然发生，概率为 1。",
        },
      ],
      result: resultLine,
    };
  }

  // 100,000 sets: the sums need only the probabilities in order (a typed-array sort), the rows only the three most probable sets
  const sets = result.min_cut_sets;
  const probs = sets.map((_, i) => quantitative.cut_set_probability[i] ?? 0);
  const descendingProbs = [...Float64Array.from(probs).sort().reverse()];
  const shown = mostProbable(probs, 3).map((i) => {
    const set = [...sets[i]].sort(compareIds);
    const factors = set.map((id) => {
      const v = q.get(id);
      return v === null || v === undefined ? "?" : short6(v);
    });
    return "P(" + texSet(set) + ") &= " + factors.join("\\cdot ") + " = " + short6(probs[i]);
  });
  const setRows = ["P(K_i) &= \\prod_{e\\in K_i} q_e", ...shown];
  if (sets.length > 3) setRows.push(VDOTS_ROW);

  const steps: DerivationStep[] = [
    qStep,
    {
      label: "各最小割集概率（共 " + groupDigits(sets.length) + " 组，示概率最大的前 " + Math.min(3, sets.length) + " 条）",
      tex: aligned(setRows),
      note: "其中 $K_i$ 表示第 $i$ 个最小割集——一组底事件，它们同时发生即导致顶事件；$q_e$ 为其成员 $e$ 的失效概率，上式为各成员概率之积（底事件相互独立）。",
    },
    unionStep(descendingProbs, sets, q, top),
  ];
  return { title: "顶事件概率", steps, result: resultLine };
}
