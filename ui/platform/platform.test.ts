import { Channel, invoke, listen, once } from "./index";
import { installMockTransport } from "./mock";

test("invoke resolves with the handler's value and rejects with its thrown value", async () => {
  const mock = installMockTransport();
  mock.on("read_file", (args) => `text of ${args.path}`);
  mock.on("write_file", () => {
    throw "非法路径（含 ..）";
  });
  await expect(invoke("read_file", { path: "a.kol" })).resolves.toBe("text of a.kol");
  await expect(invoke("write_file", { path: "../x" })).rejects.toBe("非法路径（含 ..）");
  await expect(invoke("nope")).rejects.toEqual({ code: "unknown_command", message: "command nope not found" });
});

test("channel messages arrive in order before the call resolves", async () => {
  const mock = installMockTransport();
  mock.on("ai_chat", (args, send) => {
    send(args.on, { kind: "delta", text: "a" });
    send(args.on, { kind: "done" });
    return null;
  });
  const got: unknown[] = [];
  const on = new Channel((m) => got.push(m));
  await invoke("ai_chat", { on });
  expect(got).toEqual([{ kind: "delta", text: "a" }, { kind: "done" }]);
});

test("listen and once", async () => {
  const mock = installMockTransport();
  const seen: string[] = [];
  const un = await listen("kolve://open-files", (e) => seen.push(e.event));
  await once("menu-action", (e) => seen.push(String(e.payload)));
  mock.emit("kolve://open-files");
  mock.emit("menu-action", "new");
  mock.emit("menu-action", "open");
  un();
  mock.emit("kolve://open-files");
  expect(seen).toEqual(["kolve://open-files", "new"]);
});
