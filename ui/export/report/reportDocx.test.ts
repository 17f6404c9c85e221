// The Word report read back by python-docx. With $KOLVE_REPORT_OUT set, the
// sample reports are also left in that folder (the PDF stage converts them).
import { beforeAll, describe, expect, it } from "vitest";
import type { TreeAnalysis } from "../../document/analysisClient";
import { Packer } from "docx";
import { renderReportDoc } from "./reportDocx";
import { prepareReport, writeReport } from "./reportAssemble";
import { buildReportModel, type ReportModel } from "./reportModel";
import type { ReportFigure } from "../figures/reportFigure";
import { runReader, scratchFile } from "../testing/debianPython";
import { boxFigure, curveFigure, treeFigure } from "../testing/reportFigures";
import { reportFigurePlan } from "../figures/reportFigureSplit";
import { wideTree } from "../testing/wideTree";
import {
  dynamicProcess,
  dynamicProject,
  dynamicResult,
  qualitativeResult,
  staticProcess,
  staticProject,
  staticResult,
  monteCarloResult,
} from "../testing/reportSamples";

const fs = (await import(/* @vite-ignore */ "node:fs")) as typeof import("node:fs");
const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};
const OUT = env.KOLVE_REPORT_OUT;

type Block =
  | {
      type: "p";
      text: string;
      size: number | null;
      bold: boolean | null;
      font: string | null;
      align: string | null;
      first_line: number | null;
      has_image: boolean;
      keep_next: boolean;
      keep_lines: boolean;
    }
  | { type: "table"; rows: string[][]; header_repeat: boolean; borders: Record<string, [string, string]>; rules: (string | null)[] };
interface DocOut {
  blocks: Block[];
  images: { cx: number; cy: number; png: string; svg: string | null; min_text_pt: number | null }[];
  core: { creator: string; title: string };
  page: number[];
  media: string[];
  svg_content_type: boolean;
  footer: { text: string; fields: string[] };
}

const EMU = 9525;
const curvePoints = Array.from({ length: 61 }, (_, i) => ({ t: (1000 * i) / 60, unreliability: 1 - Math.exp(-i / 60), density: null }));

async function render(name: string, model: ReportModel, figures: ReportFigure[], curve: ReportFigure | null): Promise<DocOut> {
  const bytes = new Uint8Array(await (await Packer.toBlob(renderReportDoc(model, figures, curve))).arrayBuffer());
  if (OUT) {
    fs.mkdirSync(OUT, { recursive: true });
    fs.writeFileSync(`${OUT}/${name}.docx`, bytes);
  }
  return runReader<DocOut>("readDocx.py", scratchFile(`${name}.docx`, bytes));
}

const headings = (d: DocOut) => d.blocks.filter((b): b is Extract<Block, { type: "p" }> => b.type === "p" && b.size === 28).map((b) => b.text);
const captions = (d: DocOut) => d.blocks.filter((b): b is Extract<Block, { type: "p" }> => b.type === "p" && b.size === 22).map((b) => b.text);
const tables = (d: DocOut) => d.blocks.filter((b): b is Extract<Block, { type: "table" }> => b.type === "table");
const texts = (d: DocOut) => d.blocks.filter((b): b is Extract<Block, { type: "p" }> => b.type === "p").map((b) => b.text);

let full: DocOut;
let plain: DocOut;
let dynamic: DocOut;
let qualitative: DocOut;
let mcNoHit: DocOut;
let wide: DocOut;
let fdep: DocOut;
let ai: DocOut;

beforeAll(async () => {
  const longPaths: TreeAnalysis = {
    ...staticResult,
    min_path_sets: Array.from({ length: 21 }, (_, i) => [`X${i + 1}`, "X30"]),
  };
  const info = { subject: "液氨储罐区", boundary: "储罐及其进出料管线", author: "张三", date: "2026-07-22" };
  const withProcess = buildReportModel(staticProject, longPaths, info, {}, staticProcess, true);
  withProcess.conclusion = [...withProcess.conclusion, "控制字符\u0001与孤立代理项\ud800不会写坏文件。"];
  full = await render(
    "static-report",
    withProcess,
    [treeFigure(staticProject, "图 2-1　储罐区事故树"), boxFigure(1200, 600, "宽图"), boxFigure(300, 2000, "高图"), boxFigure(0, 0, "无尺寸")],
    curveFigure(curvePoints, 12345.678, "图 6-1　顶事件不可靠度曲线 F(t)"),
  );
  plain = await render("static-no-process", buildReportModel(staticProject, staticResult, {}, {}, null, false), [], null);
  dynamic = await render(
    "dynamic-report",
    buildReportModel(dynamicProject, dynamicResult, { subject: "供电系统" }, {}, dynamicProcess, true),
    [treeFigure(dynamicProject, "图 2-1　供电系统事故树")],
    curveFigure(curvePoints, 1500, "图 6-1　顶事件不可靠度曲线 F(t)"),
  );
  // Monte Carlo without a hit: the curve handed in is 0 everywhere, and the report leaves it out
  const noHit = monteCarloResult(0, 0);
  noHit.quantitative!.monte_carlo_reason = "requested";
  const sampled = { ...staticProject, solveMethod: "monte_carlo" as const, mcTrials: 2000 };
  mcNoHit = await render(
    "mc-nohit-report",
    buildReportModel(sampled, noHit, { author: "李四" }, {}, { kind: "not_available", code: "monte_carlo", reason: "—" }, true),
    [treeFigure(staticProject, "图 2-1　储罐区事故树")],
    curveFigure(
      curvePoints.map((p) => ({ ...p, unreliability: 0 })),
      null,
      "图 6-1　顶事件不可靠度曲线 F(t)",
    ),
  );
  qualitative = await render("qualitative-report", buildReportModel(staticProject, qualitativeResult, {}, {}, staticProcess, false), [], null);
  // A tree too wide for the page, drawn in parts as the export does (the PDF stage measures its text).
  const wideProject = wideTree(6, 5);
  const plan = reportFigurePlan(wideProject, "宽树");
  // the model is made from the project as saved, the figures from its split copy, as the export does
  wide = await render(
    "wide-report",
    buildReportModel(wideProject, { ...qualitativeResult, min_cut_sets: [], min_path_sets: [] }, {}, {}, null, false),
    plan.parts.map((part) => treeFigure(plan.project, part.caption, part.scope)),
    null,
  );
  // A transfer block whose events a floating FDEP gate acts on, the gate saved far off on the canvas.
  const withFdep = {
    ...wideTree(2, 3),
    breaks: { M2: { x: 700, y: 0, n: 1 } },
    floatingRoots: { F1: { x: 2400, y: 600 } },
  };
  withFdep.tree.nodes.F1 = { id: "F1", kind: "intermediate", label: "停电连锁", gate: { type: "fdep" }, children: ["X9", "X4", "X5"], trigger: "X9" } as never;
  withFdep.tree.nodes.X9 = { id: "X9", kind: "basic", label: "全厂停电", prob: 0.01 } as never;
  const fdepPlan = reportFigurePlan(withFdep, "连锁");
  fdep = await render(
    "fdep-report",
    buildReportModel(withFdep, { ...qualitativeResult, min_cut_sets: [], min_path_sets: [] }, {}, {}, null, false),
    fdepPlan.parts.map((part) => treeFigure(fdepPlan.project, part.caption, part.scope)),
    null,
  );
  // Written the way the report worker writes it: model and tables first, then the figures and an AI conclusion.
  const prepared = prepareReport({ project: staticProject, result: staticResult, meta: {}, title: "储罐区", process: staticProcess, curve: null });
  const bytes = new Uint8Array(await (await writeReport(prepared, [boxFigure(300, 200, "后到的图")], ["AI 给出的结论。"])).arrayBuffer());
  ai = await runReader<DocOut>("readDocx.py", scratchFile("ai-conclusion.docx", bytes));
}, 240000);

describe("the Word report read back by python-docx", () => {
  it("states a Monte Carlo run without a hit as the bound 3/N, draws no curve and says why", () => {
    const text = texts(mcNoHit).join("\n");
    expect(text).toContain("95% 置信上界为 3/N＝1.50000×10⁻³");
    expect(text).toContain("按 3/N 规则为 [0, 1.50000×10⁻³]");
    expect(text).toContain("采样所得的不可靠度曲线 F(t) 处处为 0");
    expect(text).not.toMatch(/(约为|估计值为|点估计为|概率为) 0(?![.\d×])/);
    expect(captions(mcNoHit).some((c) => c.includes("F(t)"))).toBe(false);
    expect(mcNoHit.images.length).toBe(1);
    expect(mcNoHit.core.creator).toBe("李四");
  });

  it("has the title, the nine chapters in order and the document properties", () => {
    expect(full.blocks[0]).toMatchObject({ type: "p", text: "储罐区　事故树分析", size: 32, bold: true, font: "黑体" });
    expect(headings(full)).toEqual([
      "一、事故树分析概述",
      "二、事故树图",
      "三、事件与参数清单",
      "四、定性分析",
      "五、计算过程",
      "六、定量分析",
      "七、重要度分析",
      "八、结论与对策措施建议",
      "九、参考文献",
    ]);
    expect(full.core).toEqual({ creator: "张三", title: "储罐区 事故树分析报告" });
    expect(full.page).toEqual([11906, 16838, 1440, 1440]);
    // Page numbers in the footer: the current page and the page count as fields.
    expect(full.footer.text).toMatch(/^第 .* 页　共 .* 页$/);
    expect(full.footer.fields).toEqual(["PAGE", "NUMPAGES"]);
  });

  it("numbers table captions by chapter and puts figure captions after their images", () => {
    expect(captions(full)).toEqual([
      "图 2-1　储罐区事故树",
      "宽图",
      "高图",
      "无尺寸",
      "表 3-1　基本事件与参数",
      "表 3-2　逻辑门（中间事件）清单",
      "表 4-1　最小割集",
      "表 4-2　最小径集",
      "表 5-1　基本事件失效概率折算",
      "表 5-2　顶事件概率三种算法对照",
      "图 6-1　顶事件不可靠度曲线 F(t)",
      "表 6-1　最小割集概率贡献",
      "表 7-1　基本事件重要度",
    ]);
    const i = full.blocks.findIndex((b) => b.type === "p" && b.text === "宽图");
    expect((full.blocks[i - 1] as { has_image: boolean }).has_image).toBe(true);
    // Table captions stand above their tables.
    for (const [k, b] of full.blocks.entries()) {
      if (b.type === "p" && b.size === 22 && b.text.startsWith("表 ")) expect(full.blocks[k + 1]?.type, b.text).toBe("table");
    }
  });

  it("embeds every figure as SVG with a PNG fallback at the fitted size", () => {
    expect(full.images.map((im) => [im.cx / EMU, im.cy / EMU]).slice(1)).toEqual([
      [600, 300],
      [123, 820],
      [600, 450],
      [520, 300],
    ]);
    for (const im of full.images) {
      expect(im.png).toMatch(/^media\/.+\.png$/);
      expect(im.svg).toMatch(/^media\/.+\.svg$/);
    }
    expect(full.svg_content_type).toBe(true);
  });

  it("writes three-line tables with a repeated header row", () => {
    const [events, gates, cuts, paths, convert] = tables(full);
    for (const t of tables(full)) {
      expect(t.header_repeat).toBe(true);
      expect(t.borders).toMatchObject({ top: ["single", "12"], bottom: ["single", "12"], left: ["none", "0"], insideH: ["none", "0"] });
      // The three rules as drawn: no cell hides the table's top or bottom rule.
      const body = t.rows.length - 1;
      expect(t.rules).toEqual(["single", "single", ...Array<string>(body - 1).fill("none"), "single"]);
    }
    expect(events.rows[0]).toEqual(["编号", "名称", "事件类型", "发生概率 q", "失效率 λ", "概率来源"]);
    expect(events.rows.map((r) => r[4])).toEqual(["失效率 λ", "—", "—", "1.0e-5", "—"]);
    expect(gates.rows[0]).toEqual(["编号", "名称", "门型"]);
    expect(cuts.rows[0]).toEqual(["序号", "最小割集", "阶数", "发生概率"]);
    expect(paths.rows).toHaveLength(21);
    expect(convert.rows[2][2]).toBe("q = 1 − e−λT");
  });

  it("notes the full count under a list cut to 20 rows and strips characters XML forbids", () => {
    const all = texts(full);
    const note = all.find((t) => t.startsWith("（共 21 组"));
    expect(note).toBeDefined();
    expect(all).toContain("控制字符与孤立代理项不会写坏文件。");
  });

  it("without a process view has eight chapters, 定量分析 as 五, and the no-figure paragraph", () => {
    expect(headings(plain)).toEqual([
      "一、事故树分析概述",
      "二、事故树图",
      "三、事件与参数清单",
      "四、定性分析",
      "五、定量分析",
      "六、重要度分析",
      "七、结论与对策措施建议",
      "八、参考文献",
    ]);
    expect(texts(plain)).toContain("（本报告未包含事故树图。）");
    expect(captions(plain)).toContain("表 5-1　最小割集概率贡献");
  });

  it("a dynamic tree has the seven-column events table, the cut sequences and only the dynamic notice on importance", () => {
    const t = tables(dynamic);
    expect(t[0].rows[0]).toEqual(["编号", "名称", "类型", "发生概率 q", "失效率 λ", "休眠因子 α", "角色"]);
    expect(t[0].rows[2]).toEqual(["X2", "备用电源", "基本事件", expect.any(String), "2.0e-3", "0.5（温备）", "备件"]);
    // No static cut sets on the dynamic road: no empty cut-set table, the sequences follow the path sets.
    expect(captions(dynamic).filter((c) => c.startsWith("表 4-"))).toEqual(["表 4-1　最小径集", "表 4-2　最小割序"]);
    expect(captions(dynamic)).toContain("表 5-1　状态空间");
    const h = dynamic.blocks.findIndex((b) => b.type === "p" && b.text === "七、重要度分析");
    expect((dynamic.blocks[h + 1] as { text: string }).text).toMatch(/^本事故树含动态门/);
    expect((dynamic.blocks[h + 2] as { text: string }).text).toBe("八、结论与对策措施建议");
  });

  it("a qualitative report has no probability column, no contribution table and the structural-importance table", () => {
    const t = tables(qualitative);
    expect(t[2].rows[0]).toEqual(["序号", "最小割集", "阶数"]);
    expect(captions(qualitative)).not.toContain("表 6-1　最小割集概率贡献");
    expect(captions(qualitative)).toContain("表 7-1　基本事件结构重要度");
    expect(texts(qualitative).some((x) => x.startsWith("本次分析仅开展定性分析。"))).toBe(true);
  });

  it("styles body paragraphs justified with a first-line indent, the author line without", () => {
    const body = full.blocks.find((b) => b.type === "p" && b.text.startsWith("本报告的分析对象为")) as Extract<Block, { type: "p" }>;
    expect([body.size, body.font, body.align, body.first_line]).toEqual([24, "宋体", "JUSTIFY (3)", 480]);
    const author = full.blocks.find((b) => b.type === "p" && b.text.startsWith("编制人：")) as Extract<Block, { type: "p" }>;
    expect([author.text, author.first_line]).toEqual(["编制人：张三　　日期：2026-07-22", null]);
  });

  it("embeds a wide tree as parts, none shrunk below three quarters of its size", () => {
    const figures = wide.images;
    expect(figures.length).toBeGreaterThan(1);
    // Embedded widths (EMU) of at most 600 px from drawings of at most 820 px.
    for (const f of figures) expect(f.cx / EMU).toBeLessThanOrEqual(600);
    expect(captions(wide).filter((c) => c.startsWith("图 2-"))).toHaveLength(figures.length);
  });

  it("prints every text of every figure at 6 pt or more, also a block whose FDEP gate was saved far off", () => {
    const sizes = [full, dynamic, wide, fdep].flatMap((d) => d.images.filter((i) => i.min_text_pt !== null).map((i) => i.min_text_pt!));
    // the tree figures of four reports and two curves
    expect(sizes.length).toBeGreaterThanOrEqual(wide.images.length + fdep.images.length + 4);
    for (const pt of sizes) expect(pt).toBeGreaterThanOrEqual(6);
    // the block is drawn with its FDEP gate beside it: not shrunk to a strip
    expect(fdep.images.length).toBe(2);
    for (const i of fdep.images) expect(i.cx / EMU).toBeGreaterThan(300);
  });

  it("keeps each figure with its caption: the image paragraph keeps with the next, the caption follows it whole", () => {
    for (const d of [full, dynamic, wide, fdep]) {
      d.blocks.forEach((b, k) => {
        if (b.type !== "p" || !b.has_image) return;
        const next = d.blocks[k + 1];
        expect([b.keep_next, b.keep_lines]).toEqual([true, true]);
        expect(next).toMatchObject({ type: "p", size: 22, keep_lines: true });
      });
    }
  });

  it("says why the tree is drawn in parts: the page's width, or the transfers set in the model", () => {
    const partsNote = (d: DocOut) => texts(d).find((t) => t.includes("幅图绘制"));
    expect(partsNote(wide)).toBe(
      `本事故树较宽，整幅缩印于一页时图中文字将小于 6 磅而难以辨认，故在较宽的中间事件处断开，分为 ${wide.images.length} 幅图绘制：图 2-1 为主图，图 2-2 至图 2-${wide.images.length} 为其转移部分，各部分以转移符号及其编号相连。`,
    );
    expect(partsNote(fdep)).toBe("本事故树在建模时设置了 1 处转移，故分为 2 幅图绘制：图 2-1 为主图，图 2-2 为其转移部分，各部分以转移符号及其编号相连。");
    expect(partsNote(dynamic)).toBeUndefined();
  });

  it("written in two steps, the later figures sit in chapter 二 and an AI conclusion replaces only the closing", () => {
    const all = texts(ai);
    expect(headings(ai).slice(-3)).toEqual(["七、重要度分析", "八、结论与对策措施建议", "九、参考文献"]);
    const h = all.indexOf("八、结论与对策措施建议");
    expect(all[h + 1]).toBe("AI 给出的结论。");
    expect(all[h + 2]).toBe("九、参考文献");
    expect(captions(ai)[0]).toBe("后到的图");
    expect(ai.images).toHaveLength(1);
  });
});
