import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { type MarkupPart, markupParts, partsMarkup } from "./svgPieces";

const referenceDir = path.join(__dirname, "references");
const references = fs.readdirSync(referenceDir).filter((name) => name.endsWith(".svg"));

const pieces = (parts: MarkupPart[] | null) => (parts ?? []).filter((p) => p.kind === "piece");
const ROOT = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">';
/** The one piece of a drawing made of `inner` under a pass group with these attributes. */
function onlyPiece(inner: string, group = ""): { left: number; right: number; top: number; bottom: number; clipSafe: boolean } {
  const [piece, ...more] = pieces(markupParts(`${ROOT}<g><g${group}>${inner}</g></g></svg>`));
  expect(more).toEqual([]);
  return { left: piece.left, right: piece.right, top: piece.top, bottom: piece.bottom, clipSafe: piece.clipSafe };
}

describe("the drawing cut into pieces", () => {
  it.each(references)("%s: every character kept in order, every piece's rows known", (name) => {
    const markup = fs.readFileSync(path.join(referenceDir, name), "utf8");
    const parts = markupParts(markup);
    expect(parts).not.toBeNull();
    expect(parts!.map((p) => p.text).join("")).toBe(markup);
    expect(partsMarkup(parts!, () => true)).toBe(markup);
    const cut = pieces(parts);
    expect(cut.length).toBeGreaterThan(0);
    for (const piece of cut) {
      const box = [piece.left, piece.right, piece.top, piece.bottom];
      expect(box.every(Number.isFinite) && piece.left <= piece.right && piece.top <= piece.bottom, piece.text).toBe(true);
    }
    // the white ground alone paints the same however it is clipped
    expect(cut.filter((p) => p.clipSafe).map((p) => p.text)).toEqual([expect.stringMatching(/^<rect [^>]*fill="#fff"><\/rect>$/)]);
  });

  it("writes the frames with only the pieces kept: a valid document of the layers and their groups", () => {
    const markup = fs.readFileSync(path.join(referenceDir, "all-gates-merged.svg"), "utf8");
    const parts = markupParts(markup)!;
    const none = partsMarkup(parts, () => false);
    expect(none).toMatch(/^<svg [^>]*>(<g( [^>]*)?>|<\/g>)*<\/svg>$/);
    const first = parts.findIndex((p) => p.kind === "piece");
    expect(partsMarkup(parts, (i) => i === first)).toBe(none.replace(/^(<svg [^>]*>)/, `$1${parts[first].text}`));
  });

  it.each<[string, string, string, [number, number, number, number]]>([
    ["a line, by the pass's stroke width", '<line x1="0" y1="10" x2="5" y2="30"></line>', ' stroke="#111" stroke-width="2"', [-5, 10, 10 - 5, 30 + 5]],
    ["a filled rectangle, unstroked", '<rect x="3" y="10" width="5" height="20"></rect>', "", [2, 9, 10 - 1, 30 + 1]],
    ["a stroked circle", '<circle cx="5" cy="50" r="10" stroke="#000" stroke-width="1.5"></circle>', "", [-9, 19, 40 - 4, 60 + 4]],
    ["an ellipse", '<ellipse cx="5" cy="50" rx="36" ry="22"></ellipse>', "", [-32, 42, 28 - 1, 72 + 1]],
    ["a polygon's points", '<polygon points="0,-16 16,-8 16,8 0,16"></polygon>', "", [-1, 17, -16 - 1, 16 + 1]],
    ["a path's control points and relative moves", '<path d="M0 10 V20 H5 Q9 40 9 24 l2 -30 v5 h-20 Z"></path>', "", [-10, 12, -6 - 1, 40 + 1]],
    ["a path's arc by its radius", '<path d="M0 50 A10 10 0 0 1 20 50"></path>', "", [-11, 31, 40 - 1, 60 + 1]],
    ["a moved group of parts", '<g transform="translate(7 100)"><path d="M-16 16 C-16 -6 -10 -16 0 -16 Z"></path></g>', "", [-10, 8, 84 - 1, 116 + 1]],
    // a text: as wide as its characters at 1.1 em each, an em of room at each end, from its anchor
    ["a text by the pass's font size", '<text x="0" y="100">名称</text>', ' font-size="10"', [-10, 32, 100 - 16, 100 + 12]],
    [
      "a text's own size over the pass's, a reference one character",
      '<text x="0" y="100" font-size="20">&lt;<tspan dy="0.16em">1</tspan></text>',
      ' font-size="10"',
      [-20, 64, 100 - 32, 100 + 24],
    ],
    ["a centred text", '<text x="50" y="0" text-anchor="middle" font-size="10">四个字符</text>', "", [50 - 22 - 10, 50 + 22 + 10, -16, 12]],
    [
      "a text ending at its place, the anchor the pass's",
      '<text x="50" y="0">abcd</text>',
      ' font-size="10" text-anchor="end"',
      [50 - 44 - 10, 50 + 10, -16, 12],
    ],
  ])("%s", (_, inner, group, [left, right, top, bottom]) => {
    const box = onlyPiece(inner, group);
    for (const [got, want] of [
      [box.left, left],
      [box.right, right],
      [box.top, top],
      [box.bottom, bottom],
    ]) {
      expect(got).toBeCloseTo(want, 9);
    }
  });

  it.each([
    ["an element it does not know", '<image href="x.png" x="0" y="0" width="5" height="5"></image>'],
    ["a transform other than a move", '<g transform="scale(2)"><line x1="0" y1="0" x2="1" y2="1"></line></g>'],
    ["a path command it does not know", '<path d="M0 0 R5 5"></path>'],
  ])("%s paints everywhere", (_, inner) => {
    expect(onlyPiece(inner)).toEqual({ left: -Infinity, right: Infinity, top: -Infinity, bottom: Infinity, clipSafe: false });
  });

  it.each([
    ["a comment", `${ROOT}<!-- x --><rect></rect></svg>`],
    ["an element left open", `${ROOT}<g><rect></rect></svg>`],
    ["a closing tag too many", `${ROOT}<rect></rect></g></svg>`],
    ["no svg root", "<g><rect></rect></g>"],
  ])("markup with %s is not cut", (_, markup) => {
    expect(markupParts(markup)).toBeNull();
  });

  it("only a plain filled rectangle is clip-safe", () => {
    const safe = (rect: string, group = "") => pieces(markupParts(`${ROOT}<g${group}>${rect}</g></svg>`))[0].clipSafe;
    expect(safe('<rect x="0" y="0" width="9" height="9" fill="#fff"></rect>')).toBe(true);
    expect(safe('<rect x="0" y="0" width="9" height="9" rx="3"></rect>')).toBe(false);
    expect(safe('<rect x="0" y="0" width="9" height="9" stroke="#000"></rect>')).toBe(false);
    expect(safe('<rect x="0" y="0" width="9" height="9"></rect>', ' stroke="#000"')).toBe(false);
  });
});
