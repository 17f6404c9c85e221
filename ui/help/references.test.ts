import { linkCitations } from "./linkCitations";
import { parseReferenceTable, readCitationCell } from "./references";

describe("reference list", () => {
  test("rows of the list, with and without links; the first row of a number wins", () => {
    const table = parseReferenceTable(
      [
        "## 标准与手册",
        "| 编号 | 文献 |",
        "| --- | --- |",
        "| [1] | [GB/T 7829—1987 故障树分析程序](https://example.org/gb7829) |",
        "|[2]|  [IEC 61025:2006 [Fault tree analysis (FTA)]](<https://example.org/iec (2006)>)  |",
        "| [13] | Vesely W E. A time-dependent methodology for fault tree evaluation. 1970 |",
        "| [14] | [空链接]() |",
        "| [1] | 重复的一行 |",
        "| [100] | 三位数不是文献行 |",
        "| x | [3] 不是行首 |",
      ].join("\n"),
    );
    expect([...table.keys()]).toEqual([1, 2, 13, 14]);
    expect(table.get(1)).toEqual({ text: "GB/T 7829—1987 故障树分析程序", link: "https://example.org/gb7829" });
    expect(table.get(2)).toEqual({ text: "IEC 61025:2006 [Fault tree analysis (FTA)]", link: "https://example.org/iec (2006)" });
    expect(table.get(13)?.link).toBeNull();
    expect(table.get(14)).toEqual({ text: "空链接", link: null });
  });

  test("citation cells that are not links stay plain text", () => {
    expect(readCitationCell(" [未闭合 ")).toEqual({ text: "[未闭合", link: null });
    expect(readCitationCell("[文本] (空格隔开)")).toEqual({ text: "[文本] (空格隔开)", link: null });
    expect(readCitationCell("[文本](未闭合")).toEqual({ text: "[文本](未闭合", link: null });
  });

  test("citation marks become links outside code and reference rows", () => {
    const has = (n: number) => n === 6 || n === 13;
    const text = [
      "割集算法见 [6]，另见 [6](https://x) 与 [99]。",
      "```",
      "数组 a[6]",
      "```",
      "| [6] | 文献本身 |",
      "  ```js",
      "[13]",
      "  ```",
      "两处：[13][6]",
    ].join("\n");
    expect(linkCitations(text, has).split("\n")).toEqual([
      "割集算法见 [[6]](kolve-ref:6)，另见 [6](https://x) 与 [99]。",
      "```",
      "数组 a[6]",
      "```",
      "| [6] | 文献本身 |",
      "  ```js",
      "[13]",
      "  ```",
      "两处：[[13]](kolve-ref:13)[[6]](kolve-ref:6)",
    ]);
  });
});
