// The drawing's markup, character for character, against reference files: the
// static documents of the exports and the report's figures, and the canvas's
// symbols as React puts them in the page. A change of the drawing shows here
// as a difference to read; to take a deliberate one as the new reference, run
//   KOLVE_RECORD_SVG_REFERENCES=1 npx vitest run drawing/treeSvgReferences
// and look at the changed files before committing them.
import fs from "node:fs";
import path from "node:path";
import { renderToStaticMarkup } from "react-dom/server";
import { samples } from "../browser-tests/sampleProjects";
import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import type { Project, TreeNode } from "../document/treeModel";
import { wideTree } from "../export/testing/wideTree";
import { GateSymbol, NodeShape, SvgSubscriptId, TransferTriangle } from "./nodeSymbols";
import { type TreeSvgOptions, renderTreeSvg } from "./treeSvg";

const referenceDir = path.join(__dirname, "references");
const recording = process.env.KOLVE_RECORD_SVG_REFERENCES === "1";

function expectReference(name: string, markup: string): void {
  const file = path.join(referenceDir, name);
  if (recording) {
    fs.mkdirSync(referenceDir, { recursive: true });
    fs.writeFileSync(file, markup);
    return;
  }
  if (!fs.existsSync(file)) throw new Error(`reference file ${path.relative(process.cwd(), file)} is missing (record it with KOLVE_RECORD_SVG_REFERENCES=1)`);
  expect(markup).toBe(fs.readFileSync(file, "utf8"));
}

const sample = (name: string): Project => {
  const found = samples.find((s) => s.name === name);
  if (!found) throw new Error(`no sample project named ${name}`);
  return found.project;
};

/** Labels and ids that markup must escape or drop, a gate type and a node kind the drawing does not know, a child listed twice. */
function oddProject(): Project {
  const p = project([
    top("T", "or", ["M1", "X1", "U1"], { label: '</text><script>alert("x")</script>&\'' }),
    gate("M1", "and", ["X2"], { label: "a\u0001b\uD800c\uFFFE" }),
    basic("X1", { label: "<b>&amp;</b>" }),
    basic("X2", { label: "一二三四五六七八九十壹贰叁肆伍陆柒捌玖拾" }),
    { kind: "mystery", id: "U1", label: "未知种类" } as unknown as TreeNode,
  ]);
  p.tree.nodes.M1 = { ...p.tree.nodes.M1, gate: { type: "xor" } as unknown as TreeNode["gate"], children: ["X2", "X2"] };
  return p;
}

/** Every gate shape with conditions, a house and an undeveloped event, in a block of its own. */
function allGates(): Project {
  return project(
    [
      top("T", "or", ["M1", "M2", "M3", "M4", "M5", "M6"], { label: "顶事件" }),
      gate("M1", "and", ["X1", "X2"]),
      gate("M2", "inhibit", ["X3", "C1"], { condition: "C1" }),
      gate("M3", { type: "vote", k: 2 }, ["X4", "X5", "X6"]),
      gate("M4", "pand", ["X7", "H1"]),
      gate("M5", "spare", ["X8", "D1"]),
      gate("M6", "seq", ["X9", "X10"]),
      leaf("conditional", "C1", { label: "点火源存在" }),
      leaf("house", "H1", { label: "检修中" }),
      leaf("undeveloped", "D1", { label: "外部原因" }),
      ...["X1", "X2", "X3", "X4", "X5", "X6", "X7", "X8", "X9", "X10"].map((id) => basic(id, { label: `${id}失效` })),
      gate("F1", "fdep", ["X11", "X1", "X8"], { trigger: "X11", label: "共因" }),
      basic("X11"),
    ],
    { breaks: { M3: { x: 900, y: 0, n: 4 } }, floatingRoots: { F1: { x: -400, y: 0 } } },
  );
}

const documents: { name: string; project: Project; options: TreeSvgOptions }[] = [
  ...samples,
  { name: "dynamic-main", project: sample("dynamic-merged"), options: { scope: "main" } },
  { name: "dynamic-print", project: sample("dynamic-merged"), options: { minTextPx: 9, fdepBeside: true, caption: "图 4 打印" } },
  { name: "dynamic-ids-print", project: sample("dynamic-merged"), options: { labelMode: "id", minTextPx: 9, fdepBeside: true, scope: "main" } },
  { name: "shapes-block-print", project: sample("shapes-merged"), options: { scope: { blockId: "M2" }, minTextPx: 12, fdepBeside: true } },
  { name: "all-gates-merged", project: allGates(), options: { margin: 10 } },
  { name: "all-gates-block", project: allGates(), options: { scope: { blockId: "M3" }, nameInCircle: true } },
  { name: "all-gates-ids", project: allGates(), options: { labelMode: "id", caption: "<图&5>" } },
  { name: "odd", project: oddProject(), options: { caption: 'a"b\u0002' } },
  { name: "odd-in-circle", project: oddProject(), options: { nameInCircle: true, labelMode: "full" } },
  { name: "empty", project: project([]), options: { caption: "空" } },
  { name: "wide-print", project: wideTree(), options: { minTextPx: 11, fdepBeside: true } },
];

describe("the static drawing", () => {
  test.each(documents)("$name", ({ name, project, options }) => {
    expectReference(`${name}.svg`, renderTreeSvg(project, options));
  });
});

test("the canvas's symbols", () => {
  const lines: string[] = [];
  const add = (name: string, element: React.ReactElement) => lines.push(`${name}: ${renderToStaticMarkup(element)}`);
  for (const type of ["and", "or", "vote", "inhibit", "pand", "seq", "spare", "fdep", "xor"]) {
    add(`gate ${type}`, <GateSymbol type={type} cx={10} cy={-20.5} />);
    add(`gate ${type} k`, <GateSymbol type={type} k={2} denom={3} cx={0} cy={0} color="#123456" minText={9} />);
  }
  for (const kind of ["top", "intermediate", "basic", "undeveloped", "conditional", "house", "mystery", undefined]) {
    add(`shape ${kind}`, <NodeShape kind={kind} cx={5} cy={7} />);
    add(`shape ${kind} sized`, <NodeShape kind={kind} cx={0} cy={0} boxWidth={140} radius={33.5} condHW={61} color="#222" dashed />);
    add(`shape ${kind} selected`, <NodeShape kind={kind} cx={0} cy={0} selected />);
  }
  for (const dir of ["up", "down"] as const) {
    add(`transfer ${dir}`, <TransferTriangle cx={3} cy={4} dir={dir} />);
    add(`transfer ${dir} selected`, <TransferTriangle cx={0} cy={0} dir={dir} selected color="#f00" />);
  }
  add("id plain", <SvgSubscriptId id="TOP" />);
  add("id digits", <SvgSubscriptId id="X12" />);
  add("id only digits", <SvgSubscriptId id="42" />);
  add("id print", <SvgSubscriptId id="M3" minPx={9} />);
  add("id escaped", <SvgSubscriptId id={"<&\u0001>7"} />);
  expectReference("symbols.txt", lines.join("\n") + "\n");
});
