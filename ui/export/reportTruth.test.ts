// The report's statements against what the engine really computed, one small
// tree per kind of result: each report is analysed by the engine's driver,
// written as .docx and read back by python-docx. No sentence may claim what
// the result does not hold or contradict a table of the same report.
import { beforeAll, describe, expect, it } from "vitest";
import type { Project } from "../document/treeModel";
import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import { analyseWithEngine, engineCliAvailable } from "../document/testing/engineCli";
import { renderReportBlob } from "./reportDocx";
import { buildReportModel } from "./reportModel";
import { runReader, scratchFile } from "./testing/debianPython";

interface Para {
  type: "p";
  text: string;
}
interface Tbl {
  type: "table";
  rows: string[][];
}
interface DocOut {
  blocks: (Para | Tbl)[];
}

const rated = (id: string, rate: number) => basic(id, { probMode: "rate", rate });

const KINDS: { name: string; project: Project }[] = [
  {
    // X2 is in no minimal cut set (X1 absorbs X1·X2): its importances are exactly zero.
    name: "static exact",
    project: project([
      top("T", "or", ["X1", "G1", "G2"]),
      gate("G1", "and", ["X1", "X2"]),
      gate("G2", "and", ["X3", "X4"]),
      basic("X1", { prob: 0.01 }),
      basic("X2", { prob: 0.3 }),
      basic("X3", { prob: 0.1 }),
      basic("X4", { prob: 0.1 }),
    ]),
  },
  {
    name: "static qualitative-only",
    project: project([top("T", "or", ["X1", "G1"]), gate("G1", "and", ["X2", "X3"]), basic("X1", { prob: 0.01 }), basic("X2"), basic("X3", { prob: 0.2 })]),
  },
  {
    // The floating FDEP's trigger X7 fails both inputs of the top at once: an order-1 cut sequence.
    name: "dynamic",
    project: project(
      [top("T", "pand", ["X1", "X2"]), gate("F", "fdep", ["X7", "X1", "X2"], { trigger: "X7" }), rated("X1", 1e-3), rated("X2", 2e-3), rated("X7", 1e-4)],
      { taskTime: 1000, floatingRoots: { F: { x: 300, y: 0 } } },
    ),
  },
  {
    name: "Monte Carlo",
    project: project([top("T", "or", ["X1", "G1"]), gate("G1", "and", ["X2", "X3"]), basic("X1", { prob: 0.01 }), basic("X2", { prob: 0.2 }), basic("X3", { prob: 0.2 })], {
      solveMethod: "monte_carlo",
      mcTrials: 20000,
      taskTime: 1000,
    }),
  },
  {
    name: "house-constant top (never)",
    project: project([top("T", "and", ["H1", "X1"]), leaf("house", "H1", { state: false }), basic("X1", { prob: 0.01 })]),
  },
  {
    name: "house-constant top (always)",
    project: project([top("T", "or", ["H1", "X1"]), leaf("house", "H1", { state: true }), basic("X1", { prob: 0.01 })]),
  },
];

const reports = new Map<string, { text: string; paras: string[]; tables: string[][][] }>();

beforeAll(async () => {
  if (!engineCliAvailable) return;
  for (const { name, project: p } of KINDS) {
    const result = analyseWithEngine(p);
    const model = buildReportModel(p, result, {}, {}, null, false);
    const bytes = new Uint8Array(await (await renderReportBlob(model, [], null)).arrayBuffer());
    const doc = runReader<DocOut>("readDocx.py", scratchFile("report.docx", bytes));
    const paras = doc.blocks.filter((b): b is Para => b.type === "p").map((b) => b.text);
    const tables = doc.blocks.filter((b): b is Tbl => b.type === "table").map((b) => b.rows);
    reports.set(name, { text: paras.join("\n"), paras, tables });
  }
}, 240000);

const report = (name: string) => reports.get(name)!;
/** The table whose header row starts with these cells. */
const tableOf = (name: string, ...head: string[]) => report(name).tables.find((t) => head.every((h, i) => t[0][i] === h));

describe.skipIf(!engineCliAvailable)("report statements true of the result they describe", () => {
  // Statements that are false unless the result holds what they name.
  it.each(KINDS.map((k) => k.name))("%s: every claim has its ground in the same report", (name) => {
    const { text } = report(name);
    if (text.includes("上述重点事件")) expect(text).toContain("优先管控对象：");
    if (text.includes("结合概率重要度")) expect(tableOf(name, "事件", "结构重要度", "概率重要度")).toBeDefined();
    if (/无一阶最小割[集序]/.test(text)) {
      const orders = [tableOf(name, "序号", "最小割集"), tableOf(name, "序号", "最小割序")].flatMap((t) => (t ?? []).slice(1).map((r) => r[2]));
      expect(orders).not.toContain("1");
    }
    if (/精确解|精确算法|精确概率计算/.test(text)) expect(name).toMatch(/static exact|dynamic|house/);
  });

  it.each([
    ["static exact", ["经精确概率计算", "存在一阶最小割集 1 组（X1）", "按临界重要度排序，X1、X3、X4 对顶事件"], ["X2、", "仅开展定性分析"]],
    ["static qualitative-only", ["仅求解最小割集、最小径集与结构重要度", "尚需补充下列基本事件的发生概率数据：X2。", "按结构重要度排序"], ["精确", "概率重要度确定"]],
    [
      "dynamic",
      ["以最小割序表示", "存在一阶最小割序 1 组（X7）", "连续时间马尔可夫链", "不进行重要度分析"],
      ["未求得最小割集", "除最小割集外", "无一阶", "上述重点事件", "概率重要度确定", "固有安全性"],
    ],
    [
      "Monte Carlo",
      ["蒙特卡洛", "95% 置信区间", "未求解最小割集", "Monte Carlo simulation"],
      ["精确解", "精确算法", "精确概率计算", "上述重点事件", "概率重要度确定", "固有安全性", "如下表所示", "Boolean function", "importance of different"],
    ],
    ["house-constant top (never)", ["顶事件不会发生"], ["固有安全性", "上述重点事件", "优先管控对象"]],
    ["house-constant top (always)", ["零阶 1 组", "顶事件必然发生"], ["固有安全性", "上述重点事件", "优先管控对象", "无一阶"]],
  ])("%s: says %j and never %j", (name, says, never) => {
    const { text } = report(name as string);
    for (const s of says as string[]) expect(text).toContain(s);
    for (const s of never as string[]) expect(text).not.toContain(s);
  });

  it("writes an event that is in no minimal cut set with zero importance and ranks it last", () => {
    const table = tableOf("static exact", "事件", "结构重要度", "概率重要度", "临界重要度")!;
    const x2 = table.find((r) => r[0] === "X2")!;
    expect(x2.slice(1, 4)).toEqual(["0", "0", "0"]);
    expect(report("static exact").text).toMatch(/依次为 X1、X3、X4，/);
  });

  it("gives no empty cut-set table where no cut sets were computed", () => {
    for (const name of ["dynamic", "Monte Carlo"]) expect(tableOf(name, "序号", "最小割集"), name).toBeUndefined();
    expect(tableOf("dynamic", "序号", "最小割序")!.slice(1).map((r) => r[1])).toContain("X7");
  });
});
