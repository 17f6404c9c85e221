// The minimal cut sets redone by Boolean algebra for small trees: the top
// event as a formula of its gates, expanded into a sum of products and
// reduced by absorption. The steps are shown only when they reach exactly the
// engine's cut sets; otherwise the derivation names the BDD method.
import { compareIds, formatIdList, texId } from "../../document/idFormat";
import type { TreeAnalysis } from "../../document/engineTypes";
import { childrenOf, conditionChildOf, isGateNode, isLeafNode, nodeOf, type Project, type TreeNode } from "../../document/treeModel";
import { groupDigits, type Derivation, type DerivationStep } from "./derivationModel";

/** Event ids in string order without repeats; [] is "true". */
type Product = string[];
/** A disjunction of products; [] is "false". */
type Sum = Product[];

const EXPANSION_CAP = 400;
const STEP_CAP = 4 * EXPANSION_CAP;
/** Longest formula text shown; a shared subtree deep in the graph doubles it at every level. */
const FORMULA_CAP = 4000;
const SMALL_CUT_SETS = 20;
const SMALL_LEAVES = 12;

class ExpansionTooLarge extends Error {}

const productKey = (p: Product) => p.join(",");

function dedupe(sum: Sum): Sum {
  const seen = new Set<string>();
  return sum.filter((p) => {
    const key = productKey(p);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

function union(a: Product, b: Product): Product {
  return [...new Set([...a, ...b])].sort();
}

function multiply(a: Sum, b: Sum): Sum {
  const out: Sum = [];
  for (const x of a) {
    for (const y of b) {
      out.push(union(x, y));
      if (out.length > STEP_CAP) throw new ExpansionTooLarge();
    }
  }
  return dedupe(out);
}

/** The k-combinations of the items in input order (the first item varying slowest), one at a time. */
function* combinations<T>(items: readonly T[], k: number): Generator<T[]> {
  if (k < 0 || k > items.length) return;
  const pick: number[] = Array.from({ length: k }, (_, i) => i);
  for (;;) {
    yield pick.map((i) => items[i]);
    let i = k - 1;
    while (i >= 0 && pick[i] === items.length - k + i) i--;
    if (i < 0) return;
    pick[i]++;
    for (let j = i + 1; j < k; j++) pick[j] = pick[j - 1] + 1;
  }
}

function voteK(node: TreeNode): number {
  return typeof node.gate?.k === "number" ? node.gate.k : 1;
}

/** The sum of products of the top event, or null past a size cap or without a top event. */
export function booleanExpansion(project: Project): Sum | null {
  const topId = project.tree.topEventId;
  if (!topId || !nodeOf(project, topId)) return null;
  const memo = new Map<string, Sum>();
  const visiting = new Set<string>();

  const expand = (id: string): Sum => {
    const known = memo.get(id);
    if (known) return known;
    const node = nodeOf(project, id);
    if (!node) return [];
    if (node.kind === "house") return node.state ? [[]] : [];
    if (isLeafNode(node)) return [[id]];
    if (!isGateNode(node)) return [];
    const type = node.gate?.type;
    if (type !== "and" && type !== "inhibit" && type !== "or" && type !== "vote") return [];
    // a cycle cannot be expanded; the engine rejects such a tree anyway
    if (visiting.has(id)) throw new ExpansionTooLarge();
    visiting.add(id);
    const children = childrenOf(node);
    let sum: Sum;
    if (type === "and" || type === "inhibit") {
      sum = children.reduce<Sum>((acc, c) => multiply(acc, expand(c)), [[]]);
    } else {
      const condition = conditionChildOf(node);
      const inputs = condition === undefined ? children : children.filter((c) => c !== condition);
      if (type === "or") {
        sum = dedupe(inputs.flatMap(expand));
      } else {
        const collected: Sum = [];
        for (const combo of combinations(inputs, voteK(node))) {
          collected.push(...combo.reduce<Sum>((acc, c) => multiply(acc, expand(c)), [[]]));
          if (collected.length > EXPANSION_CAP) throw new ExpansionTooLarge();
        }
        sum = dedupe(collected);
      }
      if (condition !== undefined) sum = multiply(sum, expand(condition));
    }
    visiting.delete(id);
    if (sum.length > EXPANSION_CAP) throw new ExpansionTooLarge();
    memo.set(id, sum);
    return sum;
  };

  try {
    return expand(topId);
  } catch (e) {
    if (e instanceof ExpansionTooLarge) return null;
    throw e;
  }
}

/** The sum without repeats and without products that contain a smaller product. */
export function minimizeSum(sum: Sum): Sum {
  const unique = dedupe(sum.map((p) => [...new Set(p)].sort()));
  return unique.filter((p) => !unique.some((q) => q.length < p.length && q.every((id) => p.includes(id))));
}

export function canonicalSum(sum: readonly (readonly string[])[]): string {
  return sum
    .map((p) => [...p].sort().join(","))
    .sort()
    .join(";");
}

/**
 * The TeX formula of a node by its gates (or: +, and: juxtaposition), or null
 * when the text would pass `limit` characters.
 */
export function booleanFormula(project: Project, id: string, atTop = false, limit = FORMULA_CAP): string | null {
  const memo = new Map<string, string>();
  const visiting = new Set<string>();
  const write = (nodeId: string, top: boolean): string => {
    const node = nodeOf(project, nodeId);
    if (!node || !isGateNode(node)) return texId(nodeId);
    const known = top ? undefined : memo.get(nodeId);
    if (known !== undefined) return known;
    if (visiting.has(nodeId)) throw new ExpansionTooLarge();
    visiting.add(nodeId);
    const type = node.gate?.type;
    const children = childrenOf(node);
    const condition = type !== "and" && type !== "inhibit" ? conditionChildOf(node) : undefined;
    const inputs = (condition === undefined ? children : children.filter((c) => c !== condition)).map((c) => write(c, false));
    let text: string;
    if (type === "vote") {
      text = "\\mathrm{" + voteK(node) + "/" + inputs.length + "}(" + inputs.join(",\\ ") + ")";
    } else {
      const joined = inputs.join(type === "or" ? " + " : "");
      text = inputs.length <= 1 || (top && condition === undefined) ? joined : "(" + joined + ")";
    }
    if (condition !== undefined) text += "\\," + texId(condition);
    visiting.delete(nodeId);
    if (text.length > limit) throw new ExpansionTooLarge();
    if (!top) memo.set(nodeId, text);
    return text;
  };
  try {
    return write(id, atTop);
  } catch (e) {
    if (e instanceof ExpansionTooLarge) return null;
    throw e;
  }
}

function texProduct(product: readonly string[]): string {
  return product.length === 0 ? "1" : [...product].sort(compareIds).map(texId).join("");
}

function texSum(sum: Sum, most = 8): string {
  if (sum.length === 0) return "0";
  const shown = sum.slice(0, most).map(texProduct).join(" + ");
  return sum.length > most ? shown + " + \\cdots" : shown;
}

function leafCount(project: Project): number {
  return Object.values(project.tree.nodes).filter(isLeafNode).length;
}

function algebraSteps(expansion: Sum, minimal: Sum, formula: string): DerivationStep[] {
  const minimalKeys = new Set(minimal.map(productKey));
  const absorbed = expansion.filter((p) => !minimalKeys.has(productKey(p)));
  const absorption =
    absorbed.length > 0
      ? "其中 " +
        absorbed
          .slice(0, 6)
          .map((p) => "$" + texProduct(p) + "$")
          .join("、") +
        (absorbed.length > 6 ? " 等" : "") +
        " 各含某更小的乘积项（是其超集），被吸收删去，剩 " +
        minimal.length +
        " 个最小割集。"
      : "各乘积项互不为超集，无可吸收，" + minimal.length + " 个即最小割集。";
  return [
    {
      label: "顶事件布尔函数（逐层代入逻辑门）",
      tex: "T = " + formula,
      note: "布尔代数法：或门记作加 $+$、与门记作乘（并置）。下面对该式做分配律展开、再吸收化简即得最小割集。",
    },
    {
      label: "分配律展开为积之和（SOP）：与门相乘、或门相加，得 " + expansion.length + " 个乘积项",
      tex: "T = " + texSum(expansion),
      note: "各括号相乘（分配律）逐项配对；同一项内重复事件按幂等律 $XX=X$ 合并。每个乘积项 = 一个候选割集（该组事件同时发生即致顶）。",
    },
    {
      label: "吸收化简：应用吸收律 $A+AB=A$ 删去非最小项",
      tex: "\\begin{aligned} T &= " + texSum(expansion) + " \\\\ &= " + texSum(minimal) + " \\end{aligned}",
      note: absorption,
    },
  ];
}

export function cutSetDerivation(result: TreeAnalysis, project: Project): Derivation | null {
  const cutSets = result.min_cut_sets;
  if (cutSets.length === 0) return null;
  const leaves = leafCount(project);
  const topId = project.tree.topEventId;
  const small = cutSets.length <= SMALL_CUT_SETS && leaves <= SMALL_LEAVES && !!topId;
  let steps: DerivationStep[] | null = null;
  if (small) {
    const expansion = booleanExpansion(project);
    if (expansion) {
      const minimal = minimizeSum(expansion);
      const formula = canonicalSum(minimal) === canonicalSum(cutSets) ? booleanFormula(project, topId, true) : null;
      if (formula !== null) steps = algebraSteps(expansion, minimal, formula);
    }
  }
  steps ??= [
    {
      label: "由事故树布尔结构求最小割集（BDD 精确求解）",
      note: "顶事件 = 各逻辑门的布尔组合；共 " + leaves + " 个基本事件" + (small ? "" : "，规模较大，此处略去逐项展开") + "。",
    },
  ];
  const count = groupDigits(cutSets.length);
  steps.push({
    label: "最小割集（共 " + count + " 组，示前 " + Math.min(8, cutSets.length) + "）",
    note:
      cutSets
        .slice(0, 8)
        .map((s) => "{" + formatIdList(s) + "}")
        .join("，") + (cutSets.length > 8 ? " …" : ""),
  });
  return { title: "最小割集", steps, result: { text: "共 " + count + " 个最小割集" } };
}
