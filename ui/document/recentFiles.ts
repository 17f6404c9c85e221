// The recent-file list in local storage (newest first, each path once).

export const RECENT_KEY = "kolve.recent";
const RECENT_LIMIT = 9;

export interface RecentEntry {
  path: string;
  /** Milliseconds since 1970 UTC. */
  savedAt: number;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function loadRecent(): RecentEntry[] {
  try {
    const text = storage()?.getItem(RECENT_KEY);
    if (!text) return [];
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) return [];
    return value
      .filter((e): e is RecentEntry => e !== null && typeof e === "object" && typeof e.path === "string" && typeof e.savedAt === "number")
      .map((e) => ({ path: e.path, savedAt: e.savedAt }));
  } catch {
    return [];
  }
}

export function addRecent(list: readonly RecentEntry[], entry: RecentEntry, limit = RECENT_LIMIT): RecentEntry[] {
  return [entry, ...list.filter((e) => e.path !== entry.path)].slice(0, limit);
}

export function saveRecent(list: readonly RecentEntry[]): void {
  try {
    storage()?.setItem(RECENT_KEY, JSON.stringify(list));
  } catch {
    // storage full or unavailable: the list is not kept
  }
}
