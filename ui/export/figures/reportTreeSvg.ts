// A tree figure of the report drawn for print: every text at least 6 pt on
// the page at the size the figure is embedded (fitted to the page, shrunk
// when wide), and a floating FDEP gate beside its part instead of at its far
// canvas position, which would widen the figure and shrink it all.
import type { Project } from "../../document/treeModel";
import { svgSize } from "../../drawing/imageExport";
import type { LayoutCache } from "../../drawing/layoutCache";
import { renderTreeSvg, type LabelMode, type TreeSvgScope } from "../../drawing/treeSvg";
import { fittedSize } from "./reportFigure";

/** The smallest text on paper, in points. */
export const MIN_PRINT_PT = 6;
/** Points per px: the report embeds pictures at 96 px per inch. */
const PT_PER_PX = 72 / 96;

/** The smallest drawing text (px) that prints at MIN_PRINT_PT in a figure of this size. */
export function printFloorPx(width: number, height: number): number {
  const fitted = fittedSize(width, height);
  const scale = width > 0 ? fitted.width / width : 1;
  return MIN_PRINT_PT / PT_PER_PX / Math.min(1, scale);
}

interface ReportTreeSvgOptions {
  scope: TreeSvgScope;
  labelMode: LabelMode;
  nameInCircle?: boolean;
  layoutCache?: LayoutCache;
}

/**
 * The highest floor: the names are drawn at 11–12 px in boxes sized for them, so
 * a figure shrunk further (a gate with more events than a page holds side by
 * side) keeps its names inside their boxes rather than raised over them.
 */
const MAX_FLOOR_PX = 12;

/** The figure's SVG and size: drawn once at the unshrunk floor, and again with a higher floor when its size shrinks it. */
export function reportTreeSvg(project: Project, options: ReportTreeSvgOptions): { svg: string; width: number; height: number } {
  const draw = (minTextPx: number) => renderTreeSvg(project, { ...options, minTextPx, fdepBeside: true });
  const first = printFloorPx(1, 1);
  let svg = draw(first);
  let size = svgSize(svg);
  const floor = Math.min(MAX_FLOOR_PX, printFloorPx(size.width, size.height));
  // texts do not move the layout, so the size stays
  if (floor > first + 1e-9) {
    svg = draw(floor);
    size = svgSize(svg);
  }
  return { svg, ...size };
}
