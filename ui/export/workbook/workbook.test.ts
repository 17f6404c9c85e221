import { beforeAll, describe, expect, it } from "vitest";
import type { TreeAnalysis } from "../../document/analysisClient";
import { basic, leaf, project, top } from "../../document/testing/projectBuilder";
import { buildWorkbook } from "../testing/workbookBytes";
import { runReader, scratchFile } from "../testing/debianPython";

// With $KOLVE_WORKBOOK_OUT set, the sample workbooks are also left in that
// folder (the Calc stage has LibreOffice open and save them again).
const fs = (await import(/* @vite-ignore */ "node:fs")) as typeof import("node:fs");
const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};
const OUT = env.KOLVE_WORKBOOK_OUT;
function sampleFile(name: string, bytes: ArrayBuffer): string {
  if (OUT) fs.writeFileSync(`${OUT}/${name}`, new Uint8Array(bytes));
  return scratchFile(name, bytes);
}

type CellOut = [string | number, string] | null;
interface SheetOut {
  print: { fit_to_page: boolean; fit_to_width: number; fit_to_height: number; paper_size: number; title_rows: string | null };
  name: string;
  max_row: number;
  max_column: number;
  rows: CellOut[][];
  widths: Record<string, number>;
  wrapped: string[];
}

const sample = project(
  [
    top("T", "or", ["X10", "X2", "H1", "R1", "U1"]),
    basic("X10", { label: "阀门\u0001失效", prob: 0.1, probSource: "GB 手册" }),
    basic("X2", { label: "泵失效", prob: 0.2 }),
    leaf("house", "H1", { label: "检修中", state: true }),
    basic("R1", { label: "电机", probMode: "rate", rate: 0.001, prob: 0.9 }),
    leaf("undeveloped", "U1", { label: "外部", probMode: "rate" }),
  ],
  { taskTime: 100 },
);

const quantitative: TreeAnalysis = {
  min_cut_sets: [["X10", "X2"], ["R1"]],
  min_path_sets: [["X2"], ["R1", "X10"]],
  structural_importance: [
    { event: "X2", value: 0.5 },
    { event: "X10", value: 0.25 },
  ],
  quantitative: {
    top_probability: 0.12,
    top_probability_std_error: null,
    cut_set_probability: [0.02, 0.1],
    birnbaum: [
      { event: "X10", value: 0.3 },
      { event: "R1", value: 0.7 },
    ],
    fussell_vesely: [{ event: "X2", value: 0.4 }],
    raw: [{ event: "X2", value: 9 }],
    rrw: [],
    mttf: { kind: "not_applicable" },
  },
  missing_prob_events: [],
  node_probabilities: [],
  min_cut_sequences: [],
  cut_sequences_approximate: false,
};
const qualitative: TreeAnalysis = { ...quantitative, quantitative: null, min_path_sets: [] };

function read(result: TreeAnalysis): SheetOut[] {
  const name = result.quantitative ? "quantitative.xlsx" : "qualitative.xlsx";
  return runReader<SheetOut[]>("readWorkbook.py", sampleFile(name, buildWorkbook(sample, result)));
}
const values = (sheet: SheetOut) => sheet.rows.map((r) => r.map((c) => (c === null ? null : c[0])));
const types = (sheet: SheetOut) => sheet.rows.slice(1).map((r) => r.map((c) => (c === null ? null : c[1])));

describe("buildWorkbook read back by openpyxl", () => {
  let sheets: SheetOut[] = [];
  let q: SheetOut[] = [];
  // One reader run per workbook; Python starts slowly on a loaded machine.
  beforeAll(() => {
    sheets = read(quantitative);
    q = read(qualitative);
  }, 120000);

  it("prints every sheet, an empty one too, on A4 fitted to the page's width with its header row on every page", () => {
    for (const sheet of [...sheets, ...q])
      expect([sheet.name, sheet.print]).toEqual([sheet.name, { fit_to_page: true, fit_to_width: 1, fit_to_height: 0, paper_size: 9, title_rows: "$1:$1" }]);
    expect(q[1].max_row).toBe(1);
  });

  it("has the four sheets in order", () => {
    expect(sheets.map((s) => s.name)).toEqual(["最小割集", "最小径集", "重要度", "事件对照"]);
  });

  it("lists cut sets in the engine's order with their events in natural order and numeric cells", () => {
    expect(values(sheets[0])).toEqual([
      ["序号", "阶", "事件", "发生概率"],
      [1, 2, "X2、X10", 0.02],
      [2, 1, "R1", 0.1],
    ]);
    expect(types(sheets[0])).toEqual([
      ["n", "n", "s", "n"],
      ["n", "n", "s", "n"],
    ]);
    expect(values(sheets[1])).toEqual([
      ["序号", "阶", "事件"],
      [1, 1, "X2"],
      [2, 2, "R1、X10"],
    ]);
  });

  it("writes importance without RAW and RRW, empty cells where an event has no value", () => {
    expect(values(sheets[2])).toEqual([
      ["事件", "结构重要度", "Birnbaum", "Fussell-Vesely"],
      ["X2", 0.5, null, 0.4],
      ["X10", 0.25, 0.3, null],
      ["R1", null, 0.7, null],
    ]);
  });

  it("lists the events in natural id order with the q the analysis used and XML-safe texts", () => {
    expect(values(sheets[3])).toEqual([
      ["编号", "名称", "概率", "概率来源"],
      ["H1", "检修中", 1, "屋形事件（开关状态）"],
      ["R1", "电机", 1 - Math.exp(-0.1), null],
      ["U1", "外部", null, null],
      ["X2", "泵失效", 0.2, null],
      ["X10", "阀门失效", 0.1, "GB 手册"],
    ]);
  });

  it("has no probability column, empty Birnbaum and Fussell-Vesely cells and an empty path-set sheet without quantitative results", () => {
    expect(values(q[0])[0]).toEqual(["序号", "阶", "事件"]);
    expect(q[0].max_column).toBe(3);
    expect(q[1].rows.flat().filter((c) => c !== null)).toEqual([]);
    expect(values(q[2])).toEqual([
      ["事件", "结构重要度", "Birnbaum", "Fussell-Vesely"],
      ["X2", 0.5, null, null],
      ["X10", 0.25, null, null],
    ]);
  });
});

describe("the sheets of a Monte Carlo estimate without a hit, read back by openpyxl", () => {
  it("each empty sheet says why in its one row, and the cut-set sheet carries the bound and the interval", () => {
    const noHit: TreeAnalysis = {
      ...quantitative,
      min_cut_sets: [],
      min_path_sets: [],
      structural_importance: [],
      quantitative: {
        ...quantitative.quantitative!,
        top_probability: 0,
        top_probability_std_error: 0,
        cut_set_probability: [],
        birnbaum: [],
        fussell_vesely: [],
        raw: [],
        rrw: [],
        monte_carlo_reason: "requested",
      },
    };
    const sampled = { ...sample, solveMethod: "monte_carlo" as const, mcTrials: 1000 };
    const [cuts, paths, importance] = runReader<SheetOut[]>("readWorkbook.py", sampleFile("monte-carlo-no-hit.xlsx", buildWorkbook(sampled, noHit)));
    expect(cuts.max_row).toBe(2);
    expect(cuts.rows[1][2]![0]).toBe(
      "本次采用蒙特卡洛法求解，只估计顶事件发生概率，未求解最小割集。顶事件发生概率（蒙特卡洛估计，采样 1000 次）：采样 0 命中，低于 3.00000×10⁻³（95% 上界 3/N，不表示概率为 0）；95% 置信区间 [0, 3.00000×10⁻³]。",
    );
    expect(cuts.wrapped).toEqual(["C2"]);
    expect(paths.rows[1][2]![0]).toBe("本次采用蒙特卡洛法求解，未求解最小径集。");
    expect(importance.rows[1][0]![0]).toBe("本次采用蒙特卡洛法求解，未计算结构重要度、概率重要度与临界重要度。");
  });
});

describe("workbook layout read back by openpyxl", () => {
  it("sizes columns from their content, caps the set column and wraps its body cells", () => {
    const long = Array.from({ length: 40 }, (_, i) => `X${i + 1}`);
    const sets: TreeAnalysis = { ...quantitative, min_cut_sets: [long, ["R1"]], min_path_sets: [["X2"]] };
    const [cuts, paths, importance, events] = runReader<SheetOut[]>("readWorkbook.py", sampleFile("layout.xlsx", buildWorkbook(sample, sets)));
    // openpyxl reads a width as the characters asked for plus the padding Excel adds (under one character).
    const chars = (w: number | undefined) => Math.floor(w ?? 0);
    expect([chars(cuts.widths.A), chars(cuts.widths.B), chars(cuts.widths.C)]).toEqual([6, 6, 60]);
    expect(chars(cuts.widths.D)).toBeGreaterThanOrEqual(10);
    expect(cuts.wrapped).toEqual(["C2", "C3"]);
    expect(paths.wrapped).toEqual(["C2"]);
    // A short set column is as wide as its header and text need; other sheets do not wrap.
    expect(chars(paths.widths.C)).toBe(6);
    expect([importance.wrapped, events.wrapped]).toEqual([[], []]);
    expect(chars(events.widths.D)).toBe("屋形事件（开关状态）".length * 2 + 2);
  });
});

describe("a workbook of 100,000 cut sets read back by openpyxl", () => {
  it("has every row, in order, with numeric cells and the wrapped set column", () => {
    // Five groups of ten events, one of each group per set: 10^5 sets of order 5, engine order kept.
    const sets: string[][] = [];
    for (let n = 0; n < 100000; n++) {
      const digits = String(n).padStart(5, "0");
      sets.push([...digits].map((d, g) => `X${g * 10 + Number(d) + 1}`).reverse());
    }
    const big: TreeAnalysis = {
      ...quantitative,
      min_cut_sets: sets,
      min_path_sets: [],
      quantitative: { ...quantitative.quantitative!, cut_set_probability: sets.map((_, i) => (i + 1) * 1e-9) },
    };
    const [cuts, paths] = runReader<SheetOut[]>("readWorkbook.py", scratchFile("big.xlsx", buildWorkbook(sample, big)));
    expect([cuts.max_row, cuts.max_column, cuts.rows.length]).toEqual([100001, 4, 100001]);
    expect(values(cuts).slice(0, 3)).toEqual([
      ["序号", "阶", "事件", "发生概率"],
      [1, 5, "X1、X11、X21、X31、X41", 1e-9],
      [2, 5, "X1、X11、X21、X31、X42", 2e-9],
    ]);
    expect(values(cuts)[100000]).toEqual([100000, 5, "X10、X20、X30、X40、X50", 100000 * 1e-9]);
    expect(new Set(types(cuts).map((r) => r.join()))).toEqual(new Set(["n,n,s,n"]));
    expect(cuts.wrapped.length).toBe(100000);
    expect(Math.floor(cuts.widths.C)).toBe("X10、X20、X30、X40、X50".length + 4 + 2);
    expect(paths.rows.flat().filter((c) => c !== null)).toEqual([]);
  }, 180000);
});
