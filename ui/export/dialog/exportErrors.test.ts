import { describe, expect, it } from "vitest";
import { exportErrorText } from "./exportErrors";

describe("exportErrorText", () => {
  it.each([
    ["a native sentence as it is", "磁盘空间不足，未能写入 /tmp/a.xlsx", "磁盘空间不足，未能写入 /tmp/a.xlsx"],
    ["the rasteriser's own Chinese text", new Error("PNG 编码失败（图过大）"), "PNG 编码失败（图过大）"],
    ["a library error in the UI's words", new TypeError("Cannot read properties of undefined"), "生成文件时出错（Cannot read properties of undefined）"],
    ["an empty rejection", "", "生成文件时出错"],
    ["a rejection that is not text", { code: 5 }, '生成文件时出错（{"code":5}）'],
    // The code of a native refusal decides, never its wording.
    ["a command the program lacks", { code: "unknown_command", message: "command write_file not found" }, "生成文件时出错（command write_file not found）"],
    ["arguments that do not fit", { code: "invalid_arguments", message: "Invalid padding" }, "生成文件时出错（Invalid padding）"],
    [
      "a command that failed",
      { code: "internal", message: "command write_file_finish failed: bad_alloc" },
      "生成文件时出错（command write_file_finish failed: bad_alloc）",
    ],
    ["a coded refusal of the file itself", { code: "too_large", message: "文件超过 32 MiB，未能读取 /a.kol" }, "文件超过 32 MiB，未能读取 /a.kol"],
    ["a native text without a code, in whatever script", "Permission denied", "Permission denied"],
  ])("%s", (_, error, text) => {
    expect(exportErrorText(error)).toBe(text);
  });
});
