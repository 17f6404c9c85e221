// One drawing budget per animation frame, shared by every reply that mounts
// its pieces bit by bit: however many replies draw at once (a conversation
// shown again), one frame makes only about FRAME_CHARS characters' worth of
// new content.

/** Characters of fresh Markdown parsed (or their worth of parsed content mounted) per animation frame. */
export const FRAME_CHARS = 2_500;

/**
 * A parsed piece still makes its elements, and they are laid out and painted:
 * it costs this share of parsing it. (At one half, a conversation shown again
 * mounted two parsed pieces of formula-heavy Markdown in its first frame.)
 */
const PARSED_SHARE = 0.8;

/** A renewal asked for this long ago without a frame (a page not drawn) counts as done. */
const STALE_MS = 100;

let spent = 0;
let renewAsked: number | null = null;

/** What drawing a piece of `length` characters costs. */
export function pieceCost(length: number, parsed: boolean): number {
  return parsed ? Math.ceil(length * PARSED_SHARE) : length;
}

/**
 * Takes `cost` from this frame's budget; false when it does not fit. The
 * first claim of a frame always fits, so drawing goes on however large a piece.
 */
export function claimFrame(cost: number): boolean {
  const now = performance.now();
  if (renewAsked !== null && now - renewAsked > STALE_MS) {
    spent = 0;
    renewAsked = null;
  }
  if (spent > 0 && spent + cost > FRAME_CHARS) return false;
  spent += cost;
  if (renewAsked === null) {
    renewAsked = now;
    requestAnimationFrame(() => {
      spent = 0;
      renewAsked = null;
    });
  }
  return true;
}
