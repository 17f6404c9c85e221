import { describe, expect, it } from "vitest";
import { exportErrorText } from "./exportErrors";

describe("exportErrorText", () => {
  it.each([
    ["a native sentence as it is", "磁盘空间不足，未能写入 /tmp/a.xlsx", "磁盘空间不足，未能写入 /tmp/a.xlsx"],
    ["the rasteriser's own Chinese text", new Error("PNG 编码失败（图过大）"), "PNG 编码失败（图过大）"],
    ["a library error in the UI's words", new TypeError("Cannot read properties of undefined"), "生成文件时出错（Cannot read properties of undefined）"],
    ["an empty rejection", "", "生成文件时出错"],
    ["a rejection that is not text", { code: 5 }, '生成文件时出错（{"code":5}）'],
    [
      "a coded rejection by its message",
      { code: "unknown_command", message: "command write_file not found" },
      "生成文件时出错（command write_file not found）",
    ],
  ])("%s", (_, error, text) => {
    expect(exportErrorText(error)).toBe(text);
  });
});
