import { BLOCK_LIMIT, markdownPieces, PIECE_TARGET, splitMarkdownBlocks } from "./markdownBlocks";

describe("cutting a reply into pieces", () => {
  test("cuts only where a cut changes nothing", () => {
    const table: [string, string[]][] = [
      ["一\n\n二\n\n\n三", ["一", "二", "三"]],
      ["```js\na\n\nb\n```\n\n后", ["```js\na\n\nb\n```", "后"]],
      ["~~~~\n```\n\nx\n~~~~\n\ny", ["~~~~\n```\n\nx\n~~~~", "y"]],
      ["$$\na\n\nb\n$$\n\nc", ["$$\na\n\nb\n$$", "c"]],
      ["1. 项\n\n   续段\n\n2. 项", ["1. 项\n\n   续段", "2. 项"]],
      ["| a | b |\n|---|---|\n| 1 | 2 |\n\n文", ["| a | b |\n|---|---|\n| 1 | 2 |", "文"]],
      ["```\n未闭合\n\n仍在代码里", ["```\n未闭合\n\n仍在代码里"]],
      ["\n\n  \n", []],
    ];
    for (const [text, blocks] of table) expect(splitMarkdownBlocks(text)).toEqual(blocks);
  });

  test("pieces gather blocks to about the target size and carry link definitions", () => {
    const para = "段".repeat(Math.floor(PIECE_TARGET * 0.375));
    const pieces = markdownPieces([para, para, para, para].join("\n\n"));
    expect(pieces.length).toBe(2);
    for (const p of pieces) expect(p.length).toBeLessThanOrEqual(PIECE_TARGET + 2);
    const withRefs = markdownPieces(["见[文档][d]", para, para, para, "再见[文档][d]", "[d]: https://example.com/doc"].join("\n\n"));
    expect(withRefs.every((p) => p.endsWith("[d]: https://example.com/doc"))).toBe(true);
    expect(withRefs.join("").split("[d]: https").length - 1).toBe(withRefs.length);
    // One huge paragraph stays one piece (it is drawn as plain text).
    expect(markdownPieces("字".repeat(BLOCK_LIMIT + 1))).toEqual(["字".repeat(BLOCK_LIMIT + 1)]);
  });
});
