import { WebKitTransport, type HostMessage } from "./webkit";
import { dragActionFor } from "./dragRegion";

function setup() {
  const posted: { id: number; cmd: string; args: Record<string, unknown> }[] = [];
  const scope: { __kolveReceive?: (batch: HostMessage[]) => void } = {};
  const t = new WebKitTransport({ postMessage: (text) => posted.push(JSON.parse(text)) }, scope);
  return { t, posted, receive: (batch: HostMessage[]) => scope.__kolveReceive!(batch) };
}

test("calls are posted as JSON and settled by ok and err messages", async () => {
  const { t, posted, receive } = setup();
  const a = t.invoke("read_file", { path: "a.kol" });
  const b = t.invoke("write_file", { path: "../x" });
  expect(posted.map((p) => [p.cmd, p.args])).toEqual([
    ["read_file", { path: "a.kol" }],
    ["write_file", { path: "../x" }],
  ]);
  receive([
    { k: "err", id: posted[1].id, v: "非法路径（含 ..）" },
    { k: "ok", id: posted[0].id, v: "text" },
    { k: "ok", id: 999, v: "unknown ids are ignored" },
  ]);
  await expect(a).resolves.toBe("text");
  await expect(b).rejects.toBe("非法路径（含 ..）");
});

test("channel messages before the answer all arrive before the call settles", async () => {
  const { t, posted, receive } = setup();
  const got: unknown[] = [];
  const ch = t.openChannel((m) => got.push(m));
  const call = t.invoke("ai_chat", { on: { __channel__: ch } }).then((v) => {
    got.push(`settled ${v}`);
  });
  receive([
    { k: "ch", ch, v: 1 },
    { k: "ch", ch, v: 2 },
    { k: "ok", id: posted[0].id, v: "done" },
  ]);
  receive([{ k: "ch", ch: ch + 1, v: "no such channel" }]);
  await call;
  expect(got).toEqual([1, 2, "settled done"]);
});

test("events reach their listeners until they unlisten", async () => {
  const { t, posted, receive } = setup();
  const seen: unknown[] = [];
  const listening = t.listen("kolve://open-files", (e) => seen.push(e.payload));
  expect(posted[0]).toMatchObject({ cmd: "plugin:event|listen", args: { event: "kolve://open-files" } });
  receive([{ k: "ok", id: posted[0].id, v: 7 }]);
  const unlisten = await listening;
  receive([
    { k: "ev", event: "menu-action", payload: "other event" },
    { k: "ev", event: "kolve://open-files", payload: null },
  ]);
  unlisten();
  receive([{ k: "ev", event: "kolve://open-files", payload: 3 }]);
  expect(seen).toEqual([null]);
  expect(posted[posted.length - 1]).toMatchObject({ cmd: "plugin:event|unlisten", args: { eventId: 7 } });
});

test("a throwing handler does not hold up the messages behind it", () => {
  const { t, receive } = setup();
  const rethrown: unknown[] = [];
  const spy = vi.spyOn(globalThis, "setTimeout").mockImplementation(((fn: () => void) => {
    try {
      fn();
    } catch (e) {
      rethrown.push(e);
    }
    return 0;
  }) as unknown as typeof setTimeout);
  const got: unknown[] = [];
  const bad = t.openChannel(() => {
    throw new Error("boom");
  });
  const good = t.openChannel((m) => got.push(m));
  receive([
    { k: "ch", ch: bad, v: 1 },
    { k: "ch", ch: good, v: 2 },
  ]);
  spy.mockRestore();
  expect(got).toEqual([2]);
  expect(rethrown).toHaveLength(1);
});

test("a handler that cannot take the message rejects the call", async () => {
  const scope = {};
  const t = new WebKitTransport(
    {
      postMessage: () => {
        throw new Error("gone");
      },
    },
    scope,
  );
  await expect(t.invoke("read_file", {})).rejects.toMatch("gone");
});

test("drag regions: primary presses outside controls drag, double presses toggle", () => {
  const region = { contains: () => true };
  const target = (inRegion: boolean, control: boolean) => ({
    closest: (sel: string) => (sel.startsWith("[data-kolve-drag-region]") ? (inRegion ? region : null) : control ? {} : null),
  });
  const cases: [number, number, boolean, boolean, ReturnType<typeof dragActionFor>][] = [
    [0, 1, true, false, "drag"],
    [0, 2, true, false, "toggle"],
    [2, 1, true, false, null],
    [0, 1, false, false, null],
    [0, 1, true, true, null],
  ];
  for (const [button, detail, inRegion, control, want] of cases) {
    expect(dragActionFor({ button, detail, target: target(inRegion, control) as unknown as EventTarget })).toBe(want);
  }
});

describe("parked batches", () => {
  function parkedSetup() {
    const posted: { id: number; cmd: string }[] = [];
    const scope: { __kolveReceive?: (batch: HostMessage[]) => void; __kolveReceiveParked?: (url: string) => void } = {};
    const reads = new Map<string, { resolve: (b: HostMessage[]) => void; reject: (e: unknown) => void }>();
    const asked: string[] = [];
    const readBatch = (url: string) =>
      new Promise<HostMessage[]>((resolve, reject) => {
        asked.push(url);
        reads.set(url, { resolve, reject });
      });
    const t = new WebKitTransport({ postMessage: (text) => posted.push(JSON.parse(text)) }, scope, readBatch);
    return { t, posted, scope, reads, asked };
  }
  const settle = () => new Promise((r) => setTimeout(r, 0));

  test("a parked batch and the batches behind it are handled in the host's order", async () => {
    const { t, posted, scope, reads, asked } = parkedSetup();
    const got: unknown[] = [];
    const ch = t.openChannel((m) => got.push(m));
    const big = t.invoke("analyze_tree", {}).then((v) => got.push(`big ${v}`));
    const small = t.invoke("read_file", {}).then((v) => got.push(`small ${v}`));
    scope.__kolveReceive!([{ k: "ch", ch, v: 0 }]);
    scope.__kolveReceiveParked!("a");
    scope.__kolveReceive!([{ k: "ch", ch, v: 2 }]);
    scope.__kolveReceiveParked!("b");
    scope.__kolveReceive!([{ k: "ok", id: posted[1].id, v: "done" }]);
    await settle();
    expect(got).toEqual([0]);
    expect(asked).toEqual(["a"]);
    reads.get(asked[0])!.resolve([
      { k: "ch", ch, v: 1 },
      { k: "ok", id: posted[0].id, v: "answer" },
    ]);
    await settle();
    // the second parked batch is read only in its turn, and what follows it waits
    expect(asked).toHaveLength(2);
    const numbers = () => got.filter((x) => typeof x === "number");
    expect(numbers()).toEqual([0, 1, 2]);
    expect(got.indexOf("big answer")).toBeGreaterThan(got.indexOf(1));
    expect(got).not.toContain("small done");
    reads.get(asked[1])!.resolve([{ k: "ch", ch, v: 3 }]);
    await Promise.all([big, small]);
    expect(numbers()).toEqual([0, 1, 2, 3]);
    expect(got.at(-1)).toBe("small done");
    // and with nothing parked, batches are handled at once again
    scope.__kolveReceive!([{ k: "ch", ch, v: 4 }]);
    expect(got.at(-1)).toBe(4);
  });

  test("a parked batch that cannot be read does not hold up the ones behind it", async () => {
    const { t, posted, scope, reads, asked } = parkedSetup();
    const rethrown: unknown[] = [];
    const spy = vi.spyOn(globalThis, "setTimeout").mockImplementation(((fn: () => void) => {
      try {
        fn();
      } catch (e) {
        rethrown.push(e);
      }
      return 0;
    }) as unknown as typeof setTimeout);
    try {
      const call = t.invoke("read_file", {});
      scope.__kolveReceiveParked!("gone");
      scope.__kolveReceive!([{ k: "ok", id: posted[0].id, v: "after" }]);
      reads.get(asked[0])!.reject(new Error("404"));
      await expect(call).resolves.toBe("after");
      expect(rethrown).toHaveLength(1);
    } finally {
      spy.mockRestore();
    }
  });
});
