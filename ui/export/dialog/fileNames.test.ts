import { describe, expect, it } from "vitest";
import { sanitizeFileName } from "./fileNames";
import { chineseNumeral, spareModeLabel } from "../report/reportWords";
import { xmlSafe } from "../xmlText";

describe("sanitizeFileName", () => {
  it.each([
    ["  a/b:c  ", "abc"],
    ["..x", "x"],
    ["a...b", "ab"],
    ["a.b", "a.b"],
    ["???", "未命名"],
    ['<r>e|p*o"r\\t', "report"],
    ["tab\there\u0001", "tabhere"],
    [" . .hidden", ".hidden"],
    ["", "未命名"],
  ])("%j gives %j", (input, output) => {
    expect(sanitizeFileName(input)).toBe(output);
  });

  it("takes a missing text as empty and uses the given fallback", () => {
    expect(sanitizeFileName(undefined)).toBe("未命名");
    expect(sanitizeFileName(null, "事故树")).toBe("事故树");
  });

  it("keeps the first 100 code units and never splits a surrogate pair", () => {
    expect(sanitizeFileName("x".repeat(150))).toBe("x".repeat(100));
    const emoji = "a".repeat(99) + "😀" + "b";
    expect(sanitizeFileName(emoji)).toBe("a".repeat(99));
    expect(sanitizeFileName("a".repeat(98) + "😀b")).toBe("a".repeat(98) + "😀");
  });
});

describe("chineseNumeral", () => {
  it.each([
    [0, "零"],
    [1, "一"],
    [10, "十"],
    [11, "十一"],
    [19, "十九"],
    [20, "二十"],
    [21, "二十一"],
    [99, "九十九"],
    [100, "100"],
    [2.5, "2.5"],
    [-3, "-3"],
  ])("%s → %s", (n, text) => {
    expect(chineseNumeral(n)).toBe(text);
  });
});

it.each([
  [0, "冷备"],
  [-1, "冷备"],
  [0.5, "温备"],
  [1, "热备"],
  [2, "热备"],
])("spare mode of α = %s is %s", (alpha, label) => {
  expect(spareModeLabel(alpha)).toBe(label);
});

describe("xmlSafe", () => {
  it("removes the characters XML 1.0 forbids and keeps tab, line breaks, pairs and CJK", () => {
    expect(xmlSafe("a\u0000b\u0008c\u000bd\u001fe\uffff")).toBe("abcde");
    expect(xmlSafe("t\tl\nc\r泵😀")).toBe("t\tl\nc\r泵😀");
    expect(xmlSafe("x\ud800y\udc00z")).toBe("xyz");
  });
});
