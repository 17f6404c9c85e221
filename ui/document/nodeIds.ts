// Node ids: handing out free ids, checking typed ids, renumbering, ghost ids.
import { hasOwn, nodeOf, type NodeMap, type Project } from "./projectModel";
import { childrenOf, renumberPrefixOfKind } from "./treeQueries";

/** The number that an id's text after a prefix stands for, or 0 for none. */
function leadingNumber(rest: string): number {
  const match = /^[0-9]+/.exec(rest);
  return match ? Number(match[0]) : 0;
}

/**
 * prefix + the smallest positive number that no key of `nodes` starting with
 * the prefix holds (read from the leading digits after the prefix).
 */
export function nextFreeId(nodes: NodeMap, prefix: string): string {
  const used = new Set<number>();
  for (const key of Object.keys(nodes)) {
    if (!key.startsWith(prefix)) continue;
    const n = leadingNumber(key.slice(prefix.length));
    if (n >= 1) used.add(n);
  }
  let n = 1;
  while (used.has(n)) n++;
  return prefix + n;
}

const TYPED_ID = /^[A-Za-z]+([0-9]+)$/;
const NUMBERED_ID = /^([A-Za-z]+)0*([0-9]+)$/;

/**
 * The form under which ids are told apart: letters + number without leading
 * zeros, so X007 and X7 are one id. Any other id stands for itself.
 */
export function idKey(id: string): string {
  const match = NUMBERED_ID.exec(id);
  return match ? match[1] + match[2] : id;
}

/** The id of a node other than `exceptId` that holds `id` or an id equal to it but for leading zeros. */
export function idHolder(nodes: NodeMap, id: string, exceptId?: string): string | null {
  if (id !== exceptId && hasOwn(nodes, id)) return id;
  const key = idKey(id);
  for (const other of Object.keys(nodes)) if (other !== exceptId && idKey(other) === key) return other;
  return null;
}

/** Null when `newId` may become the id of node `currentId`, else the reason. */
export function validateNodeId(project: Project, currentId: string, newId: string): string | null {
  if (newId === currentId) return null;
  if (newId === "") return "编号不能为空";
  const match = TYPED_ID.exec(newId);
  if (!match) return "编号须为字母前缀 + 数字（如 X1）";
  if (Number(match[1]) < 1) return "编号数字须 ≥ 1";
  const holder = idHolder(project.tree.nodes, newId, currentId);
  if (holder !== null) return "编号 " + holder + " 已被占用";
  return null;
}

/**
 * Map old id → new id that renumbers the nodes reachable from the top in
 * breadth-first order, per prefix. Ids kept by nodes that are not renumbered
 * (the top, floating subtrees) are skipped, so no two nodes ever merge.
 */
export function renumberIdMap(project: Project): Record<string, string> {
  const map: Record<string, string> = {};
  const top = project.tree.topEventId;
  if (!nodeOf(project, top)) return map;

  const order: string[] = [];
  const visited = new Set<string>([top]);
  const queue = [top];
  for (let head = 0; head < queue.length; head++) {
    const id = queue[head];
    order.push(id);
    for (const child of childrenOf(nodeOf(project, id))) {
      if (!visited.has(child)) {
        visited.add(child);
        queue.push(child);
      }
    }
  }

  const renumbered = order.filter((id) => {
    const node = nodeOf(project, id);
    return !!node && node.kind !== "top" && renumberPrefixOfKind[node.kind] !== undefined;
  });
  const moving = new Set(renumbered);
  const reserved = new Set(
    Object.keys(project.tree.nodes)
      .filter((id) => !moving.has(id))
      .map(idKey),
  );

  const counters: Record<string, number> = {};
  for (const id of renumbered) {
    const prefix = renumberPrefixOfKind[nodeOf(project, id)!.kind]!;
    let n = counters[prefix] ?? 0;
    let candidate: string;
    do {
      n++;
      candidate = prefix + n;
    } while (reserved.has(candidate));
    counters[prefix] = n;
    if (candidate !== id) map[id] = candidate;
  }
  return map;
}

export const GHOST_PREFIX = "__ghost:";

export function ghostId(id: string): string {
  return GHOST_PREFIX + id;
}

export function isGhostId(id: string): boolean {
  return id.startsWith(GHOST_PREFIX);
}

export function stripGhostId(id: string): string {
  return id.slice(GHOST_PREFIX.length);
}
