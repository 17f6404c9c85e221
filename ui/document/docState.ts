// One open document (a tab) and the pure steps the document store builds on:
// selection paths, break pruning and the re-seeding of free positions.
import { childrenOf, hasOwn, nodeOf, type NodeKind, type Project } from "./treeModel";
import type { CurvePoint, ProcessView, TreeAnalysis } from "./analysisClient";
import { allInstances, layoutTree, seedFreePositions, type DisplayMode } from "../drawing/treeLayout";

export type { DisplayMode } from "../drawing/treeLayout";
export type ViewMode = "model" | "analysis";
export type SelectionPath = string[];

export interface DocState {
  project: Project;
  selectedPath: SelectionPath | null;
  selectedPaths: SelectionPath[];
  past: Project[];
  future: Project[];
  result: TreeAnalysis | null;
  computeError: string[] | null;
  computing: boolean;
  curve: CurvePoint[] | null;
  curveKey: string | null;
  curveComputing: boolean;
  curveError: string[] | null;
  process: ProcessView | null;
  processKey: string | null;
  processComputing: boolean;
  processError: string[] | null;
  displayMode: DisplayMode;
  viewMode: ViewMode;
  filePath: string | null;
  dirty: boolean;
  /** The typing group of the last recorded step and the project it left, while it may still grow. */
  typing: { key: string; tip: Project } | null;
  /** The kind of the node added last in this document: Enter on the canvas adds one of it. */
  lastKind: NodeKind;
}

export function newDocState(project: Project, filePath: string | null): DocState {
  return {
    project,
    selectedPath: null,
    selectedPaths: [],
    past: [],
    future: [],
    result: null,
    computeError: null,
    computing: false,
    curve: null,
    curveKey: null,
    curveComputing: false,
    curveError: null,
    process: null,
    processKey: null,
    processComputing: false,
    processError: null,
    displayMode: "full",
    viewMode: "model",
    filePath,
    dirty: false,
    typing: null,
    lastKind: "intermediate",
  };
}

/** The document with some fields replaced, inside the docs map. */
export function withDoc(s: { docs: Record<string, DocState> }, docId: string, fields: Partial<DocState>): { docs?: Record<string, DocState> } {
  const doc = s.docs[docId];
  if (!doc) return {};
  return { docs: { ...s.docs, [docId]: { ...doc, ...fields } } };
}

/** A path from the top or a floating root down through listed children. */
function isValidPath(project: Project, path: readonly string[] | null | undefined): boolean {
  if (!Array.isArray(path) || path.length === 0) return false;
  const first = path[0];
  if (first !== project.tree.topEventId && !hasOwn(project.floatingRoots ?? {}, first)) return false;
  for (let i = 0; i < path.length; i++) {
    const node = nodeOf(project, path[i]);
    if (!node) return false;
    if (i + 1 < path.length && !childrenOf(node).includes(path[i + 1])) return false;
  }
  return true;
}

/** The selection fields kept valid for a new project; the list itself while every path of it stays valid. */
export function revalidateSelection(doc: Pick<DocState, "selectedPath" | "selectedPaths">, project: Project): Pick<DocState, "selectedPath" | "selectedPaths"> {
  const kept = doc.selectedPaths.filter((p) => isValidPath(project, p));
  return {
    selectedPath: doc.selectedPath && isValidPath(project, doc.selectedPath) ? doc.selectedPath : null,
    selectedPaths: kept.length === doc.selectedPaths.length ? doc.selectedPaths : kept,
  };
}

/** Breaks only on existing intermediate nodes; the project itself when all stay. */
export function pruneBreaks(project: Project): Project {
  const breaks = project.breaks;
  if (!breaks) return project;
  const kept: NonNullable<Project["breaks"]> = {};
  let dropped = false;
  for (const [id, entry] of Object.entries(breaks)) {
    if (nodeOf(project, id)?.kind === "intermediate") kept[id] = entry;
    else dropped = true;
  }
  return dropped ? { ...project, breaks: kept } : project;
}

/**
 * In free layout mode, stored positions for every instance of the standard
 * layout (kept where stored, seeded where new) and none for vanished ones.
 */
export function reseedFreeLayout(project: Project, displayMode: DisplayMode): Project {
  if (project.layoutMode !== "free") return project;
  const instances = allInstances(layoutTree(project, displayMode, "standard"));
  return { ...project, layout: seedFreePositions(instances, project.layout ?? {}) };
}

/** Each id of each path replaced through the map. */
export function renamePaths(
  doc: Pick<DocState, "selectedPath" | "selectedPaths">,
  map: ReadonlyMap<string, string>,
): Pick<DocState, "selectedPath" | "selectedPaths"> {
  const rename = (path: SelectionPath) => path.map((id) => map.get(id) ?? id);
  return {
    selectedPath: doc.selectedPath ? rename(doc.selectedPath) : null,
    selectedPaths: doc.selectedPaths.map(rename),
  };
}

/** Paths compare by their ids joined with one space. */
export function pathText(path: readonly string[]): string {
  return path.join(" ");
}
