// The keys of drawn instances: a node's path from its block's root, and the
// mark of a reference to a break block.
import type { LayoutInstance } from "./layoutInstance";

export function pathKey(path: readonly string[]): string {
  return path.join("/");
}

export function instanceKey(inst: Pick<LayoutInstance, "path" | "xfer">): string {
  return inst.xfer === "out" ? pathKey(inst.path) + "::out" : pathKey(inst.path);
}

export function parentKeyOf(path: readonly string[]): string {
  return pathKey(path.slice(0, -1));
}
