// The hidden switch of the AI debug log: seven quick clicks on a line.

const DEBUG_CLICK_GAP_MS = 1500;
const DEBUG_CLICKS = 7;

export interface ClickCounter {
  count: number;
  last: number;
}

/** The counter after a click at `now`, and whether this click flips the switch. */
export function countClick(c: ClickCounter, now: number): { next: ClickCounter; flip: boolean } {
  const count = now - c.last < DEBUG_CLICK_GAP_MS ? c.count + 1 : 1;
  if (count >= DEBUG_CLICKS) return { next: { count: 0, last: now }, flip: true };
  return { next: { count, last: now }, flip: false };
}
