// What the canvas draws of a project: the shape of the tree, its labels and
// sizes, its blocks and positions; never a leaf's data (probability, rate,
// mode, dormancy, source) nor the project's analysis settings. And what its
// layout reads: the same less the labels. An edit that changes only what the
// drawing (or the layout) does not read leaves it as it was, so the canvas
// keeps the project it drew (or laid out), with every drawn node (or the
// layout and all that is made from it).
import { useRef } from "react";
import { hasOwn, nodeIdsInOrder, type Project, type ProjectTree, type TreeNode } from "../document/treeModel";

const LEAF_DATA = ["prob", "rate", "probMode", "dormancy", "probSource"];
/** Node fields the canvas never reads. */
const UNDRAWN_NODE_FIELDS: ReadonlySet<string> = new Set(LEAF_DATA);
/** Node fields the layout never reads. */
const UNLAID_NODE_FIELDS: ReadonlySet<string> = new Set([...LEAF_DATA, "label"]);
/** Project fields the canvas never reads (the tree is compared on its own). */
const UNDRAWN_PROJECT_FIELDS: ReadonlySet<string> = new Set(["tree", "meta", "taskTime", "mcTrials", "solveMethod", "report", "schemaVersion"]);
const TREE_FIELDS_COMPARED_BY_ORDER: ReadonlySet<string> = new Set(["nodes", "order"]);

/** Every own field of `a` and `b` outside `skip` holds the same value (by identity). */
function sameFieldsBut(a: object, b: object, skip: ReadonlySet<string>): boolean {
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  // own fields only: both are plain objects of the model (a for-in makes no list of keys per node)
  for (const k in x) if (hasOwn(x, k) && !skip.has(k) && x[k] !== y[k]) return false;
  for (const k in y) if (hasOwn(y, k) && !skip.has(k) && !hasOwn(x, k) && y[k] !== undefined) return false;
  return true;
}

/** The same ids in the same order, each node the same outside `skip`. */
function sameTreeBut(a: ProjectTree, b: ProjectTree, skip: ReadonlySet<string>): boolean {
  if (a === b) return true;
  if (!sameFieldsBut(a, b, TREE_FIELDS_COMPARED_BY_ORDER)) return false;
  if (a.nodes === b.nodes && a.order === b.order) return true;
  const ia = nodeIdsInOrder(a);
  const ib = nodeIdsInOrder(b);
  if (ia.length !== ib.length) return false;
  for (let i = 0; i < ia.length; i++) {
    const id = ia[i];
    if (id !== ib[i]) return false;
    const na: TreeNode = a.nodes[id];
    const nb: TreeNode = b.nodes[id];
    if (na !== nb && !sameFieldsBut(na, nb, skip)) return false;
  }
  return true;
}

/** True when the canvas draws `a` and `b` alike. */
export function sameDrawing(a: Project, b: Project): boolean {
  return a === b || (sameFieldsBut(a, b, UNDRAWN_PROJECT_FIELDS) && sameTreeBut(a.tree, b.tree, UNDRAWN_NODE_FIELDS));
}

/** True when the layout of `a` and `b` is the same (they may differ in labels too). */
export function sameLayoutInput(a: Project, b: Project): boolean {
  return a === b || (sameFieldsBut(a, b, UNDRAWN_PROJECT_FIELDS) && sameTreeBut(a.tree, b.tree, UNLAID_NODE_FIELDS));
}

/** The project kept from before while `same` holds of it and the new one, else the new one. */
export function useKeptProject(project: Project | null, same: (kept: Project, next: Project) => boolean): Project | null {
  const kept = useRef<Project | null>(null);
  const last = kept.current;
  if (!(project && last && same(last, project))) kept.current = project;
  return kept.current;
}
