// The document store's shape: its core and the actions of each slice, and the
// set and get the slices are made with. Its own file, so that the store and
// its slices name these types without importing each other.
import type { AddableKind, GateSpec, LayoutMode, NodeSize, Position, ProbMode, Project, ReportInfo, SolveMethod } from "./treeModel";
import type { DocState, SelectionPath, ViewMode } from "./docState";
import type { RecentEntry } from "./projectFile";
import type { Candidate } from "./projectTemplates";
import type { TreeAnalysis } from "./engineTypes";

interface CommitOptions {
  keepResult?: boolean;
}

export interface DocumentCore {
  docs: Record<string, DocState>;
  activeId: string;
  order: string[];
  recentFiles: RecentEntry[];

  addDoc(project: Project, filePath: string | null): string;
  patchDoc(docId: string, fields: Partial<DocState>): void;
  commitEdit(docId: string, change: (project: Project) => Project, options?: CommitOptions): void;
  commitActive(change: (project: Project) => Project, options?: CommitOptions): void;
  rememberRecent(path: string): void;
  forgetRecent(path: string): void;
}

export type DocumentStore = DocumentCore & TabActions & HistoryActions & EditActions & ComputeActions;

export type SetState = (partial: Partial<DocumentStore> | ((s: DocumentStore) => Partial<DocumentStore>)) => void;
export type GetState = () => DocumentStore;

export interface TabActions {
  newTab(): void;
  newFromTemplate(templateId: string): void;
  openTab(): Promise<void>;
  openProject(): Promise<void>;
  openPath(path: string): Promise<void>;
  openRecent(path: string): Promise<void>;
  closeTab(docId: string): void;
  switchTab(docId: string): void;
  reorderTabs(from: number, to: number): void;
  /** True when written; false when there is no document or the dialog was cancelled; rejects when writing fails. */
  saveProject(): Promise<boolean>;
}

export interface HistoryActions {
  undo(): void;
  redo(): void;
  selectPath(path: SelectionPath | null): void;
  toggleSelect(path: SelectionPath): void;
  selectMany(paths: SelectionPath[]): void;
  setViewMode(mode: ViewMode): void;
  toggleDisplayMode(): void;
  setLayoutMode(mode: LayoutMode): void;
  setNodeSize(size: NodeSize): void;
  setFreePositions(positions: Record<string, Position>): void;
  reseedFreeFrom(mode: LayoutMode): void;
  previewNodeSize(id: string, dimension: "width" | "radius", value?: number | null): void;
}

export interface EditActions {
  rename(id: string, label: string): void;
  setProb(id: string, prob: number | null, source?: string): void;
  setProbMode(id: string, mode: ProbMode): void;
  setAllProbMode(mode: ProbMode): void;
  setRate(id: string, rate: number | null): void;
  setDormancy(id: string, dormancy: number | null): void;
  setNodeWidth(id: string, width?: number | null): void;
  setNodeRadius(id: string, radius?: number | null): void;
  setProbMany(ids: string[], value: number): void;
  setProbModeMany(ids: string[], mode: ProbMode): void;
  setTaskTime(taskTime: number | null | undefined): void;
  setMcTrials(trials: number | null | undefined): void;
  setSolveMethod(method: SolveMethod): void;
  setHouseState(id: string, state: boolean): void;
  setGateType(id: string, spec: GateSpec): void;
  reorderChild(gateId: string, childId: string, direction: "up" | "down"): void;
  link(gateId: string, childId: string): void;
  addCondition(gateId: string): void;
  removeCondition(gateId: string): void;
  unlinkAt(path: SelectionPath): void;
  moveAt(path: SelectionPath, newParentId: string): void;
  deleteEverywhere(id: string): void;
  deleteKeepChildren(id: string): void;
  deleteNode(id: string): void;
  deleteMany(ids: string[]): void;
  addChild(parentId: string, kind: AddableKind): string | null;
  addSibling(path: SelectionPath): string | null;
  addGateChild(parentId: string, spec: GateSpec): string | null;
  toggleBreak(id: string): void;
  moveBreak(id: string, x: number, y: number): void;
  arrangeBreaks(positions: Record<string, Position>): void;
  createFloatingFDEP(dependentId: string): void;
  createEmptyFloatingFDEP(x: number, y: number): void;
  linkAsTrigger(gateId: string, nodeId: string): void;
  addTriggerEvent(gateId: string): void;
  addTriggerGate(gateId: string): void;
  moveFloatingFDEP(id: string, x: number, y: number): void;
  applyAgentProject(docId: string, project: Project): void;

  acceptGhostChildren(targetId: string, candidates: Candidate[], gateType: string | null, newLabel?: string | null): void;
  setLeafKind(id: string, kind: "basic" | "undeveloped"): void;
  setLeafKindMany(ids: string[], kind: "basic" | "undeveloped"): void;
  renameNodeId(oldId: string, newId: string): void;
  swapNodeId(a: string, b: string): void;
  renumber(): { count: number; map: Record<string, string> };

  setReportInfo(docId: string, info: ReportInfo): void;
}

export interface ComputeActions {
  compute(docId?: string): Promise<void>;
  computeCurve(docId: string | undefined, key: string): Promise<void>;
  computeProcess(docId: string | undefined, key: string): Promise<void>;
  setAnalysis(docId: string, result: TreeAnalysis | null, messages: string[] | null): void;
  /** Stops every analysis of the document that runs now; their answers are dropped. */
  cancelAnalysis(docId?: string): void;
}
