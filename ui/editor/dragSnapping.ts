// What a free drag snaps to: the keys of the dragged subtree, the alignment
// lines of what stays, equal sibling gaps, and the places of break blocks.
import type { LayoutInstance } from "../drawing/layoutInstance";
import { instanceKey, parentKeyOf, pathKey } from "../drawing/layoutKeys";

export function subtreeKeys(instances: LayoutInstance[], path: readonly string[]): string[] {
  const base = pathKey(path);
  const prefix = base + "/";
  return instances
    .filter((inst) => {
      const k = pathKey(inst.path);
      return k === base || k.startsWith(prefix);
    })
    .map(instanceKey);
}

export function alignmentLines(instances: LayoutInstance[], movingKeys: Iterable<string>): { xs: number[]; ys: number[] } {
  const moving = new Set(movingKeys);
  const xs = new Set<number>();
  const ys = new Set<number>();
  for (const inst of instances) {
    if (moving.has(instanceKey(inst))) continue;
    xs.add(inst.x);
    ys.add(inst.y);
  }
  return { xs: [...xs], ys: [...ys] };
}

export function nearestWithin(value: number, candidates: Iterable<number>, threshold: number): number | null {
  let best: number | null = null;
  let bestD = Infinity;
  for (const c of candidates) {
    const d = Math.abs(c - value);
    if (d <= threshold && d < bestD) {
      best = c;
      bestD = d;
    }
  }
  return best;
}

export function keepBelow(y: number, halfHeight: number, minTop: number): number {
  return Math.max(y, minTop + halfHeight);
}

export interface EqualGapCandidate {
  x: number;
  dragSide: "L" | "R";
  gap: number;
  newL: number;
  newR: number;
  newY: number;
  refL: number;
  refR: number;
  refY: number;
  refLy: number;
  refRy: number;
}

export function equalGapCandidates(
  instances: LayoutInstance[],
  path: readonly string[],
  movingKeys: Iterable<string>,
  halfWidthOf: (inst: LayoutInstance) => number,
  ownHalfWidth: number,
): EqualGapCandidate[] {
  if (path.length < 2) return [];
  const moving = new Set(movingKeys);
  const pk = parentKeyOf(path);
  const depth = path.length;
  const siblings = instances.filter((inst) => inst.path.length === depth && parentKeyOf(inst.path) === pk && !moving.has(instanceKey(inst)));
  if (siblings.length < 2) return [];
  const sorted = [...siblings].sort((a, b) => a.x - b.x);
  const gaps: { g: number; a: LayoutInstance; b: LayoutInstance }[] = [];
  for (let i = 1; i < sorted.length; i++) {
    const g = sorted[i].x - sorted[i - 1].x;
    if (g > 0 && !gaps.some((e) => e.g === g)) gaps.push({ g, a: sorted[i - 1], b: sorted[i] });
  }
  const out: EqualGapCandidate[] = [];
  for (const s of siblings) {
    for (const { g, a, b } of gaps) {
      const ref = {
        gap: g,
        newY: s.y,
        refL: a.x + halfWidthOf(a),
        refR: b.x - halfWidthOf(b),
        refY: a.y,
        refLy: a.y,
        refRy: b.y,
      };
      out.push({ x: s.x + g, dragSide: "R", newL: s.x + halfWidthOf(s), newR: s.x + g - ownHalfWidth, ...ref });
      out.push({ x: s.x - g, dragSide: "L", newL: s.x - g + ownHalfWidth, newR: s.x - halfWidthOf(s), ...ref });
    }
  }
  return out;
}

interface BlockPlacement {
  x: number;
  y: number;
  width: number;
}

interface SnappedBlock {
  x: number;
  y: number;
  guideV: number | null;
  guideH: number | null;
}

export function snapBlockPosition(
  x: number,
  y: number,
  width: number,
  others: BlockPlacement[],
  main: { width: number } | null,
  topOffset: number,
  threshold: number,
): SnappedBlock {
  const vertical: number[] = [];
  for (const o of others) vertical.push(o.x, o.x + o.width / 2, o.x + o.width);
  if (main) vertical.push(0, main.width / 2, main.width);
  let bestD = threshold + 1;
  let guideV: number | null = null;
  let moveX = 0;
  for (const point of [x, x + width / 2, x + width]) {
    for (const c of vertical) {
      const d = Math.abs(c - point);
      if (d < bestD) {
        bestD = d;
        guideV = c;
        moveX = c - point;
      }
    }
  }
  const horizontal: number[] = others.map((o) => o.y - topOffset);
  if (main) horizontal.push(-topOffset);
  const mine = y - topOffset;
  let bestH = threshold + 1;
  let guideH: number | null = null;
  let moveY = 0;
  for (const c of horizontal) {
    const d = Math.abs(c - mine);
    if (d < bestH) {
      bestH = d;
      guideH = c;
      moveY = c - mine;
    }
  }
  return { x: x + moveX, y: y + moveY, guideV, guideH };
}
