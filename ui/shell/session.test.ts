import { basic, project, top } from "../document/testing/projectBuilder";
import { deferred, fileOf, freshStores, store } from "../document/testing/storeHarness";
import { restoreSession, saveSession, SESSION_KEY, sessionRecordOf, watchSession } from "./session";
import { installStorage, MemoryStorage } from "./testing/memoryStorage";
import { vi } from "vitest";
import { drainPendingOpens } from "../document/openFilesListener";

const file = (name: string) => fileOf({ ...project([top("T", "or", ["X1"]), basic("X1")]), meta: { name, createdAt: "", updatedAt: "" } });
const openPaths = () => store().order.map((id) => store().docs[id].filePath);
const activePath = () => store().docs[store().activeId]?.filePath;

test("the record lists the saved tabs in order; an unsaved active tab gives index 0", async () => {
  const h = freshStores();
  h.files.set("C:\\a.kol", file("a"));
  await store().openPath("C:\\a.kol");
  store().newTab();
  expect(sessionRecordOf(store())).toEqual({ paths: ["C:\\a.kol"], activeIndex: 0 });
  h.files.set("C:\\b.kol", file("b"));
  await store().openPath("C:\\b.kol");
  store().reorderTabs(2, 0);
  expect(sessionRecordOf(store())).toEqual({ paths: ["C:\\b.kol", "C:\\a.kol"], activeIndex: 0 });
  store().switchTab(store().order[1]);
  saveSession();
  expect(JSON.parse(h.storage.peek(SESSION_KEY)!)).toEqual({ paths: ["C:\\b.kol", "C:\\a.kol"], activeIndex: 1 });
  store().closeTab(store().order[0]);
  store().closeTab(store().order[0]);
  store().closeTab(store().order[0]);
  expect(sessionRecordOf(store())).toEqual({ paths: [], activeIndex: 0 });
});

test("the session is written 400 ms after the last change of a burst", () => {
  vi.useFakeTimers();
  try {
    const h = freshStores();
    const stop = watchSession();
    store().newTab();
    vi.advanceTimersByTime(300);
    store().patchDoc(store().activeId, { filePath: "/p/x.kol" });
    vi.advanceTimersByTime(300);
    expect(h.storage.peek(SESSION_KEY)).toBeUndefined();
    vi.advanceTimersByTime(100);
    expect(JSON.parse(h.storage.peek(SESSION_KEY)!)).toEqual({ paths: ["/p/x.kol"], activeIndex: 0 });
    store().newTab();
    stop();
    vi.advanceTimersByTime(1000);
    expect(JSON.parse(h.storage.peek(SESSION_KEY)!).activeIndex).toBe(0);
  } finally {
    vi.useRealTimers();
  }
});

test("restore skips missing files and applies the stored index to those read", async () => {
  const h = freshStores();
  h.files.set("/p/b.kol", file("b"));
  h.files.set("/p/c.kol", file("c"));
  h.storage.seed(SESSION_KEY, JSON.stringify({ paths: ["/p/gone.kol", 7, "/p/b.kol", "/p/c.kol"], activeIndex: 3 }));
  await restoreSession();
  expect(openPaths()).toEqual(["/p/b.kol", "/p/c.kol"]);
  expect(activePath()).toBe("/p/c.kol");
  expect(Object.values(store().docs).some((d) => d.dirty)).toBe(false);
  expect(store().recentFiles).toEqual([]);
});

test.each([
  ["missing", null],
  ["not JSON", "{oops"],
  ["not an object", "[1]"],
  ["paths not an array", JSON.stringify({ paths: "a" })],
  ["no text paths", JSON.stringify({ paths: [1, null] })],
])("a record that is %s restores nothing", async (_what, text) => {
  const h = freshStores();
  if (text !== null) h.storage.seed(SESSION_KEY, text);
  await restoreSession();
  expect(store().order).toEqual([]);
  expect(h.mock.calls).toEqual([]);
});

test.each([
  [undefined, "/p/a.kol"],
  [-3, "/p/a.kol"],
  [1, "/p/b.kol"],
])("activeIndex %s activates %s", async (activeIndex, path) => {
  const h = freshStores();
  h.files.set("/p/a.kol", file("a"));
  h.files.set("/p/b.kol", file("b"));
  h.storage.seed(SESSION_KEY, JSON.stringify({ paths: ["/p/a.kol", "/p/b.kol"], activeIndex }));
  await restoreSession();
  expect(activePath()).toBe(path);
});

test("a file opened from the command line before the restore finishes wins", async () => {
  const h = freshStores();
  h.files.set("/p/cli.kol", file("cli"));
  const slow = deferred<string>();
  h.mock.on("read_file", ({ path }) => (path === "/p/old.kol" ? slow.promise : h.files.get(String(path))!));
  h.storage.seed(SESSION_KEY, JSON.stringify({ paths: ["/p/old.kol"], activeIndex: 0 }));
  const restoring = restoreSession();
  await store().openPath("/p/cli.kol");
  slow.resolve(file("old"));
  await restoring;
  expect(openPaths()).toEqual(["/p/cli.kol"]);
});

test.each([
  ["after the session's files", false],
  ["before the session's files", true],
])("a file handed over while the session restores opens once and wins, its read ending %s", async (_when, handedFirst) => {
  // The handed-over file is also in the session and slow to read (a large
  // project); each tab's read ends when the test says.
  const h = freshStores();
  const reads = new Map<string, ReturnType<typeof deferred<string>>>();
  h.mock.on("read_file", ({ path }) => {
    const d = deferred<string>();
    reads.set(String(path), d);
    return d.promise;
  });
  h.mock.on("take_pending_open_files", () => ["/p/big.kol"]);
  h.storage.seed(SESSION_KEY, JSON.stringify({ paths: ["/p/a.kol", "/p/big.kol"], activeIndex: 0 }));
  const restoring = restoreSession();
  const handing = drainPendingOpens();
  const settle = async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  };
  const finish = async (key: string, path: string) => {
    await vi.waitFor(() => expect(reads.has(key)).toBe(true));
    const d = reads.get(key)!;
    reads.delete(key);
    d.resolve(file(path));
    await settle();
  };
  // The session reads its files one after the other; the hand-over reads at once.
  await vi.waitFor(() => expect(reads.size).toBe(2));
  const handed = reads.get("/p/big.kol")!;
  reads.delete("/p/big.kol");
  if (handedFirst) {
    handed.resolve(file("big"));
    await settle();
  }
  await finish("/p/a.kol", "a");
  await finish("/p/big.kol", "big");
  if (!handedFirst) handed.resolve(file("big"));
  await Promise.all([restoring, handing]);
  expect(openPaths()).toEqual(["/p/big.kol"]);
});

test("a handed-over file that cannot be read leaves the session to restore; the same file handed over twice gets one tab", async () => {
  const h = freshStores();
  h.files.set("/p/a.kol", file("a"));
  h.storage.seed(SESSION_KEY, JSON.stringify({ paths: ["/p/a.kol"], activeIndex: 0 }));
  h.mock.on("take_pending_open_files", () => ["/p/gone.kol"]);
  await Promise.all([restoreSession(), drainPendingOpens()]);
  expect(openPaths()).toEqual(["/p/a.kol"]);

  h.files.set("/p/b.kol", file("b"));
  await Promise.all([store().openPath("/p/b.kol"), store().openPath("/p/b.kol")]);
  expect(openPaths()).toEqual(["/p/a.kol", "/p/b.kol"]);
  expect(activePath()).toBe("/p/b.kol");
});

test("storage that cannot be read or written neither restores nor fails", async () => {
  freshStores();
  installStorage(new MemoryStorage("all"));
  await expect(restoreSession()).resolves.toBeUndefined();
  store().newTab();
  expect(() => saveSession()).not.toThrow();
});
