// Moving the selection between the drawn nodes with the arrow keys, and
// leaving the canvas with Shift+Tab.
import { childrenOf, nodeOf, type Project } from "../document/treeModel";
import type { LayoutInstance } from "../drawing/treeLayout";

export type ArrowKey = "ArrowUp" | "ArrowDown" | "ArrowLeft" | "ArrowRight";

export function isArrowKey(key: string): key is ArrowKey {
  return key === "ArrowUp" || key === "ArrowDown" || key === "ArrowLeft" || key === "ArrowRight";
}

const keyOfPath = (path: readonly string[]) => path.join("\u0000");

/**
 * The instance an arrow key moves the selection to, or null when there is none that way:
 * Up the parent, Down the first child, Left and Right the neighbouring input of the same
 * gate, else the nearest instance on the same row. Without a drawn selection, the first
 * instance (the top event) is the start.
 */
export function neighbourInstance(
  project: Project,
  instances: readonly LayoutInstance[],
  path: readonly string[] | null,
  key: ArrowKey,
): LayoutInstance | null {
  const byPath = new Map<string, LayoutInstance>();
  for (const inst of instances) if (!byPath.has(keyOfPath(inst.path))) byPath.set(keyOfPath(inst.path), inst);
  const current = path ? byPath.get(keyOfPath(path)) : undefined;
  if (!current) return instances[0] ?? null;
  const at = (p: string[]) => byPath.get(keyOfPath(p)) ?? null;
  const parentPath = current.path.slice(0, -1);
  if (key === "ArrowUp") return parentPath.length > 0 ? at(parentPath) : null;
  if (key === "ArrowDown") {
    if (current.transfer) return null;
    for (const child of childrenOf(nodeOf(project, current.nodeId))) {
      const found = at([...current.path, child]);
      if (found) return found;
    }
    return null;
  }
  const step = key === "ArrowLeft" ? -1 : 1;
  if (parentPath.length > 0) {
    const siblings = childrenOf(nodeOf(project, parentPath[parentPath.length - 1]));
    for (let i = siblings.indexOf(current.nodeId) + step; i >= 0 && i < siblings.length; i += step) {
      const found = at([...parentPath, siblings[i]]);
      if (found) return found;
    }
  }
  let best: LayoutInstance | null = null;
  for (const inst of instances) {
    if (Math.abs(inst.y - current.y) > 1 || (inst.x - current.x) * step <= 0) continue;
    if (!best || Math.abs(inst.x - current.x) < Math.abs(best.x - current.x)) best = inst;
  }
  return best;
}

const TABBABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * Gives the focus to the control before the element in the page's Tab order (its own
 * descendants passed over). The browser's own Shift+Tab starts from the point last
 * clicked, which inside the canvas is the canvas itself, so the focus would never leave.
 */
export function focusBefore(el: HTMLElement): boolean {
  const all = [...document.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (c) => c !== el && !el.contains(c) && !c.closest("[inert]") && c.getClientRects().length > 0 && c.tabIndex >= 0,
  );
  const before = all.filter((c) => c.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING);
  const target = before[before.length - 1] ?? all[all.length - 1];
  if (!target) return false;
  target.focus();
  return document.activeElement === target;
}
