import { describe, expect, it } from "vitest";
import { buildAnalysisRequest } from "../../document/analysisClient";
import { instantiateTemplate, templateList, defaultProject } from "../../document/projectTemplates";
import { addConditionEvent, setNodeGate, type Project, type TreeNode } from "../../document/treeModel";
import { basic, gate, leaf, project, top } from "../../document/testing/projectBuilder";
import { galileoNumber, toGalileoDft, EMPTY_TREE_MESSAGE } from "./galileoDft";
import { galileoToProject, galileoToTree, readGalileo } from "../testing/galileoReader";
import { analyseTreeWithEngine, curveWithEngine, engineCliAvailable } from "../../document/testing/engineCli";

const textOf = (p: Project) => {
  const r = toGalileoDft(p);
  if (!r.ok) throw new Error(r.errors.join("; "));
  return r.text;
};
const errorsOf = (p: Project) => {
  const r = toGalileoDft(p);
  return r.ok ? [] : r.errors;
};
const rate = (id: string, lambda: number, extra: Partial<TreeNode> = {}) => basic(id, { probMode: "rate", rate: lambda, ...extra });

/** A project whose node map holds every node as an own member (a "__proto__" key stays a node). */
function withNodes(nodes: TreeNode[]): Project {
  const p = project([]);
  return { ...p, tree: { topEventId: nodes[0].id, nodes: Object.fromEntries(nodes.map((n) => [n.id, n])) } };
}

describe("toGalileoDft", () => {
  it("writes the top line, the gate lines and then the event lines in node order", () => {
    const p = project([
      top("T", "or", ["G1", "H1", "X3"]),
      basic("X3", { prob: 0.25 }),
      gate("G1", { type: "vote", k: 2 }, ["X1", "X2", "X3"]),
      leaf("house", "H1", { state: false }),
      basic("X1", { prob: 1e-7 }),
      basic("X2", { prob: 0.1 }),
      gate("G9", "and", ["X9"]),
      basic("X9"),
    ]);
    expect(textOf(p)).toBe(
      ['toplevel "T";', '"T" or "G1" "H1" "X3";', '"G1" 2of3 "X1" "X2" "X3";', '"X3" prob=0.25;', '"H1" prob=0;', '"X1" prob=1e-7;', '"X2" prob=0.1;', ""].join(
        "\n",
      ),
    );
  });

  it.each([
    ["a vote gate without k", gate("G", "vote", ["A", "B", "C"]), '"G" 1of3 "A" "B" "C";'],
    ["an inhibit gate", gate("G", "inhibit", ["A", "B"], { condition: "B" }), '"G" and "A" "B";'],
    ["a spare gate", gate("G", "spare", ["A", "B", "C"]), '"G" wsp "A" "B" "C";'],
    ["an FDEP gate whose trigger is its second child", gate("G", "fdep", ["A", "B", "C"], { trigger: "B" }), '"G" fdep "B" "A" "C";'],
    ["PAND and SEQ", gate("G", "pand", ["A", "B"]), '"G" pand "A" "B";'],
  ])("gate word of %s", (_, g, line) => {
    const events = ["A", "B", "C"].filter((id) => g.children!.includes(id)).map((id) => rate(id, 0.001, { dormancy: 0.5 }));
    const text = textOf(project([top("T", "and", ["G"]), g, ...events]));
    expect(text.split("\n")[2]).toBe(line);
  });

  it("writes a standby's dormancy (0 when missing) and no dormancy for the primary", () => {
    const p = project([top("T", "spare", ["X1", "X2", "X3"]), rate("X1", 0.001, { dormancy: 0.3 }), rate("X2", 0.001), rate("X3", 2.5e-8, { dormancy: 0.5 })]);
    expect(textOf(p).split("\n").slice(2, 5)).toEqual(['"X1" lambda=0.001;', '"X2" lambda=0.001 dorm=0;', '"X3" lambda=2.5e-8 dorm=0.5;']);
  });

  it("writes a conditioned OR gate as the analysis sees it: its __base gate and an AND with the condition", () => {
    let p = setNodeGate(instantiateTemplate("shock"), "M1", { type: "or" });
    p = addConditionEvent(p, "M1");
    const lines = textOf(Object.values(p.tree.nodes).reduce((q, n) => (n.kind === "top" || n.kind === "intermediate" ? q : withProb(q, n.id)), p)).split("\n");
    const m1 = p.tree.nodes.M1;
    const others = m1.children!.filter((c) => c !== m1.condition).map((c) => `"${c}"`);
    expect(lines).toContain(`"M1__base" or ${others.join(" ")};`);
    expect(lines).toContain(`"M1" and "M1__base" "${m1.condition}";`);
  });

  it("leaves out nodes outside the reachable tree, even without a probability", () => {
    const p = project([top("T", "or", ["X1"]), basic("X1", { prob: 0.5 }), basic("X2"), gate("G2", "and", [])]);
    expect(textOf(p)).toBe('toplevel "T";\n"T" or "X1";\n"X1" prob=0.5;\n');
  });

  it.each([
    ["an empty project", { ...defaultProject("x"), tree: { topEventId: "", nodes: {} } }, [EMPTY_TREE_MESSAGE]],
    ["the default new project (a gate without inputs)", defaultProject("x"), ["T: 逻辑门没有输入事件，无法导出"]],
    [
      "an FDEP gate without a trigger, a fixed-probability standby and a leaf without data",
      project([
        top("T", "or", ["S", "F"]),
        gate("S", "spare", ["X1", "X2"]),
        gate("F", "fdep", ["X1", "X3"]),
        basic("X1", { prob: 0.1 }),
        basic("X2", { prob: 0.1 }),
        rate("X3", NaN, { rate: undefined }),
      ]),
      ["F: FDEP 未设触发事件，无法导出", "X2: SPARE 备件需用失效率 λ 模式(动态门要指数分布)", "X3: 事件缺概率(需 prob 或 λ)"],
    ],
    [
      "ids a Galileo reader cannot take",
      project([top("T", "or", ["泵1", "X 1"]), basic("泵1", { prob: 0.1 }), basic("X 1", { prob: 0.1 })]),
      ["泵1: 编号含 Galileo 不支持的字符(仅限字母、数字与下划线)，无法导出", "X 1: 编号含 Galileo 不支持的字符(仅限字母、数字与下划线)，无法导出"],
    ],
    [
      "an OR gate whose only child is its condition",
      project([top("T", "or", ["C1"], { condition: "C1" }), leaf("conditional", "C1", { prob: 0.5 })]),
      ["T: 逻辑门没有输入事件，无法导出"],
    ],
    [
      "a node named like a conditioned gate's own part (it would be merged with it)",
      project([
        top("T", "or", ["G1", "G1__base"]),
        gate("G1", "or", ["X1", "C1"], { condition: "C1" }),
        basic("X1", { prob: 0.1 }),
        leaf("conditional", "C1", { prob: 0.5 }),
        basic("G1__base", { prob: 0.2 }),
      ]),
      ["G1__base: 编号与导出时条件门 G1 生成的内部名称相同，无法导出(请修改该编号)"],
    ],
    [
      "a gate of a type no Galileo word stands for",
      project([top("T", "or", ["M1"]), gate("M1", "__proto__" as never, ["X1"]), basic("X1", { prob: 0.1 })]),
      ["M1: 门类型「__proto__」无法识别，Galileo 无对应门，无法导出"],
    ],
    [
      "a node named __proto__ (an own member of the node map, as a loaded file makes it)",
      withNodes([
        top("T", "or", ["__proto__", "constructor"]),
        gate("__proto__", "and", ["X1"]),
        basic("constructor", { prob: 0.1 }),
        basic("X1", { prob: 0.1 }),
      ]),
      [
        "__proto__: 编号是保留名称，Galileo 读取程序无法区分，无法导出(请修改该编号)",
        "constructor: 编号是保留名称，Galileo 读取程序无法区分，无法导出(请修改该编号)",
      ],
    ],
  ])("refuses %s", (_, p, errors) => {
    expect(errorsOf(p as Project)).toEqual(errors);
  });

  it("accepts a spare primary in fixed-probability mode", () => {
    const p = project([top("T", "spare", ["X1", "X2"]), basic("X1", { prob: 0.2 }), rate("X2", 0.01, { dormancy: 0 })]);
    expect(textOf(p)).toContain('"X1" prob=0.2;');
  });

  it.each([
    [1e-6, "0.000001"],
    [1e-7, "1e-7"],
    [0.1 + 0.2, "0.30000000000000004"],
    [1e21, "1e+21"],
    [123456789012345680000, "123456789012345680000"],
  ])("writes %s as %s", (x, text) => {
    expect(galileoNumber(x)).toBe(text);
    expect(Number(text)).toBe(x);
  });
});

function withProb(p: Project, id: string, q = 0.01 + 0.001 * id.length): Project {
  const n = p.tree.nodes[id];
  return { ...p, tree: { ...p.tree, nodes: { ...p.tree.nodes, [id]: { ...n, prob: q } } } };
}

/** Every leaf with a probability (or a rate for spare standbys), so the tree is quantitative. */
function quantified(p: Project): Project {
  let i = 0;
  const nodes = { ...p.tree.nodes };
  for (const [id, n] of Object.entries(nodes)) {
    if (n.kind === "top" || n.kind === "intermediate" || n.kind === "house") continue;
    i += 1;
    nodes[id] = i % 2 === 0 ? { ...n, probMode: "rate", rate: 0.001 * i, dormancy: 0.25 } : { ...n, prob: 0.013 * i };
  }
  return { ...p, tree: { ...p.tree, nodes }, taskTime: p.taskTime ?? 100 };
}

const fs = (await import(/* @vite-ignore */ "node:fs")) as typeof import("node:fs");
// The public reference trees: $KOLVE_FIXTURES_DIR, or ../shared/fixtures beside the
// repository (a worktree one folder further down finds it one level up).
const fixtureEnv = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env.KOLVE_FIXTURES_DIR;
const fixtureDir =
  [fixtureEnv, "../../../../shared/fixtures", "../../../../../shared/fixtures"]
    .filter((d): d is string => !!d)
    .map((d) => (d.startsWith("/") ? d : decodeURIComponent(new URL(d, import.meta.url).pathname)) + "/dft/")
    .find((d) => fs.existsSync(d)) ?? "";
const fixtures = fixtureDir
  ? fs
      .readdirSync(fixtureDir)
      .filter((f) => f.endsWith(".dft"))
      .sort()
  : [];

function expectSameAnalysis(p: Project) {
  const text = textOf(p);
  const exported = galileoToTree(readGalileo(text, "strict"), p.taskTime ?? null);
  const original = analyseTreeWithEngine(buildAnalysisRequest(p));
  const again = analyseTreeWithEngine(exported);
  const a = original.quantitative!.top_probability;
  const b = again.quantitative!.top_probability;
  expect(Math.abs(a - b)).toBeLessThanOrEqual(1e-12 * Math.max(Math.abs(a), Number.MIN_VALUE));
  return { text, exported };
}

// Each case runs the engine a few times as a separate process: no tight limit on a loaded machine.
describe.skipIf(!engineCliAvailable)("exported Galileo text analysed by the engine", { timeout: 120000 }, () => {
  it.each(templateList().map((t) => t.id))("template %s keeps its top probability", (id) => {
    expectSameAnalysis(quantified(instantiateTemplate(id)));
  });

  it("a conditioned OR gate and a house event keep the top probability", () => {
    let p = setNodeGate(instantiateTemplate("shock"), "M1", { type: "or" });
    p = addConditionEvent(p, "M1");
    const t = p.tree.topEventId;
    p = {
      ...p,
      tree: {
        ...p.tree,
        nodes: { ...p.tree.nodes, H1: leaf("house", "H1", { state: true }), [t]: { ...p.tree.nodes[t], children: [...p.tree.nodes[t].children!, "H1"] } },
      },
    };
    const q = quantified(p);
    expect(buildAnalysisRequest(q).houses).toHaveLength(1);
    expectSameAnalysis(q);
  });

  it("finds the reference trees of ../shared/fixtures/dft (or $KOLVE_FIXTURES_DIR)", () => {
    expect(fixtures.length, "the Galileo reference trees are missing").toBeGreaterThan(10);
  });

  it.each(fixtures)("fixture %s keeps its top probability and F(t)", (file) => {
    const source = readGalileo(fs.readFileSync(fixtureDir + file, "utf8"), "lenient");
    const p = galileoToProject(source, file, 1);
    const { exported } = expectSameAnalysis(p);
    const before = curveWithEngine(buildAnalysisRequest(p), 4);
    const after = curveWithEngine(exported, 4);
    expect(after.map((x) => x.t)).toEqual(before.map((x) => x.t));
    after.forEach((x, i) => expect(Math.abs(x.unreliability - before[i].unreliability)).toBeLessThanOrEqual(1e-12 * Math.max(before[i].unreliability, 1e-300)));
  });
});
