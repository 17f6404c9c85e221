import { describe, expect, it } from "vitest";
import { basic, gate, leaf, project, top } from "../../document/testing/projectBuilder";
import { analyseWithEngine, engineCliAvailable } from "../../document/testing/engineCli";
import type { TreeAnalysis } from "../../document/engineTypes";
import type { Project, TreeNode } from "../../document/treeModel";
import { analysisOf } from "../testing";
import { booleanExpansion, booleanFormula, canonicalSum, cutSetDerivation, minimizeSum } from "./cutSetDerivation";

const resultWith = (cutSets: string[][]): TreeAnalysis => analysisOf({ min_cut_sets: cutSets });

const x = (n: number) => basic("X" + n);
const X = (n: number) => "\\mathrm{X}_{" + n + "}";

describe("booleanExpansion and booleanFormula", () => {
  it.each([
    {
      name: "AND over an OR",
      tree: project([top("T", "and", ["X1", "M1"]), gate("M1", "or", ["X2", "X3"]), x(1), x(2), x(3)]),
      formula: X(1) + "(" + X(2) + " + " + X(3) + ")",
      expansion: "X1,X2;X1,X3",
      minimal: "X1,X2;X1,X3",
    },
    {
      name: "absorption",
      tree: project([top("T", "or", ["X1", "M1"]), gate("M1", "and", ["X1", "X2"]), x(1), x(2)]),
      formula: X(1) + " + (" + X(1) + X(2) + ")",
      expansion: "X1;X1,X2",
      minimal: "X1",
    },
    {
      name: "house off under an AND",
      tree: project([top("T", "or", ["M1", "X3"]), gate("M1", "and", ["X1", "H1"]), x(1), x(3), leaf("house", "H1", { state: false })]),
      formula: "(" + X(1) + "\\mathrm{H}_{1}) + " + X(3),
      expansion: "X3",
      minimal: "X3",
    },
    {
      name: "house on under an AND",
      tree: project([top("T", "or", ["M1", "X3"]), gate("M1", "and", ["X1", "H1"]), x(1), x(3), leaf("house", "H1", { state: true })]),
      formula: "(" + X(1) + "\\mathrm{H}_{1}) + " + X(3),
      expansion: "X1;X3",
      minimal: "X1;X3",
    },
    {
      name: "2-out-of-3 vote",
      tree: project([top("T", { type: "vote", k: 2 }, ["X1", "X2", "X3"]), x(1), x(2), x(3)]),
      formula: "\\mathrm{2/3}(" + [X(1), X(2), X(3)].join(",\\ ") + ")",
      expansion: "X1,X2;X1,X3;X2,X3",
      minimal: "X1,X2;X1,X3;X2,X3",
    },
    {
      name: "OR gate with a separate condition",
      tree: project([top("T", "or", ["X1", "X2", "C1"], { condition: "C1" }), x(1), x(2), leaf("conditional", "C1")]),
      formula: "(" + X(1) + " + " + X(2) + ")\\," + "\\mathrm{C}_{1}",
      expansion: "C1,X1;C1,X2",
      minimal: "C1,X1;C1,X2",
    },
    {
      name: "a dynamic gate contributes nothing",
      tree: project([top("T", "or", ["X1", "P1"]), gate("P1", "pand", ["X2", "X3"]), x(1), x(2), x(3)]),
      formula: X(1) + " + " + "(" + X(2) + X(3) + ")",
      expansion: "X1",
      minimal: "X1",
    },
  ])("$name", ({ tree, formula, expansion, minimal }) => {
    expect(booleanFormula(tree, "T", true)).toBe(formula);
    const sum = booleanExpansion(tree)!;
    expect(canonicalSum(sum)).toBe(expansion);
    expect(canonicalSum(minimizeSum(sum))).toBe(minimal);
  });

  it("gives up past the caps and without a top event", () => {
    // 10-out-of-20 vote: 184,756 combinations
    const ids = Array.from({ length: 20 }, (_, i) => "X" + (i + 1));
    const vote = project([top("T", { type: "vote", k: 10 }, ids), ...ids.map((id) => basic(id))]);
    expect(booleanExpansion(vote)).toBeNull();
    // AND of seven 2-input ORs: 128 products at the top, 2^9 = 512 past the per-node cap
    const ors = Array.from({ length: 9 }, (_, i) => gate("M" + i, "or", ["A" + i, "B" + i]));
    const wide = project([
      top(
        "T",
        "and",
        ors.map((g) => g.id),
      ),
      ...ors,
      ...ors.flatMap((g) => g.children!.map((c) => basic(c))),
    ]);
    expect(booleanExpansion(wide)).toBeNull();
    expect(booleanExpansion(project([]))).toBeNull();
  });

  it("caps the formula text of a shared subtree deep in the graph", () => {
    // every gate lists the next one twice: the text doubles at each level
    const nodes: TreeNode[] = [top("T", "or", ["G0", "G0"])];
    for (let i = 0; i < 40; i++) nodes.push(gate("G" + i, "or", i < 39 ? ["G" + (i + 1), "G" + (i + 1)] : ["X1"]));
    const deep = project([...nodes, x(1)]);
    expect(booleanExpansion(deep)).toEqual([["X1"]]);
    expect(booleanFormula(deep, "T", true)).toBeNull();
    const derivation = cutSetDerivation(resultWith([["X1"]]), deep)!;
    expect(derivation.steps[0].label).toBe("由事故树布尔结构求最小割集（BDD 精确求解）");
  });

  it("minimizeSum drops repeats and supersets only", () => {
    expect(minimizeSum([["X1", "X2"], ["X2", "X1"], ["X2", "X3"], ["X1", "X2", "X3"], ["X4"]])).toEqual([["X1", "X2"], ["X2", "X3"], ["X4"]]);
  });

  it("escapes ids that hold TeX markup", () => {
    const tree = project([top("T", "or", ["a}\\x{", "b$_&#%^~"]), basic("a}\\x{"), basic("b$_&#%^~")]);
    expect(booleanFormula(tree, "T", true)).toBe(
      "\\mathrm{a\\}\\backslash{}x\\{} + \\mathrm{b\\$\\_\\&\\#\\%\\text{\\textasciicircum}\\text{\\textasciitilde}}",
    );
  });
});

describe("cutSetDerivation", () => {
  const andOr = project([top("T", "and", ["X1", "M1"]), gate("M1", "or", ["X2", "X3"]), x(1), x(2), x(3)]);

  it("shows the algebra when it reaches the engine's sets", () => {
    const d = cutSetDerivation(
      resultWith([
        ["X1", "X2"],
        ["X1", "X3"],
      ]),
      andOr,
    )!;
    expect(d.title).toBe("最小割集");
    expect(d.steps.map((s) => s.label)).toEqual([
      "顶事件布尔函数（逐层代入逻辑门）",
      "分配律展开为积之和（SOP）：与门相乘、或门相加，得 2 个乘积项",
      "吸收化简：应用吸收律 $A+AB=A$ 删去非最小项",
      "最小割集（共 2 组，示前 2）",
    ]);
    expect(d.steps[0].tex).toBe("T = " + X(1) + "(" + X(2) + " + " + X(3) + ")");
    expect(d.steps[1].tex).toBe("T = " + X(1) + X(2) + " + " + X(1) + X(3));
    expect(d.steps[2].note).toBe("各乘积项互不为超集，无可吸收，2 个即最小割集。");
    expect(d.steps[3].note).toBe("{X₁, X₂}，{X₁, X₃}");
    expect(d.result).toEqual({ text: "共 2 个最小割集" });
  });

  it("names the absorbed products", () => {
    const tree = project([top("T", "or", ["X1", "M1"]), gate("M1", "and", ["X1", "X2"]), x(1), x(2)]);
    const d = cutSetDerivation(resultWith([["X1"]]), tree)!;
    expect(d.steps[2].tex).toBe("\\begin{aligned} T &= " + X(1) + " + " + X(1) + X(2) + " \\\\ &= " + X(1) + " \\end{aligned}");
    expect(d.steps[2].note).toBe("其中 $" + X(1) + X(2) + "$ 各含某更小的乘积项（是其超集），被吸收删去，剩 1 个最小割集。");
  });

  it.each([
    {
      name: "13 leaves",
      tree: project([
        top(
          "T",
          "or",
          Array.from({ length: 13 }, (_, i) => "X" + (i + 1)),
        ),
        ...Array.from({ length: 13 }, (_, i) => x(i + 1)),
      ]),
      sets: Array.from({ length: 13 }, (_, i) => ["X" + (i + 1)]),
      note: "顶事件 = 各逻辑门的布尔组合；共 13 个基本事件，规模较大，此处略去逐项展开。",
    },
    {
      name: "a vote past 400 products",
      tree: project([
        top(
          "T",
          { type: "vote", k: 5 },
          Array.from({ length: 12 }, (_, i) => "X" + (i + 1)),
        ),
        ...Array.from({ length: 12 }, (_, i) => x(i + 1)),
      ]),
      sets: [["X1"]],
      note: "顶事件 = 各逻辑门的布尔组合；共 12 个基本事件。",
    },
    {
      name: "an outcome other than the engine's",
      tree: andOr,
      sets: [["X1"]],
      note: "顶事件 = 各逻辑门的布尔组合；共 3 个基本事件。",
    },
  ])("falls back to the BDD step for $name", ({ tree, sets, note }) => {
    const d = cutSetDerivation(resultWith(sets), tree)!;
    expect(d.steps).toHaveLength(2);
    expect(d.steps[0]).toEqual({ label: "由事故树布尔结构求最小割集（BDD 精确求解）", note });
  });

  it("lists the first eight cut sets and nothing without cut sets", () => {
    const sets = Array.from({ length: 10 }, (_, i) => ["X" + (i + 1)]);
    const tree = project([top("T", "or", sets.flat()), ...sets.flat().map((id) => basic(id))]);
    const last = cutSetDerivation(resultWith(sets), tree)!.steps.at(-1)!;
    expect(last.label).toBe("最小割集（共 10 组，示前 8）");
    expect(last.note).toBe("{X₁}，{X₂}，{X₃}，{X₄}，{X₅}，{X₆}，{X₇}，{X₈} …");
    expect(cutSetDerivation(resultWith([]), tree)).toBeNull();
  });
});

// Random small static trees: and / or / vote / inhibit gates over shared leaves and houses.
function randomTree(seed: number): Project {
  let s = seed;
  const rand = () => (s = (s * 1103515245 + 12345) % 2147483648) / 2147483648;
  const pick = <T>(xs: T[]) => xs[Math.floor(rand() * xs.length)];
  const leaves = Array.from({ length: 2 + Math.floor(rand() * 6) }, (_, i) => basic("X" + (i + 1), { prob: 0.1 }));
  const houses = rand() < 0.4 ? [leaf("house", "H1", { state: rand() < 0.5 })] : [];
  const gates: TreeNode[] = [];
  const gateCount = 1 + Math.floor(rand() * 4);
  for (let g = gateCount - 1; g >= 0; g--) {
    const pool = [...leaves.map((l) => l.id), ...houses.map((h) => h.id), ...gates.map((x) => x.id)];
    const n = 2 + Math.floor(rand() * 3);
    const children = [...new Set(Array.from({ length: n }, () => pick(pool)))];
    if (children.length < 2) children.push(leaves[0].id === children[0] ? leaves[1].id : leaves[0].id);
    const type = pick(["and", "or", "or", "vote"] as const);
    const spec = type === "vote" ? { type, k: 1 + Math.floor(rand() * children.length) } : { type };
    const id = g === 0 ? "T" : "M" + g;
    gates.push(g === 0 ? top(id, spec, children) : gate(id, spec, children));
  }
  return project([gates[gates.length - 1], ...gates.slice(0, -1), ...leaves, ...houses]);
}

describe.skipIf(!engineCliAvailable)("the expansion against the engine", () => {
  it("reaches the engine's minimal cut sets on random small trees", () => {
    let compared = 0;
    for (let seed = 1; seed <= 40; seed++) {
      const tree = randomTree(seed);
      const result = analyseWithEngine(tree);
      const sum = booleanExpansion(tree);
      expect(sum, "seed " + seed).not.toBeNull();
      expect(canonicalSum(minimizeSum(sum!)), "seed " + seed + " " + JSON.stringify(tree.tree.nodes)).toBe(canonicalSum(result.min_cut_sets));
      compared++;
    }
    expect(compared).toBe(40);
  }, 120_000);
});
