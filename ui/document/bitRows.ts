// Sets held as rows of bits, as a packed answer sends them: bit b (from the
// top) of byte j of a row, when set, puts position j * 8 + b in that row's
// set. Plain loops shared by the page's reading and the export's workers.

/** The number of bits set in each byte value. */
export const BITS_SET = Uint8Array.from({ length: 256 }, (_, b) => {
  let n = 0;
  for (let x = b; x > 0; x >>= 1) n += x & 1;
  return n;
});

/** Writes row `k`'s positions, each through `to`, into `members` from `m`; gives where the next row starts. */
export function writeRowMembers(bytes: Uint8Array, rowBytes: number, k: number, to: Int32Array, members: Int32Array, m: number): number {
  const row = k * rowBytes;
  for (let j = 0; j < rowBytes; j++) {
    const byte = bytes[row + j];
    if (byte === 0) continue;
    for (let bit = 0; bit < 8; bit++) if ((byte & (0x80 >> bit)) !== 0) members[m++] = to[j * 8 + bit];
  }
  return m;
}
