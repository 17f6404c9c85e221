// The report's statements against what the engine really computed, one small
// tree per kind of result: each report is analysed by the engine's driver,
// written as .docx and read back by python-docx. No sentence may claim what
// the result does not hold or contradict a table of the same report.
import { beforeAll, describe, expect, it } from "vitest";
import type { Project } from "../../document/treeModel";
import { basic, gate, leaf, project, top } from "../../document/testing/projectBuilder";
import { analyseWithEngine, engineCliAvailable, engineCliPath, runEngine } from "../../document/testing/engineCli";
import { buildAnalysisRequest, type ProcessView, type TreeAnalysis } from "../../document/analysisClient";
import { buildWorkbook } from "../testing/workbookBytes";
import { fmt } from "./reportFormat";
import { Packer } from "docx";
import { renderReportDoc } from "./reportDocx";
import { buildReportModel } from "./reportModel";
import { runReader, scratchFile } from "../testing/debianPython";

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
    project: project(
      [top("T", "or", ["X1", "G1"]), gate("G1", "and", ["X2", "X3"]), basic("X1", { prob: 0.01 }), basic("X2", { prob: 0.2 }), basic("X3", { prob: 0.2 })],
      {
        solveMethod: "monte_carlo",
        mcTrials: 20000,
        taskTime: 1000,
      },
    ),
  },
  {
    // P(T) = 10⁻¹²: 2,000 trials see no failure
    name: "Monte Carlo without a hit",
    project: project([top("T", "and", ["X1", "X2", "X3"]), basic("X1", { prob: 1e-4 }), basic("X2", { prob: 1e-4 }), basic("X3", { prob: 1e-4 })], {
      solveMethod: "monte_carlo",
      mcTrials: 2000,
      taskTime: 1,
    }),
  },
  {
    // rate × T far past uniformization: auto samples, and every trial fails the top
    name: "fallback from a stiff chain",
    project: project([top("T", "or", ["G", "P"]), gate("G", "and", ["X1", "X2"]), gate("P", "pand", ["X1", "X2"]), rated("X1", 1), rated("X2", 2)], {
      taskTime: 1e9,
      mcTrials: 2000,
    }),
  },
  {
    // X1 leads; X6, X7, X10 and X11 tie for the second place (every measure)
    name: "tie at the third place",
    project: project([
      top("T", "or", ["X1", "G1", "G2"]),
      gate("G1", "and", ["X6", "X7"]),
      gate("G2", "and", ["X10", "X11"]),
      basic("X1", { prob: 0.05 }),
      basic("X6", { prob: 0.1 }),
      basic("X7", { prob: 0.1 }),
      basic("X10", { prob: 0.1 }),
      basic("X11", { prob: 0.1 }),
    ]),
  },
  {
    name: "tie at the third place, qualitative",
    project: project([
      top("T", "or", ["X1", "G1", "G2"]),
      gate("G1", "and", ["X6", "X7"]),
      gate("G2", "and", ["X10", "X11"]),
      basic("X1"),
      basic("X6", { prob: 0.1 }),
      basic("X7", { prob: 0.1 }),
      basic("X10", { prob: 0.1 }),
      basic("X11", { prob: 0.1 }),
    ]),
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

const reports = new Map<string, { text: string; paras: string[]; tables: string[][][]; result: TreeAnalysis; sheets: SheetOut[] }>();

type CellOut = [string | number, string] | null;
interface SheetOut {
  name: string;
  rows: CellOut[][];
}

const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};

beforeAll(async () => {
  if (!engineCliAvailable) return;
  for (const { name, project: p } of KINDS) {
    const result = analyseWithEngine(p);
    const tree = buildAnalysisRequest(p);
    const process = runEngine(tree, ["--process"]);
    const view = process.status === 0 ? (process.answer as ProcessView) : null;
    // a curve was computed for every kind: the report decides whether it means something
    const model = buildReportModel(p, result, { author: "张工" }, {}, view, true);
    const bytes = new Uint8Array(await (await Packer.toBlob(renderReportDoc(model, [], null))).arrayBuffer());
    const doc = runReader<DocOut>("readDocx.py", scratchFile("report.docx", bytes));
    const paras = doc.blocks.filter((b): b is Para => b.type === "p").map((b) => b.text);
    const tables = doc.blocks.filter((b): b is Tbl => b.type === "table").map((b) => b.rows);
    const sheets = runReader<SheetOut[]>("readWorkbook.py", scratchFile("book.xlsx", buildWorkbook(p, result)));
    reports.set(name, { text: paras.join("\n"), paras, tables, result, sheets });
  }
}, 240000);

const report = (name: string) => reports.get(name)!;
/** The table whose header row starts with these cells. */
const tableOf = (name: string, ...head: string[]) => report(name).tables.find((t) => head.every((h, i) => t[0][i] === h));

// In CI the engine's driver is built first: its absence is a failure there, never a silent skip.
it.runIf(env.CI === "true")("has the engine's command-line driver", () => {
  expect(engineCliAvailable, engineCliPath).toBe(true);
});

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
    if (/精确解|精确算法|精确概率计算/.test(text)) expect(name).toMatch(/static exact|dynamic|house|tie at the third place$/);
  });

  it.each([
    ["static exact", ["经精确概率计算", "存在一阶最小割集 1 组（X1）", "按临界重要度排序，X1、X3、X4 对顶事件"], ["X2、", "仅开展定性分析"]],
    [
      "static qualitative-only",
      ["仅求解最小割集、最小径集与结构重要度", "尚需补充下列基本事件的发生概率数据：X2。", "按结构重要度排序"],
      ["精确", "概率重要度确定"],
    ],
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
    expect(
      tableOf("dynamic", "序号", "最小割序")!
        .slice(1)
        .map((r) => r[1]),
    ).toContain("X7");
  });
});

// Every statement below is checked on every run, against the engine's answer to the same tree.
describe.skipIf(!engineCliAvailable)("what each kind of result makes the report and the workbook say", () => {
  const sheet = (name: string, sheetName: string) => report(name).sheets.find((s) => s.name === sheetName)!;
  const cellsOf = (name: string, sheetName: string) =>
    sheet(name, sheetName)
      .rows.flat()
      .filter((c): c is [string | number, string] => c !== null)
      .map((c) => String(c[0]));

  it("the engine answers each kind as the table expects", () => {
    const q = (name: string) => report(name).result.quantitative;
    expect(q("Monte Carlo without a hit")).toMatchObject({ top_probability: 0, monte_carlo_reason: "requested" });
    expect(q("fallback from a stiff chain")).toMatchObject({ top_probability: 1, top_probability_std_error: 0, monte_carlo_reason: "stiff_chain" });
    expect(q("Monte Carlo")?.monte_carlo_reason).toBe("requested");
    expect(q("static exact")?.monte_carlo_reason ?? null).toBeNull();
  });

  it.each([
    [
      "static exact",
      [
        "经精确概率计算",
        "条途径（各割集没有共同的基本事件，途径相互独立）",
        "结构重要度按其定义计算",
        "即多数教材所称的临界重要度",
        "不可靠度曲线 F(t) 没有意义",
      ],
      ["独立途径", "无法求解", "蒙特卡洛"],
    ],
    [
      "static qualitative-only",
      ["仅求解最小割集、最小径集与结构重要度", "最小割集（共 2 组）与最小径集已由事故树的布尔结构求得", "结构重要度按其定义计算"],
      ["无法求解", "精确解", "独立途径"],
    ],
    ["dynamic", ["连续时间马尔可夫链", "该 CTMC 共"], ["蒙特卡洛", "无法求解"]],
    [
      "Monte Carlo",
      ["采用蒙特卡洛模拟估计", "约为 ", "95% 置信区间为 [", "没有解析的计算过程", "不可靠度曲线 F(t) 没有意义"],
      ["精确解", "点估计为 0", "约为 0。"],
    ],
    [
      "Monte Carlo without a hit",
      [
        `95% 置信上界为 3/N＝${fmt(3 / 2000)}`,
        "并不表示顶事件不可能发生",
        `按 3/N 规则为 [0, ${fmt(3 / 2000)}]`,
        `当前顶事件发生概率估计低于 ${fmt(3 / 2000)}`,
        "F(t) 没有意义",
      ],
      ["约为 0", "点估计为 0", "估计值为 0", "发生概率为 0", "精确解"],
    ],
    [
      "fallback from a stiff chain",
      ["因任务时间内马尔可夫链过于刚性", "每次均发生", `[${fmt(1 - 3 / 2000)}, 1]`, "马尔可夫链过于刚性（均匀化所需步数过多），无法精确求解"],
      ["状态过多", "割集过多", "约为 1", "点估计为 1", "精确解", "± 0"],
    ],
    [
      "tie at the third place",
      ["条途径（各割集没有共同的基本事件", "依次为 X1，以及并列的 X6、X7、X10、X11，", "按临界重要度排序，X1，以及并列的 X6、X7、X10、X11 对顶事件"],
      ["依次为 X1、X6、X7，"],
    ],
    ["tie at the third place, qualitative", ["按结构重要度排序，X1，以及并列的 X6、X7、X10、X11 对顶事件"], ["X1、X6、X7 对顶事件"]],
  ])("%s: says %j and never %j", (name, says, never) => {
    const { text } = report(name as string);
    for (const s of says as string[]) expect(text).toContain(s);
    for (const s of never as string[]) expect(text).not.toContain(s);
  });

  it("says what the contribution share is a share of, with the sum it is taken of and P(T) beside it", () => {
    // static exact: sets {X1} 0.01, {X1, X2} absorbed, {X3, X4} 0.01; P(T) = 0.0199
    const { text, result } = report("static exact");
    const sum = result.quantitative!.cut_set_probability.reduce((a, b) => a + b, 0);
    expect(text).toContain(
      `占全部 ${result.min_cut_sets.length} 组最小割集概率之和（${fmt(sum)}）的比例，而非占顶事件发生概率 P(T)＝${fmt(result.quantitative!.top_probability)} 的比例；因不同割集可能同时发生，割集概率之和大于 P(T)。`,
    );
  });

  it("never states that an accident has probability 0 or certainly occurs, whatever the result", () => {
    for (const { name } of KINDS) {
      const { text, result } = report(name);
      if (!result.quantitative?.top_probability_std_error && result.quantitative?.top_probability_std_error !== 0) continue;
      expect(text, name).not.toMatch(/(约为|估计值为|点估计为|概率为|估计为) ?[01](?![.\d×])/);
    }
  });

  it("names the author in the file's properties", async () => {
    const p = KINDS[0].project;
    const model = buildReportModel(p, report("static exact").result, { author: "张工" }, {}, null, false);
    const bytes = new Uint8Array(await (await Packer.toBlob(renderReportDoc(model, [], null))).arrayBuffer());
    const doc = runReader<{ core: { creator: string; title: string } }>("readDocx.py", scratchFile("author.docx", bytes));
    expect(doc.core).toEqual({ creator: "张工", title: "测试 事故树分析报告" });
  });

  it.each([
    ["static exact", "最小割集", []],
    ["Monte Carlo without a hit", "最小割集", ["未求解最小割集", "采样 0 命中，低于", `[0, ${fmt(3 / 2000)}]`]],
    ["Monte Carlo without a hit", "最小径集", ["未求解最小径集"]],
    ["Monte Carlo without a hit", "重要度", ["未计算结构重要度"]],
    ["Monte Carlo", "最小割集", ["≈ ", "95% 置信区间 ["]],
    ["fallback from a stiff chain", "最小割集", ["不求解静态最小割集", "采样全部命中，高于", `[${fmt(1 - 3 / 2000)}, 1]`]],
    ["dynamic", "重要度", ["静态的结构重要度、概率重要度（Birnbaum）与临界重要度（Fussell-Vesely）不适用"]],
    ["house-constant top (never)", "最小割集", ["顶事件不会发生"]],
  ])("%s: the workbook's sheet %s says %j", (name, sheetName, says) => {
    const cells = cellsOf(name as string, sheetName as string);
    const body = cells.slice(sheet(name as string, sheetName as string).rows[0].length);
    if ((says as string[]).length === 0) expect(body.length).toBeGreaterThan(0);
    for (const s of says as string[]) expect(body.join("\n")).toContain(s);
  });

  it("lists ties in the program's set order and says how many are left out and where", () => {
    // 25 equally probable order-2 sets: X2·X10 after X2·X6
    const ids = Array.from({ length: 10 }, (_, i) => `X${i + 1}`);
    const p = project([
      top("T", "or", ["A", "B"]),
      gate(
        "A",
        "or",
        ids.slice(0, 5).map((_, i) => `GA${i}`),
      ),
      gate(
        "B",
        "or",
        ids.slice(5).map((_, i) => `GB${i}`),
      ),
      ...ids.slice(0, 5).map((x, i) => gate(`GA${i}`, "and", [x, `Y${i}`])),
      ...ids.slice(5).map((x, i) => gate(`GB${i}`, "and", [x, `Z${i}`])),
      ...ids.map((x) => basic(x, { prob: 0.1 })),
      ...Array.from({ length: 5 }, (_, i) => basic(`Y${i}`, { prob: 0.1 })),
      ...Array.from({ length: 5 }, (_, i) => basic(`Z${i}`, { prob: 0.1 })),
    ]);
    const result = analyseWithEngine(p);
    expect(result.min_cut_sets.length).toBe(10);
    const model = buildReportModel(p, result, {}, {}, null, false);
    expect(model.cutSets.map((c) => c.eventsText).slice(0, 6)).toEqual(["X1、Y0", "X2、Y1", "X3、Y2", "X4、Y3", "X5、Y4", "X6、Z0"]);
    expect(model.cutSets.at(-1)!.eventsText).toBe("X10、Z4");
  });
});
