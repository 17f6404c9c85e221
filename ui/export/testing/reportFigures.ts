// Report figures for tests: the real drawings, their PNGs made by librsvg's
// rsvg-convert (an independent rasteriser; the web view is not at hand here).
import type { Project } from "../../document/treeModel";
import type { TreeSvgScope } from "../../drawing/treeSvg";
import { reportTreeSvg } from "../figures/reportTreeSvg";
import type { CurvePoint } from "../../document/analysisClient";
import { curveSvg } from "../figures/curveSvg";
import type { ReportFigure } from "../figures/reportFigure";

const childProcess = (await import(/* @vite-ignore */ "node:child_process")) as typeof import("node:child_process");

function pngOf(svg: string): string {
  const r = childProcess.spawnSync("rsvg-convert", ["--format=png"], { input: svg, maxBuffer: 1 << 28 });
  if (r.error) throw new Error("rsvg-convert (Debian's librsvg2-bin) is needed: " + r.error.message);
  if (r.status !== 0) throw new Error("rsvg-convert failed: " + String(r.stderr));
  return Buffer.from(r.stdout).toString("base64");
}

/** A tree figure as the report draws it (for print). */
export function treeFigure(project: Project, caption: string, scope: TreeSvgScope = "merged"): ReportFigure {
  const { svg, width, height } = reportTreeSvg(project, { scope, labelMode: "full" });
  return { svg, pngBase64: pngOf(svg), width, height, caption };
}

/** A figure of the given size whose drawing is a plain box. */
export function boxFigure(width: number, height: number, caption: string): ReportFigure {
  const w = Math.max(width, 1);
  const h = Math.max(height, 1);
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}"><rect width="${w}" height="${h}" fill="#ddd"/></svg>`;
  return { svg, pngBase64: pngOf(svg), width, height, caption };
}

export function curveFigure(points: CurvePoint[], mttf: number | null, caption: string): ReportFigure {
  const image = curveSvg(points, mttf)!;
  return { svg: image.svg, pngBase64: pngOf(image.svg), width: 520, height: 300, caption };
}
