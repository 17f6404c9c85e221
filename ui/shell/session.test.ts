import { basic, project, top } from "../document/testing/projectBuilder";
import { deferred, fileOf, freshStores, store } from "../document/testing/storeHarness";
import { restoreSession, saveSession, SESSION_KEY, sessionRecordOf, watchSession } from "./session";
import { installStorage, MemoryStorage } from "./testing/memoryStorage";
import { vi } from "vitest";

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

test("storage that cannot be read or written neither restores nor fails", async () => {
  freshStores();
  installStorage(new MemoryStorage("all"));
  await expect(restoreSession()).resolves.toBeUndefined();
  store().newTab();
  expect(() => saveSession()).not.toThrow();
});
