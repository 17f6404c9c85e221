// The Word report's model and document for a tree of about the size of the
// reference tree das9201 (122 events, 82 gates, 14,217 cut sets, 18,051 path
// sets): its figures drawn in parts as the export draws them, each with a PNG
// of incompressible bytes standing in for the page's rasterised one.
// Run with `npm run bench` in ui/.
import { Packer } from "docx";
import { bench, describe } from "vitest";
import type { TreeAnalysis } from "../document/analysisClient";
import { isGateNode } from "../document/treeModel";
import { svgSize } from "../drawing/imageExport";
import { reportTreeSvg } from "../export/figures/reportTreeSvg";
import { arrayBufferToBase64 } from "../export/base64";
import { prepareReport, writeReport } from "../export/report/reportAssemble";
import type { ReportFigure } from "../export/figures/reportFigure";
import { reportFigurePlan } from "../export/figures/reportFigureSplit";
import { buildReportModel } from "../export/report/reportModel";
import { renderReportDoc } from "../export/report/reportDocx";
import { generatedTree, prng } from "./generatedTrees";

const { project } = generatedTree(204, 11);
const rand = prng(5);
const events = Object.values(project.tree.nodes)
  .filter((n) => !isGateNode(n))
  .map((n) => n.id);
const pick = (size: number) => {
  const set = new Set<string>();
  while (set.size < Math.min(size, events.length)) set.add(events[Math.floor(rand() * events.length)]);
  return [...set];
};
const cutSets = Array.from({ length: 14217 }, () => pick(2 + Math.floor(rand() * 5)));
const pathSets = Array.from({ length: 18051 }, () => pick(9 + Math.floor(rand() * 60)));
const rows = (scale: number) => events.map((event) => ({ event, value: rand() * scale }));
const result: TreeAnalysis = {
  min_cut_sets: cutSets,
  min_path_sets: pathSets,
  structural_importance: rows(1),
  quantitative: {
    top_probability: 0.02,
    top_probability_std_error: null,
    cut_set_probability: cutSets.map((s) => 0.001 ** s.length * (1 + rand())),
    birnbaum: rows(1),
    fussell_vesely: rows(1),
    raw: rows(50),
    rrw: rows(2),
    mttf: { kind: "finite", value: 12345 },
  },
  missing_prob_events: [],
  node_probabilities: [],
  min_cut_sequences: [],
  cut_sequences_approximate: false,
};

const noise = new Uint8Array(20000).map(() => Math.floor(rand() * 256));
const png = arrayBufferToBase64(noise.buffer);
const plan = reportFigurePlan(project, "基准");
const figures: ReportFigure[] = plan.parts.map((part) => {
  const svg = reportTreeSvg(plan.project, { scope: part.scope, labelMode: "full" }).svg;
  return { svg, pngBase64: png, ...svgSize(svg), caption: part.caption };
});
const input = { project, result, meta: {}, title: "基准", process: null, curve: null };
const prepared = prepareReport(input);
console.log(`${events.length} events, ${figures.length} figures`);

describe("the report of a das9201-sized tree", () => {
  bench(
    "report model",
    () => {
      buildReportModel(project, result, {}, { title: "基准" }, null, false);
    },
    { iterations: 5 },
  );
  bench(
    "model and tables, before the figures are in",
    () => {
      prepareReport(input);
    },
    { iterations: 5 },
  );
  bench(
    "document with its figures, written and packed",
    async () => {
      await writeReport(prepared, figures, null);
    },
    { iterations: 5 },
  );
  bench(
    "the whole writer in one go",
    async () => {
      await Packer.toBlob(renderReportDoc(buildReportModel(project, result, {}, { title: "基准" }, null, false), figures, null));
    },
    { iterations: 5 },
  );
});
