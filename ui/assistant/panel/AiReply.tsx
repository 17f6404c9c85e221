// A reply of the model as the panel draws it, bounded whatever its size: a
// reply past MARKDOWN_LIMIT shows as plain text with a note, the rest folded
// behind "显示更多"; any other reply is cut into pieces that are parsed and
// drawn a few per animation frame, so no frame waits on the whole text.
import { useEffect, useMemo, useState } from "react";
import { theme } from "../../drawing/theme";
import { AiMarkdown, isMarkdownParsed } from "../AiMarkdown";
import type { SearchSource } from "../aiConfig";
import { BLOCK_LIMIT, MARKDOWN_LIMIT, markdownPieces, PLAIN_SLICE } from "../markdownBlocks";

/** A piece out of view is neither laid out nor painted (its last size holds its place). */
const PIECE_STYLE: React.CSSProperties = { contentVisibility: "auto", containIntrinsicSize: "auto 320px" };

/** Characters of fresh Markdown parsed per animation frame. */
export const FRAME_CHARS = 2_500;

/** How many pieces from `start` fit one frame: fresh ones by their length, parsed ones almost free. */
export function piecesForFrame(pieces: readonly string[], start: number, parsed: (text: string) => boolean): number {
  let spent = 0;
  let end = start;
  while (end < pieces.length) {
    const text = pieces[end];
    const cost = parsed(text) ? Math.ceil(text.length / 50) : text.length;
    if (end > start && spent + cost > FRAME_CHARS) break;
    spent += cost;
    end++;
  }
  return end;
}

/** A count of characters as read: "169 万", "2.5 万", "8000 " (the unit follows). */
const countText = (n: number) => (n >= 10_000 ? (n / 10_000).toFixed(n >= 100_000 ? 0 : 1) + " 万" : n + " ");

/** Plain text with only its head drawn; "显示更多" unfolds the next slice. */
export function FoldedText({ text, style }: { text: string; style?: React.CSSProperties }) {
  const [shown, setShown] = useState(PLAIN_SLICE);
  const rest = text.length - shown;
  return (
    <>
      <div data-plain-text="" style={{ whiteSpace: "pre-wrap", overflowWrap: "anywhere", lineHeight: 1.65, ...style }}>
        {rest > 0 ? text.slice(0, shown) : text}
      </div>
      {rest > 0 ? (
        <button
          type="button"
          data-show-more=""
          onClick={() => setShown((n) => n + PLAIN_SLICE)}
          style={{ marginTop: 4, border: "none", background: "transparent", padding: 0, color: theme.accent, fontSize: 12, fontFamily: "inherit", cursor: "pointer" }}
        >
          显示更多（还有 {countText(rest)}字）
        </button>
      ) : null}
    </>
  );
}

function PlainReply({ text }: { text: string }) {
  return (
    <div data-reply-plain="">
      <div data-reply-note="" style={{ fontSize: 11.5, color: theme.ink3, marginBottom: 4 }}>
        这条回复很长（约 {countText(text.length)}字），为保持流畅按纯文本显示，其余部分已折叠。
      </div>
      <FoldedText text={text} />
    </div>
  );
}

function MarkdownReply({ text, sources }: { text: string; sources?: readonly SearchSource[] }) {
  const pieces = useMemo(() => markdownPieces(text), [text]);
  const parsed = (piece: string) => piece.length > BLOCK_LIMIT || isMarkdownParsed(piece, sources);
  const [mounted, setMounted] = useState(() => piecesForFrame(pieces, 0, parsed));
  const shown = Math.min(mounted, pieces.length);
  useEffect(() => {
    if (shown >= pieces.length) return;
    const frame = requestAnimationFrame(() => setMounted(piecesForFrame(pieces, shown, parsed)));
    return () => cancelAnimationFrame(frame);
  });
  return (
    <div data-reply-pieces={pieces.length} data-reply-shown={shown}>
      {pieces.slice(0, shown).map((piece, i) => (
        <div key={i} style={PIECE_STYLE}>
          {piece.length > BLOCK_LIMIT ? <FoldedText text={piece} style={{ margin: "4px 0" }} /> : <AiMarkdown text={piece} sources={sources} />}
        </div>
      ))}
    </div>
  );
}

export function AiReply({ text, sources }: { text: string; sources?: readonly SearchSource[] }) {
  if (text.length > MARKDOWN_LIMIT) return <PlainReply text={text} />;
  return <MarkdownReply text={text} sources={sources} />;
}
