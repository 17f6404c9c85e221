import { expect, test } from "vitest";
import { codedError, rejectionText } from "./commandError";

test.each([
  ["a text", "没有读取权限", null, "没有读取权限"],
  ["a coded error", { code: "cancelled", message: "计算已取消" }, "cancelled", "计算已取消"],
  ["a coded error with details", { code: "x", message: "m", details: { n: 1 } }, "x", "m"],
  ["a code that is no text", { code: 7, message: "m" }, null, null],
  ["a message that is no text", { code: "x", message: ["m"] }, null, null],
  ["an array of validation errors", [{ code: "x", message: "m" }], null, null],
  ["null", null, null, null],
])("%s", (_, rejection, code, text) => {
  expect([codedError(rejection)?.code ?? null, rejectionText(rejection)]).toEqual([code, text]);
});
