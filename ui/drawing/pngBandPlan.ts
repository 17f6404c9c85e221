// The bands a drawing's image is painted in: whole rows of the image, each
// painted from the pieces that reach into it, through a clip of rows that holds
// every one of those pieces whole. The web view's rasteriser fills a shape
// that crosses the clip's edge from its outline cut at that edge, which comes
// out a shade different from the uncut one; a piece held whole paints the
// pixels it paints in the one-piece image.
import type { MarkupPart } from "./svgPieces";

/** About how many pixels one band paints: a few milliseconds of the web view's painting. */
const BAND_PIXELS = 1 << 21;
const MIN_BAND_ROWS = 16;
const MAX_BAND_ROWS = 512;
/** Rows of antialiasing around a piece's rows. */
const EDGE_ROWS = 2;

export interface RasterBand {
  /** The band's first row in the image, and how many rows it has. */
  y: number;
  rows: number;
  /** The rows of the image the band is painted within: they hold the band and every piece in it whole. */
  from: number;
  to: number;
  /** The indices of the parts (pieces) painted for the band. */
  pieces: number[];
}

/** Rows per band for an image of this many pixels across. */
export function bandRows(width: number): number {
  return Math.max(MIN_BAND_ROWS, Math.min(MAX_BAND_ROWS, Math.floor(BAND_PIXELS / Math.max(1, width))));
}

interface Geometry {
  /** The drawing's top edge and height in drawing units (the viewBox's), and the image's height in rows. */
  viewTop: number;
  viewHeight: number;
  rasterHeight: number;
  rows: number;
}

/** The bands of the image, top to bottom, each with the pieces that reach into it. */
export function planBands(parts: readonly MarkupPart[], { viewTop, viewHeight, rasterHeight, rows }: Geometry): RasterBand[] {
  const perUnit = rasterHeight / viewHeight;
  const reach = parts.map((part) =>
    part.kind === "frame"
      ? null
      : {
          top: Math.floor((part.top - viewTop) * perUnit) - EDGE_ROWS,
          bottom: Math.ceil((part.bottom - viewTop) * perUnit) + EDGE_ROWS,
          clipSafe: part.clipSafe,
        },
  );
  const bands: RasterBand[] = [];
  for (let y = 0; y < rasterHeight; y += rows) {
    const end = Math.min(rasterHeight, y + rows);
    let from = y;
    let to = end;
    const pieces: number[] = [];
    reach.forEach((r, index) => {
      if (!r || r.top >= end || r.bottom <= y) return;
      pieces.push(index);
      if (r.clipSafe) return;
      from = Math.min(from, r.top);
      to = Math.max(to, r.bottom);
    });
    bands.push({ y, rows: end - y, from: Math.max(0, from), to: Math.min(rasterHeight, to), pieces });
  }
  return bands;
}
