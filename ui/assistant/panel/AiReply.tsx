// A reply of the model as the panel draws it, bounded whatever its size: a
// reply past MARKDOWN_LIMIT shows as plain text with a note, the rest folded
// behind "显示更多"; any other reply is cut into pieces that are parsed and
// drawn a few per animation frame (within the frame's shared budget), so no
// frame waits on the whole text. A reply still streaming in comes with the
// parts it arrived in: its pieces then grow from what arrived, and the joined
// text is never read whole.
import { useEffect, useMemo, useRef, useState } from "react";
import { theme } from "../../drawing/theme";
import { AiMarkdown, isMarkdownParsed } from "../AiMarkdown";
import type { SearchSource } from "../aiConfig";
import { GrowingPieces } from "../growingPieces";
import { BLOCK_LIMIT, MARKDOWN_LIMIT, markdownPieces, PLAIN_SLICE } from "../markdownBlocks";
import { textHead } from "../replyParts";
import { claimFrame, FRAME_CHARS, pieceCost } from "./frameBudget";

/**
 * A piece out of view is neither laid out nor painted: until it has been
 * drawn once, a height guessed from its length holds its place (then its last
 * size). A piece not yet mounted holds the same place, so mounting one out of
 * view moves nothing in view.
 */
const pieceStyle = (length: number): React.CSSProperties => ({
  contentVisibility: "auto",
  containIntrinsicSize: `auto ${40 + Math.round(Math.min(length, PLAIN_SLICE) * 0.6)}px`,
});

/** A reply costing at most this is never held back by the frame's budget. */
const SHORT_REPLY = FRAME_CHARS / 5;

export interface MountedRange {
  from: number;
  to: number;
}

/**
 * The pieces mounted after one more frame: pieces the text gained at its end
 * first (a reply streaming in), then those before the mounted ones, each
 * taken while `claim` grants its cost. A reply that is whole at its first
 * showing starts from its end, which is what a list kept at its bottom shows;
 * the pieces above come in later frames, out of view.
 */
export function nextRange(range: MountedRange | null, count: number, cost: (index: number) => number, claim: (cost: number) => boolean): MountedRange {
  let { from, to } = range ?? { from: count, to: count };
  from = Math.min(from, count);
  to = Math.min(Math.max(to, from), count);
  if (range === null) {
    // Whole at once when it all fits (a short reply even when other replies
    // spent the frame: it costs next to nothing), else from the end.
    let total = 0;
    for (let i = 0; i < count; i++) total += cost(i);
    if (total <= FRAME_CHARS && (claim(total) || total <= SHORT_REPLY)) return { from: 0, to: count };
  }
  while (to < count && claim(cost(to))) to++;
  if (to < count) return { from, to };
  while (from > 0 && claim(cost(from - 1))) from--;
  return { from, to };
}

/** A count of characters as read: "169 万", "2.5 万", "8000 " (the unit follows). */
const countText = (n: number) => (n >= 10_000 ? (n / 10_000).toFixed(n >= 100_000 ? 0 : 1) + " 万" : n + " ");

/** Plain text is drawn in blocks of about this many characters. */
const PLAIN_CHUNK = 1_500;

/**
 * Plain text cut into blocks at line feeds, the first of each run of them, so
 * the blocks stacked draw as the text does (the line feed a cut removes is
 * the line break between two blocks): joined by line feeds they are the text.
 */
export function plainChunks(text: string, size = PLAIN_CHUNK): string[] {
  const chunks: string[] = [];
  let at = 0;
  while (text.length - at > size) {
    let feed = text.indexOf("\n", at + size);
    if (feed < 0) break;
    while (feed > at && text[feed - 1] === "\n") feed--;
    if (feed === at) {
      // A run of line feeds from the block's start: cut after it instead.
      while (text[feed] === "\n") feed++;
      feed = text.indexOf("\n", feed);
      if (feed < 0) break;
    }
    chunks.push(text.slice(at, feed));
    at = feed + 1;
  }
  chunks.push(text.slice(at));
  return chunks;
}

/** Plain text with only its head drawn; "显示更多" unfolds the next slice. Blocks out of view are not laid out. */
export function FoldedText({ text, parts, style }: { text: string; parts?: readonly string[]; style?: React.CSSProperties }) {
  const [shown, setShown] = useState(PLAIN_SLICE);
  const rest = text.length - shown;
  const head = rest > 0 ? textHead(text, parts, shown) : text;
  const chunks = useMemo(() => plainChunks(head), [head]);
  return (
    <>
      <div data-plain-text="" style={{ whiteSpace: "pre-wrap", overflowWrap: "anywhere", lineHeight: 1.65, ...style }}>
        {chunks.length === 1
          ? head
          : chunks.map((chunk, i) => (
              <div key={i} style={pieceStyle(chunk.length)}>
                {chunk}
              </div>
            ))}
      </div>
      {rest > 0 ? (
        <button
          type="button"
          data-show-more=""
          onClick={() => setShown((n) => n + PLAIN_SLICE)}
          style={{
            marginTop: 4,
            border: "none",
            background: "transparent",
            padding: 0,
            color: theme.accent,
            fontSize: 12,
            fontFamily: "inherit",
            cursor: "pointer",
          }}
        >
          显示更多（还有 {countText(rest)}字）
        </button>
      ) : null}
    </>
  );
}

function PlainReply({ text, parts }: { text: string; parts?: readonly string[] }) {
  return (
    <div data-reply-plain="">
      <div data-reply-note="" style={{ fontSize: 11.5, color: theme.ink3, marginBottom: 4 }}>
        这条回复很长（约 {countText(text.length)}字），为保持流畅按纯文本显示，其余部分已折叠。
      </div>
      <FoldedText text={text} parts={parts} />
    </div>
  );
}

/**
 * The pieces of the reply: of its text, or grown from its parts while the
 * parts only gain more at their end (each update then scans what arrived).
 */
function useReplyPieces(text: string, parts: readonly string[] | undefined): string[] {
  const grown = useRef<{ parts: readonly string[]; pieces: GrowingPieces } | null>(null);
  return useMemo(() => {
    if (!parts) {
      grown.current = null;
      return markdownPieces(text);
    }
    let state = grown.current;
    const grows = state !== null && parts.length >= state.parts.length && state.parts.every((p, i) => parts[i] === p);
    if (!state || !grows) state = { parts: [], pieces: new GrowingPieces() };
    for (let i = state.parts.length; i < parts.length; i++) state.pieces.append(parts[i]);
    grown.current = { parts, pieces: state.pieces };
    return state.pieces.pieces();
  }, [text, parts]);
}

function MarkdownReply({ text, parts, sources }: { text: string; parts?: readonly string[]; sources?: readonly SearchSource[] }) {
  const pieces = useReplyPieces(text, parts);
  const cost = (i: number) => {
    const piece = pieces[i];
    return piece.length > BLOCK_LIMIT ? pieceCost(Math.min(piece.length, PLAIN_SLICE), true) : pieceCost(piece.length, isMarkdownParsed(piece, sources));
  };
  const [mounted, setMounted] = useState(() => nextRange(null, pieces.length, cost, claimFrame));
  const from = Math.min(mounted.from, pieces.length);
  const to = Math.min(Math.max(mounted.to, from), pieces.length);
  useEffect(() => {
    if (from === 0 && to === pieces.length) return;
    const frame = requestAnimationFrame(() => setMounted(nextRange({ from, to }, pieces.length, cost, claimFrame)));
    return () => cancelAnimationFrame(frame);
  });
  return (
    <div data-reply-pieces={pieces.length} data-reply-shown={to - from}>
      {pieces.map((piece, i) => (
        <div key={i} style={pieceStyle(piece.length)}>
          {i < from || i >= to ? null : piece.length > BLOCK_LIMIT ? (
            <FoldedText text={piece} style={{ margin: "4px 0" }} />
          ) : (
            <AiMarkdown text={piece} sources={sources} />
          )}
        </div>
      ))}
    </div>
  );
}

/** The reply as drawn; `parts`, when given, are the parts its text arrived in (joined they are `text`). */
export function AiReply({ text, parts, sources }: { text: string; parts?: readonly string[]; sources?: readonly SearchSource[] }) {
  if (text.length > MARKDOWN_LIMIT) return <PlainReply text={text} parts={parts} />;
  return <MarkdownReply text={text} parts={parts} sources={sources} />;
}
