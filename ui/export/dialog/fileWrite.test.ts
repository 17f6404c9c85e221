import { beforeEach, describe, expect, it } from "vitest";
import { installMockTransport, type MockTransport } from "../../platform/mock";
import { isExportCancelled } from "../exportProgress";
import { PART_CHARS, writeBase64File } from "./fileWrite";

// A native side that keeps the parts of each write as the host does.
function fakeHost(mock: MockTransport, options: { failPart?: number; onPart?: (n: number) => void } = {}) {
  const open = new Map<number, string>();
  const written = new Map<string, string>();
  let next = 7;
  let parts = 0;
  mock.on("write_file_base64", ({ path, b64 }) => (written.set(path as string, b64 as string), null));
  mock.on("write_file_begin", ({ path }) => (open.set(next, `${path as string}\n`), next++));
  mock.on("write_file_part", ({ id, b64 }) => {
    parts++;
    options.onPart?.(parts);
    if (parts === options.failPart) {
      open.delete(id as number);
      throw "磁盘空间不足，未能写入 /out/a.xlsx";
    }
    open.set(id as number, open.get(id as number)! + (b64 as string));
    return null;
  });
  mock.on("write_file_finish", ({ id }) => {
    const [path, b64] = open.get(id as number)!.split("\n");
    open.delete(id as number);
    written.set(path, b64);
    return null;
  });
  mock.on("write_file_abort", ({ id }) => (open.delete(id as number), null));
  return { open, written };
}

const text = (chars: number) => "QUJD".repeat(Math.ceil(chars / 4)).slice(0, chars);
const commands = (mock: MockTransport) => mock.calls.map((c) => c.cmd);

describe("writeBase64File", () => {
  let mock: MockTransport;
  beforeEach(() => {
    mock = installMockTransport();
  });

  it.each([
    ["an empty file", 0, ["write_file_base64"]],
    ["a file of one part's length", PART_CHARS, ["write_file_base64"]],
    ["a file just longer", PART_CHARS + 4, ["write_file_begin", "write_file_part", "write_file_part", "write_file_finish"]],
    ["a file of three parts", 3 * PART_CHARS, ["write_file_begin", "write_file_part", "write_file_part", "write_file_part", "write_file_finish"]],
  ])("writes %s whole, in parts past one call's length", async (_, chars, expected) => {
    const host = fakeHost(mock);
    const b64 = text(chars);
    await writeBase64File("/out/a.xlsx", b64);
    expect(commands(mock)).toEqual(expected);
    expect(host.written.get("/out/a.xlsx")).toBe(b64);
    // Each part is whole base64 quads, so the host can decode it alone.
    for (const c of mock.calls.filter((c) => c.cmd === "write_file_part")) expect((c.args.b64 as string).length % 4).toBe(0);
    expect(host.open.size).toBe(0);
  });

  it("a failed part rejects with the host's text and gives the write up: nothing is written", async () => {
    const host = fakeHost(mock, { failPart: 2 });
    await expect(writeBase64File("/out/a.xlsx", text(3 * PART_CHARS))).rejects.toBe("磁盘空间不足，未能写入 /out/a.xlsx");
    expect(commands(mock)).toEqual(["write_file_begin", "write_file_part", "write_file_part", "write_file_abort"]);
    expect([host.written.size, host.open.size]).toEqual([0, 0]);
  });

  it("stopped between two parts, it gives the write up and writes nothing", async () => {
    const controller = new AbortController();
    const host = fakeHost(mock, { onPart: (n) => n === 1 && controller.abort() });
    const error = await writeBase64File("/out/a.xlsx", text(3 * PART_CHARS), controller.signal).catch((e: unknown) => e);
    expect(isExportCancelled(error)).toBe(true);
    expect(commands(mock)).toEqual(["write_file_begin", "write_file_part", "write_file_abort"]);
    expect([host.written.size, host.open.size]).toEqual([0, 0]);
  });
});
