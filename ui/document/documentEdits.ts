// Edit actions of the document store: each wraps one operation of the tree
// model in an undoable step; the id-changing ones carry the selection and
// the AI conversation over to the new ids.
import {
  addChildNode,
  addConditionEvent,
  addGateChildNode,
  addSiblingNode,
  applyIdRenames,
  changeLeafKind,
  changeNodeId,
  childrenOf,
  deleteNodes,
  deleteSubtree,
  hasOwn,
  idPrefixOfKind,
  leafKindIdChange,
  linkAsTrigger,
  linkExistingChild,
  moveChild,
  nextFreeId,
  nodeOf,
  pruneAfterRemoval,
  rePrefixId,
  removeConditionEvent,
  removeKeepChildren,
  removeNodeEverywhere,
  renumberIdMap,
  reorderChildStep,
  setAllLeafProbMode,
  setGateTrigger,
  setHouseNodeState,
  setNodeBoxWidth,
  setNodeCircleRadius,
  setNodeDormancy,
  setNodeGate,
  setNodeLabel,
  setNodeProb,
  setNodeProbMode,
  setNodeRate,
  setProjectMcTrials,
  setProjectSolveMethod,
  setProjectTaskTime,
  swapNodeIds,
  triggerChildOf,
  unlinkChild,
  withNodes,
  type AddableKind,
  nodeEntriesInOrder,
  type NodeKind,
  type NodeMap,
  type Project,
  type ReportInfo,
  type TreeNode,
} from "./treeModel";
import { leafKindIdMap, setLeafKindOfMany, setProbModeOfMany, setProbOfMany } from "./bulkLeafEdits";
import { acceptCandidates } from "./projectTemplates";
import { pruneBreaks, renamePaths, type DisplayMode, withDoc } from "./docState";
import { chatLink } from "./chatLink";
import { useUiStore } from "../shell/uiStore";
import { arrangeBreakBlocks, layoutTree } from "../drawing/treeLayout";
import type { GetState, SetState, EditActions } from "./documentStoreTypes";

const REPORT_FIELDS = ["subject", "boundary", "author", "date"] as const;

/** The same report fields, each given or not alike. */
function sameReportInfo(a: ReportInfo, b: ReportInfo): boolean {
  return REPORT_FIELDS.every((key) => a[key] === b[key]);
}

const FDEP_LABEL = "功能相关门";
const TRIGGER_LABEL = "触发事件";

/** The break of an intermediate node toggled; a new break takes the lowest free number and all blocks are re-arranged. */
function toggleBreakOf(project: Project, id: string, displayMode: DisplayMode): Project {
  if (nodeOf(project, id)?.kind !== "intermediate") return project;
  const breaks = { ...(project.breaks ?? {}) };
  if (hasOwn(breaks, id)) {
    delete breaks[id];
    return { ...project, breaks };
  }
  const used = new Set(Object.values(breaks).map((b) => b.n));
  let n = 1;
  while (used.has(n)) n++;
  breaks[id] = { x: 0, y: 0, n };
  const withBreak: Project = { ...project, breaks };
  const placed = arrangeBreakBlocks(withBreak, displayMode);
  const arranged = { ...breaks };
  for (const [key, pos] of Object.entries(placed)) if (hasOwn(arranged, key)) arranged[key] = { ...arranged[key], x: pos.x, y: pos.y };
  return { ...withBreak, breaks: arranged };
}

function fdepNode(id: string, children: string[]): TreeNode {
  return { kind: "intermediate", id, label: FDEP_LABEL, gate: { type: "fdep" }, children };
}

/** A new trigger child of an FDEP gate, replacing the old trigger. */
function addTriggerNode(project: Project, gateId: string, make: (id: string) => TreeNode, prefix: string): Project {
  const gate = nodeOf(project, gateId);
  if (gate?.kind !== "intermediate" || gate.gate?.type !== "fdep") return project;
  const id = nextFreeId(project.tree.nodes, prefix);
  const old = triggerChildOf(gate);
  let next = old !== undefined ? unlinkChild(project, gateId, old) : project;
  next = withNodes(next, { ...next.tree.nodes, [id]: make(id) });
  next = linkExistingChild(next, gateId, id);
  return setGateTrigger(next, gateId, id);
}

/** Removes a floating root, its entry and the links to it, then what nothing reaches any more. */
function deleteFloatingRoot(project: Project, id: string): Project {
  const nodes: NodeMap = {};
  for (const [key, node] of nodeEntriesInOrder(project.tree)) {
    if (key === id) continue;
    const children = childrenOf(node);
    nodes[key] = children.includes(id) ? { ...node, children: children.filter((c) => c !== id) } : node;
  }
  const floatingRoots = { ...(project.floatingRoots ?? {}) };
  delete floatingRoots[id];
  return pruneBreaks(pruneAfterRemoval({ ...withNodes(project, nodes), floatingRoots }));
}

export function editActions(set: SetState, get: GetState): EditActions {
  const commit = (change: (p: Project) => Project, keepResult = false) => get().commitActive(change, { keepResult });

  const activeDoc = () => get().docs[get().activeId];

  /** Commits an operation that adds one node and answers its id when it appeared. */
  const addNode = (change: (p: Project) => Project, prefix: string, kind: NodeKind): string | null => {
    const docId = get().activeId;
    const doc = activeDoc();
    if (!doc) return null;
    const predicted = nextFreeId(doc.project.tree.nodes, prefix);
    commit(change);
    const after = activeDoc();
    if (!after || after === doc || !nodeOf(after.project, predicted)) return null;
    if (after.lastKind !== kind) set((s) => withDoc(s, docId, { lastKind: kind }));
    useUiStore.getState().setLastKind(kind);
    return predicted;
  };

  /**
   * Records an id-changing step on the active document: the selection and
   * the conversation follow the renamed ids. False when nothing changed.
   */
  const commitRenaming = (change: (p: Project) => Project, pairs: (before: Project) => [string, string][]): boolean => {
    const docId = get().activeId;
    const doc = get().docs[docId];
    if (!doc) return false;
    const next = change(doc.project);
    if (next === doc.project) return false;
    const changes = pairs(doc.project).filter(([a, b]) => a !== b);
    set((s) =>
      withDoc(s, docId, {
        past: [...doc.past, doc.project],
        future: [],
        project: next,
        result: null,
        computeError: null,
        dirty: true,
        ...renamePaths(doc, new Map(changes)),
      }),
    );
    if (changes.length > 0) chatLink().noteIdChanges(docId, changes);
    return true;
  };

  return {
    rename: (id, label) => commit((p) => setNodeLabel(p, id, label)),
    setProb: (id, prob, source) => commit((p) => setNodeProb(p, id, prob, source)),
    setProbMode: (id, mode) => commit((p) => setNodeProbMode(p, id, mode)),
    setAllProbMode: (mode) => commit((p) => setAllLeafProbMode(p, mode)),
    setRate: (id, rate) => commit((p) => setNodeRate(p, id, rate)),
    setDormancy: (id, dormancy) => commit((p) => setNodeDormancy(p, id, dormancy)),
    setNodeWidth: (id, width) => commit((p) => setNodeBoxWidth(p, id, width), true),
    setNodeRadius: (id, radius) => commit((p) => setNodeCircleRadius(p, id, radius), true),
    setProbMany: (ids, value) => commit((p) => setProbOfMany(p, ids, value)),
    setProbModeMany: (ids, mode) => commit((p) => setProbModeOfMany(p, ids, mode)),
    setTaskTime: (t) => commit((p) => setProjectTaskTime(p, t)),
    setMcTrials: (n) => commit((p) => setProjectMcTrials(p, n)),
    setSolveMethod: (method) => commit((p) => setProjectSolveMethod(p, method)),
    setHouseState: (id, state) => commit((p) => setHouseNodeState(p, id, state)),
    setGateType: (id, spec) => commit((p) => setNodeGate(p, id, spec)),
    reorderChild: (gateId, childId, direction) => commit((p) => reorderChildStep(p, gateId, childId, direction)),
    link: (gateId, childId) => commit((p) => linkExistingChild(p, gateId, childId)),
    addCondition: (gateId) => commit((p) => addConditionEvent(p, gateId)),
    removeCondition: (gateId) => commit((p) => removeConditionEvent(p, gateId)),

    unlinkAt(path) {
      if (path.length < 2) return;
      commit((p) => pruneBreaks(unlinkChild(p, path[path.length - 2], path[path.length - 1])));
    },
    moveAt(path, newParentId) {
      if (path.length < 2) return;
      commit((p) => pruneBreaks(moveChild(p, path[path.length - 2], path[path.length - 1], newParentId)));
    },
    deleteEverywhere: (id) => commit((p) => pruneBreaks(removeNodeEverywhere(p, id))),
    deleteKeepChildren: (id) => commit((p) => pruneBreaks(removeKeepChildren(p, id))),
    deleteNode(id) {
      commit((p) => (hasOwn(p.floatingRoots ?? {}, id) ? deleteFloatingRoot(p, id) : pruneBreaks(deleteSubtree(p, id))));
    },
    deleteMany(ids) {
      const docId = get().activeId;
      if (!get().docs[docId]) return;
      commit((p) => pruneBreaks(deleteNodes(p, ids)));
      get().patchDoc(docId, { selectedPath: null, selectedPaths: [] });
    },

    addChild: (parentId, kind) => addNode((p) => addChildNode(p, parentId, kind), idPrefixOfKind[kind] ?? "X", kind),
    addSibling(path) {
      const doc = activeDoc();
      if (!doc || path.length < 2) return null;
      const id = path[path.length - 1];
      const parentId = path[path.length - 2];
      const node = nodeOf(doc.project, id);
      if (!node || node.kind === "top" || node.kind === "conditional") return null;
      const kind = node.kind as AddableKind;
      const spec = kind === "intermediate" ? node.gate : undefined;
      return addNode((p) => addSiblingNode(p, parentId, id, kind, spec), idPrefixOfKind[kind] ?? "X", kind);
    },
    addGateChild: (parentId, spec) => addNode((p) => addGateChildNode(p, parentId, spec), "M", "intermediate"),

    toggleBreak(id) {
      const doc = activeDoc();
      if (doc) commit((p) => toggleBreakOf(p, id, doc.displayMode));
    },
    moveBreak(id, x, y) {
      commit((p) => {
        if (!p.breaks || !hasOwn(p.breaks, id)) return p;
        return { ...p, breaks: { ...p.breaks, [id]: { ...p.breaks[id], x, y } } };
      });
    },
    arrangeBreaks(positions) {
      commit((p) => {
        if (!p.breaks) return p;
        let breaks: NonNullable<Project["breaks"]> | null = null;
        for (const [id, pos] of Object.entries(positions)) {
          if (!hasOwn(p.breaks, id)) continue;
          const entry = p.breaks[id];
          if (entry.x === pos.x && entry.y === pos.y) continue;
          breaks ??= { ...p.breaks };
          breaks[id] = { ...entry, x: pos.x, y: pos.y };
        }
        return breaks ? { ...p, breaks } : p;
      });
    },

    createFloatingFDEP(dependentId) {
      const doc = activeDoc();
      if (!doc) return;
      commit((p) => {
        if (!nodeOf(p, dependentId)) return p;
        const height = layoutTree(p, doc.displayMode, p.layoutMode ?? "standard").main.height;
        const count = Object.keys(p.floatingRoots ?? {}).length;
        const id = nextFreeId(p.tree.nodes, "F");
        const next = withNodes(p, { ...p.tree.nodes, [id]: fdepNode(id, [dependentId]) });
        return { ...next, floatingRoots: { ...(p.floatingRoots ?? {}), [id]: { x: 0, y: height + 140 + 180 * count } } };
      });
    },
    createEmptyFloatingFDEP(x, y) {
      commit((p) => {
        const id = nextFreeId(p.tree.nodes, "F");
        const next = withNodes(p, { ...p.tree.nodes, [id]: fdepNode(id, []) });
        return { ...next, floatingRoots: { ...(p.floatingRoots ?? {}), [id]: { x, y } } };
      });
    },
    linkAsTrigger: (gateId, nodeId) => commit((p) => linkAsTrigger(p, gateId, nodeId)),
    addTriggerEvent: (gateId) => commit((p) => addTriggerNode(p, gateId, (id) => ({ kind: "basic", id, label: TRIGGER_LABEL }), "X")),
    addTriggerGate: (gateId) =>
      commit((p) => addTriggerNode(p, gateId, (id) => ({ kind: "intermediate", id, label: TRIGGER_LABEL, gate: { type: "or" }, children: [] }), "M")),
    moveFloatingFDEP(id, x, y) {
      commit((p) => {
        if (!p.floatingRoots || !hasOwn(p.floatingRoots, id)) return p;
        return { ...p, floatingRoots: { ...p.floatingRoots, [id]: { x, y } } };
      });
    },
    applyAgentProject(docId, project) {
      get().commitEdit(docId, () => pruneBreaks(project));
    },

    acceptGhostChildren(targetId, candidates, gateType, newLabel) {
      commitRenaming(
        (p) => acceptCandidates(p, targetId, candidates, gateType, newLabel),
        (before) => {
          if (nodeOf(before, targetId)?.kind !== "undeveloped") return [];
          const developed = rePrefixId(before, targetId, "undeveloped", "intermediate");
          return developed ? [[targetId, developed]] : [];
        },
      );
    },
    setLeafKind(id, kind) {
      commitRenaming(
        (p) => changeLeafKind(p, id, kind),
        (before) => {
          const next = leafKindIdChange(before, id, kind);
          return next ? [[id, next]] : [];
        },
      );
    },
    setLeafKindMany(ids, kind) {
      commitRenaming(
        (p) => setLeafKindOfMany(p, ids, kind),
        (before) => Object.entries(leafKindIdMap(before, ids, kind)),
      );
    },
    renameNodeId(oldId, newId) {
      commitRenaming(
        (p) => changeNodeId(p, oldId, newId),
        () => [[oldId, newId]],
      );
    },
    swapNodeId(a, b) {
      commitRenaming(
        (p) => swapNodeIds(p, a, b),
        () => [
          [a, b],
          [b, a],
        ],
      );
    },
    renumber() {
      const doc = activeDoc();
      if (!doc) return { count: 0, map: {} };
      const map = renumberIdMap(doc.project);
      const changed = commitRenaming(
        (p) => applyIdRenames(p, map),
        () => Object.entries(map),
      );
      return changed ? { count: Object.keys(map).length, map } : { count: 0, map: {} };
    },

    setReportInfo(docId, info) {
      const doc = get().docs[docId];
      if (!doc) return;
      // The same fields again change nothing (the project stays as it is, and so does its state).
      if (sameReportInfo(doc.project.report ?? {}, info)) return;
      get().patchDoc(docId, { project: { ...doc.project, report: info }, dirty: true });
    },
  };
}
