// A tree too wide for a report page is split for the report's figures: breaks
// are added (on a copy of the project, for the figures only) at the widest
// gates of every part wider than the page allows, so that each figure keeps
// its node text readable; the drawing's transfer symbols join the parts.
import type { Project } from "../../document/treeModel";
import { layoutTree, type Layout } from "../../drawing/treeLayout";
import type { TreeSvgScope } from "../../drawing/treeSvg";

/**
 * The widest layout (between symbol anchors, in px) of a report figure: with
 * the outer symbols' halves and the drawing's margins (about 230 px) the image
 * stays within about 820 px, so that embedded at most 600 px wide its node
 * text (11-12 px) keeps about 6 pt.
 */
const MAX_UNSPLIT_WIDTH = 590;
/**
 * The tallest layout (between anchors, in px) of a report figure: with the
 * drawing's margins and the lowest names the image stays within about 965 px,
 * which the page's 820 shrinks to no less than 0.85 of its size.
 */
const MAX_UNSPLIT_HEIGHT = 740;
/** Half the widest symbol: a part's span is measured between symbol anchors. */
const SYMBOL_HALF = 70;
/** Enough for any tree a page can hold; each round adds one break. */
const MAX_ROUNDS = 200;

/** Instances of a part below the instance with this path (itself included), as anchors. */
function subtreeSpan(layout: Layout, path: readonly string[]): number {
  let min = Infinity;
  let max = -Infinity;
  for (const i of layout.instances) {
    if (i.path.length < path.length || !path.every((p, k) => i.path[k] === p)) continue;
    min = Math.min(min, i.x);
    max = Math.max(max, i.x);
  }
  return max >= min ? max - min + 2 * SYMBOL_HALF : 0;
}

/** The gate of the part with the widest subtree that is not the part's own root: where it splits best. */
function widestGate(project: Project, layout: Layout, broken: ReadonlySet<string>): string | null {
  const rootDepth = Math.min(...layout.instances.map((i) => i.path.length));
  let best: string | null = null;
  let bestSpan = 0;
  for (const i of layout.instances) {
    if (i.path.length === rootDepth || i.transfer || broken.has(i.nodeId)) continue;
    if (project.tree.nodes[i.nodeId]?.kind !== "intermediate") continue;
    const span = subtreeSpan(layout, i.path);
    if (span > bestSpan) {
      bestSpan = span;
      best = i.nodeId;
    }
  }
  return best;
}

/**
 * The gate of a part too tall for the page where it halves best: the one
 * below whose own depth and whose subtree's depth the smaller is largest.
 */
function halvingGate(project: Project, layout: Layout, broken: ReadonlySet<string>): string | null {
  const rootDepth = Math.min(...layout.instances.map((i) => i.path.length));
  const top = Math.min(...layout.instances.map((i) => i.y));
  let best: string | null = null;
  let bestHalf = 0;
  for (const i of layout.instances) {
    if (i.path.length === rootDepth || i.transfer || broken.has(i.nodeId)) continue;
    if (project.tree.nodes[i.nodeId]?.kind !== "intermediate") continue;
    let bottom = i.y;
    for (const d of layout.instances) {
      if (d.path.length > i.path.length && i.path.every((p, k) => d.path[k] === p)) bottom = Math.max(bottom, d.y);
    }
    const half = Math.min(i.y - top, bottom - i.y);
    if (half > bestHalf) {
      bestHalf = half;
      best = i.nodeId;
    }
  }
  return best;
}

/** The project with the breaks its report figures need (the project itself when it needs none). */
function splitForReport(project: Project, maxWidth = MAX_UNSPLIT_WIDTH, maxHeight = MAX_UNSPLIT_HEIGHT): Project {
  let p = project;
  const mode = project.layoutMode ?? "standard";
  for (let round = 0; round < MAX_ROUNDS; round++) {
    const layout = layoutTree(p, "full", mode);
    const broken = new Set(Object.keys(p.breaks ?? {}));
    const parts = [layout.main, ...layout.blocks.map((b) => b.layout)];
    let gate: string | null = null;
    for (const part of parts.filter((part) => part.width > maxWidth)) {
      gate = widestGate(p, part, broken);
      if (gate) break;
    }
    // a part as tall as the page allows only shrunk below 0.85 is broken halfway down
    for (const part of gate ? [] : parts.filter((part) => part.height > maxHeight)) {
      gate = halvingGate(p, part, broken);
      if (gate) break;
    }
    if (!gate) return p;
    const numbers = Object.values(p.breaks ?? {}).map((b) => b.n);
    const n = Math.max(0, ...numbers) + 1;
    p = { ...p, breaks: { ...(p.breaks ?? {}), [gate]: { x: 0, y: 0, n } } };
  }
  return p;
}

/** The tree's name in a caption: the title followed by 事故树, once ("储罐区事故树", never "事故树事故树"). */
function treeName(title: string): string {
  return title.endsWith("事故树") ? title : title + "事故树";
}

/** The widest part of a project's layout (px between anchors). */
function widestPart(project: Project): number {
  const layout = layoutTree(project, "full", project.layoutMode ?? "standard");
  return Math.max(layout.main.width, ...layout.blocks.map((b) => b.layout.width));
}

/**
 * The split project; where a part stays too wide (a gate with more events than
 * the page holds side by side), drawn with its events in two staggered rows
 * when that is narrower. A free layout keeps the user's positions.
 */
function narrowestSplit(whole: Project): Project {
  const split = splitForReport(whole);
  const mode = whole.layoutMode ?? "standard";
  if (mode === "free" || mode === "double") return split;
  const widest = widestPart(split);
  if (widest <= MAX_UNSPLIT_WIDTH) return split;
  const staggered = splitForReport({ ...whole, layoutMode: "double" });
  return widestPart(staggered) < widest ? staggered : split;
}

interface FigurePart {
  scope: TreeSvgScope;
  caption: string;
}

/**
 * The report's tree figures: the project to draw them from (split where too
 * wide) and each figure's scope and caption, chapter 二's figures in order.
 */
export function reportFigurePlan(whole: Project, title: string): { project: Project; parts: FigurePart[] } {
  const project = narrowestSplit(whole);
  const tree = treeName(title);
  const { blocks } = layoutTree(project, "full", project.layoutMode ?? "standard");
  if (blocks.length === 0) return { project, parts: [{ scope: "merged", caption: `图 2-1　${tree}` }] };
  return {
    project,
    parts: [
      { scope: "main", caption: `图 2-1　${tree}（主图）` },
      ...blocks.map((b, i) => ({ scope: { blockId: b.nodeId }, caption: `图 2-${i + 2}　${tree}（转移 ${b.n}）` })),
    ],
  };
}
