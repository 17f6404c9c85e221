// A local storage stand-in for tests, optionally failing on every access.
export class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  constructor(private failing: "none" | "read" | "write" | "all" = "none") {}

  get length(): number {
    return this.items.size;
  }
  clear(): void {
    this.items.clear();
  }
  getItem(key: string): string | null {
    if (this.failing === "read" || this.failing === "all") throw new Error("SecurityError");
    return this.items.has(key) ? this.items.get(key)! : null;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  setItem(key: string, value: string): void {
    if (this.failing === "write" || this.failing === "all") throw new Error("QuotaExceededError");
    this.items.set(key, String(value));
  }
  /** Sets a value even when writing fails. */
  seed(key: string, value: string): this {
    this.items.set(key, value);
    return this;
  }
  peek(key: string): string | undefined {
    return this.items.get(key);
  }
}

export function installStorage(storage: Storage): Storage {
  Object.defineProperty(globalThis, "localStorage", { value: storage, configurable: true, writable: true });
  return storage;
}
