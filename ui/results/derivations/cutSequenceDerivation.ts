// The minimal cut sequences of a dynamic tree grouped by their cut set, with
// every failure order of the small sets marked as leading to the top or not.
import { compareIds, formatIdList, subscriptId } from "../../document/idFormat";
import { formatProb } from "../../document/probFormat";
import type { CutSequence } from "../../document/engineTypes";
import type { Derivation, DerivationStep } from "./derivationModel";

const PERMUTATION_LIMIT = 4;

interface SequenceGroup {
  ids: string[];
  /** Each ordered sequence by its order (ids joined by "→"). */
  ordered: Map<string, { order: string[]; probability: number | null }>;
  unordered: boolean;
  unorderedProb: number | null;
  largest: number;
}

function groupSequences(sequences: readonly CutSequence[]): SequenceGroup[] {
  const groups = new Map<string, SequenceGroup>();
  for (const seq of sequences) {
    const ids = [...new Set(seq.events)].sort(compareIds);
    const key = ids.join("\u0000");
    let group = groups.get(key);
    if (!group) {
      group = { ids, ordered: new Map(), unordered: false, unorderedProb: null, largest: 0 };
      groups.set(key, group);
    }
    if (seq.ordered) group.ordered.set(seq.events.join("→"), { order: seq.events, probability: seq.probability });
    else {
      group.unordered = true;
      group.unorderedProb = seq.probability;
    }
    group.largest = Math.max(group.largest, seq.probability ?? 0);
  }
  return [...groups.values()].sort((a, b) => b.largest - a.largest);
}

function factorial(n: number): number {
  let f = 1;
  for (let i = 2; i <= n; i++) f *= i;
  return f;
}

/** Every order of the items, in lexicographic order of positions. */
function permutations<T>(items: readonly T[]): T[][] {
  if (items.length <= 1) return [[...items]];
  return items.flatMap((item, i) => permutations([...items.slice(0, i), ...items.slice(i + 1)]).map((rest) => [item, ...rest]));
}

const withProb = (p: number | null | undefined) => (typeof p === "number" ? "  " + formatProb(p) : "");
const orderText = (ids: readonly string[]) => ids.map(subscriptId).join("→");

function groupStep(group: SequenceGroup): DerivationStep {
  const size = group.ids.length;
  const step: DerivationStep = { label: "割集 {" + formatIdList(group.ids, " · ") + "}（" + size + " 阶）" };
  if (size <= PERMUTATION_LIMIT) {
    const lines = permutations(group.ids).map((order) => {
      if (group.unordered) return orderText(order) + "  ✓" + withProb(group.unorderedProb);
      const key = order.join("→");
      const listed = group.ordered.get(key);
      return listed ? orderText(order) + "  ✓" + withProb(listed.probability) : orderText(order) + "  ✗";
    });
    step.more = { label: "查看 " + factorial(size) + " 个失效顺序", lines };
  } else {
    step.note = "（共 " + factorial(size) + " 个顺序，仅列致顶者）";
    const lines = group.unordered
      ? [group.ids.map(subscriptId).join(" · ") + "（顺序无关）  ✓" + withProb(group.unorderedProb)]
      : [...group.ordered.values()].map(({ order, probability }) => orderText(order) + "  ✓" + withProb(probability));
    step.more = { label: "列出致顶顺序", lines };
  }
  return step;
}

export function cutSequenceDerivation(result: { min_cut_sequences: readonly CutSequence[] }): Derivation | null {
  const sequences = result.min_cut_sequences;
  if (sequences.length === 0) return null;
  return {
    title: "最小割序",
    steps: [
      {
        label: "动态割序：对每个最小割集枚举失效顺序，取可行且致顶者",
        note: "PAND 只在特定顺序失效；SEQ 强制顺序；冷备件休眠时不能先于主件失效——故部分顺序不成割序。✓ 为引擎判定的致顶割序。",
      },
      ...groupSequences(sequences).map(groupStep),
    ],
    result: { text: "共 " + sequences.length + " 条最小割序" },
  };
}
