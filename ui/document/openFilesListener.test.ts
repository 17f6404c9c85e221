import { basic, project, top } from "./testing/projectBuilder";
import { deferred, fileOf, freshStores, store, toast } from "./testing/storeHarness";
import { drainPendingOpens, listenOpenFiles, OPEN_FILES_EVENT } from "./openFilesListener";
import { setTransport } from "../platform";
import { useOpeningFiles } from "./openingFiles";

const named = (name: string) => fileOf({ ...project([top("T", "or", ["X1"]), basic("X1")]), meta: { name, createdAt: "", updatedAt: "" } });

function withPending() {
  const h = freshStores();
  const pending: string[] = [];
  h.mock.on("take_pending_open_files", () => pending.splice(0));
  return { ...h, pending };
}

const openPaths = () => store().order.map((id) => store().docs[id].filePath);

test("parked paths open in order; an open path only activates its tab; a bad one shows the message", async () => {
  const h = withPending();
  h.files.set("/p/a.kol", named("a"));
  h.files.set("/p/b.kol", named("b"));
  await store().openPath("/p/b.kol");
  store().newTab();
  h.pending.push("/p/a.kol", "/p/missing.kol", "/p/b.kol");
  await drainPendingOpens();
  expect(openPaths()).toEqual(["/p/b.kol", null, "/p/a.kol"]);
  expect(store().docs[store().activeId].filePath).toBe("/p/b.kol");
  expect(toast()?.message).toBe("打不开「missing」：文件已损坏或不存在");
  expect(h.pending).toEqual([]);
});

test("each path waits for the one before it", async () => {
  const h = withPending();
  const slow = deferred<string>();
  h.mock.on("read_file", ({ path }) => (path === "/p/1.kol" ? slow.promise : named(String(path))));
  h.pending.push("/p/1.kol", "/p/2.kol");
  const draining = drainPendingOpens();
  await new Promise((r) => setTimeout(r, 5));
  expect(h.mock.calls.filter((c) => c.cmd === "read_file").length).toBe(1);
  // Meanwhile the window says it is opening files (not the home page).
  expect(useOpeningFiles.getState().pending).toBe(1);
  slow.resolve(named("1"));
  await draining;
  expect(openPaths()).toEqual(["/p/1.kol", "/p/2.kol"]);
  expect(useOpeningFiles.getState().pending).toBe(0);
});

test("every event drains; two quick events open every path once", async () => {
  const h = withPending();
  for (const n of ["a", "b", "c"]) h.files.set(`/p/${n}.kol`, named(n));
  const stop = await listenOpenFiles();
  h.pending.push("/p/a.kol", "/p/b.kol");
  h.mock.emit(OPEN_FILES_EVENT);
  h.pending.push("/p/c.kol");
  h.mock.emit(OPEN_FILES_EVENT);
  await new Promise((r) => setTimeout(r, 10));
  expect([...openPaths()].sort()).toEqual(["/p/a.kol", "/p/b.kol", "/p/c.kol"]);
  stop();
  h.pending.push("/p/a.kol");
  h.mock.emit(OPEN_FILES_EVENT);
  await new Promise((r) => setTimeout(r, 5));
  expect(h.pending).toEqual(["/p/a.kol"]);
});

test("a failing take changes nothing; a failing subscription gives a no-op", async () => {
  const h = freshStores();
  h.mock.on("take_pending_open_files", () => {
    throw "state not managed";
  });
  await drainPendingOpens();
  expect(store().order).toEqual([]);
  setTransport({
    invoke: async () => null,
    openChannel: () => 0,
    closeChannel: () => {},
    listen: async () => {
      throw "no events";
    },
  });
  const stop = await listenOpenFiles();
  expect(() => stop()).not.toThrow();
});
