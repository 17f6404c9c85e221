// How wide a text shows in a workbook column.

/** Display width in character cells: CJK and full-width characters (and any beyond U+FFFF) take two. */
export function displayWidth(text: string): number {
  let units = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    units += c >= 0x1100 ? 2 : 1;
    // a surrogate pair is one character
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) i++;
    }
  }
  return units;
}
