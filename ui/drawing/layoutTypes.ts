// The layout's records and fixed numbers: packed subtrees, a block's and the
// whole tree's layout, the spacing sets and the limits that turn deep or
// large trees into transfer stubs.
import type { Position } from "../document/treeModel";
import type { Chunk, SubtreeEntry } from "./layoutCache";
import type { LayoutInstance } from "./layoutInstance";

export type DisplayMode = "full" | "transfer";
export type Point = Position;

// Instances are placed in chunks at an offset: moving a subtree moves its
// chunk only, and the offsets are added up once the whole layout is known.

/** Placed instances with the left and right contour per level below the root. */
export interface Packed {
  chunk: Chunk;
  left: number[];
  right: number[];
}

export interface SubtreeLayout extends Packed {
  /** Subtrees visited inside, and the deepest path below the root. */
  count: number;
  depth: number;
  /** What a later layout may reuse of this subtree, when it is cached. */
  entry?: SubtreeEntry;
}

export interface Layout {
  instances: LayoutInstance[];
  width: number;
  height: number;
}

export interface LayoutBlock {
  nodeId: string;
  n: number;
  x: number;
  y: number;
  layout: Layout;
}

export interface TreeLayout {
  main: Layout;
  blocks: LayoutBlock[];
  floatingFDEPs: LayoutBlock[];
}

export interface SpacingSet {
  gateHW: number;
  topHW: number;
  leafHW: number;
  sibGap: number;
  condDX: number;
  condHW: number;
  rowGap: number;
}

export const STANDARD_SPACING: SpacingSet = {
  gateHW: 60,
  topHW: 60,
  leafHW: 42,
  sibGap: 16,
  condDX: 102,
  condHW: 56,
  rowGap: 120,
};
export const COMPACT_SPACING: SpacingSet = { ...STANDARD_SPACING, sibGap: 10 };
export const REDUCED_SPACING: SpacingSet = {
  gateHW: 30,
  topHW: 30,
  leafHW: 34,
  sibGap: 12,
  condDX: 56,
  condHW: 20,
  rowGap: 120,
};

/** Visits per layout after which intermediate nodes become transfer stubs. */
export const MAX_VISITS = 6000;
/** Path length (ids) beyond which intermediate nodes become transfer stubs. */
export const MAX_PATH_IDS = 500;
/** Vertical offset of a condition event (and of a stray trigger) below its gate. */
export const CONDITION_DY = 54;
