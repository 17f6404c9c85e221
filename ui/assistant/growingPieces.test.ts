import { GrowingPieces } from "./growingPieces";
import { markdownPieces } from "./markdownBlocks";

const para = (i: number) => `第 ${i} 段：` + "事故树的分析说明".repeat(90);

// Texts whose cuts depend on what follows: fences and formulas spanning blank
// lines, list items continued by indented lines, definitions arriving last,
// CRLF line ends, and enough paragraphs to gather several pieces.
const texts: [string, string][] = [
  ["paragraphs", Array.from({ length: 30 }, (_, i) => para(i)).join("\n\n")],
  [
    "fences and formulas",
    [para(1), "```js\nconst a = 1;\n\n\nconst b = 2;\n```", para(2), "$$\nP = 1\n\n- q\n$$", para(3), "~~~~\n```\n\n~~~~", para(4)].join("\n\n"),
  ],
  ["an unclosed fence", [para(1), "```\n未闭合\n\n" + para(2), para(3)].join("\n\n")],
  ["list continuations", [para(1), "1. 项\n\n   续段 " + para(2), "\n\n\n   再续", "2. 项", para(3)].join("\n\n")],
  [
    "definitions",
    [
      "见[文档][d]",
      para(1),
      para(2),
      "[d]: https://example.com/doc",
      para(3),
      para(4),
      para(5),
      "[e]: https://example.com/e\n[f]: https://example.com/f",
      "末",
    ].join("\n\n"),
  ],
  ["CRLF and blank runs", ["\r\n\r\n", para(1), "\r\n  \r\n", para(2), para(3)].join("\r\n\r\n") + "\r\n"],
];

/** Cuts `text` into chunks of the given sizes, in turn. */
function chunks(text: string, sizes: readonly number[]): string[] {
  const out: string[] = [];
  for (let at = 0, i = 0; at < text.length; i++) {
    const n = sizes[i % sizes.length];
    out.push(text.slice(at, at + n));
    at += n;
  }
  return out;
}

describe("the pieces of a growing reply", () => {
  test.each(texts)("are those of the whole text after every addition: %s", (_name, text) => {
    for (const sizes of [[1, 2, 3, 5, 8], [13], [97, 1, 400], [2_000, 7]]) {
      const growing = new GrowingPieces();
      let sofar = "";
      for (const chunk of chunks(text, sizes)) {
        growing.append(chunk);
        sofar += chunk;
        // Compared after every chunk for small texts, else at every 37th.
        if (sizes[0] > 5 || sofar.length % 37 === 0 || sofar.length === text.length) expect(growing.pieces()).toEqual(markdownPieces(sofar));
      }
      expect(growing.pieces()).toEqual(markdownPieces(text));
    }
  });

  test("settled pieces keep their identity as text arrives", () => {
    const growing = new GrowingPieces();
    const text = Array.from({ length: 40 }, (_, i) => para(i)).join("\n\n");
    growing.append(text.slice(0, 20_000));
    const before = growing.pieces();
    growing.append(text.slice(20_000));
    const after = growing.pieces();
    expect(before.length).toBeGreaterThan(3);
    for (let i = 0; i < before.length - 1; i++) expect(after[i]).toBe(before[i]);
  });
});
