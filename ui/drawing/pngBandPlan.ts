// The tiles a drawing's image is painted in: bands of whole rows, split into
// columns where a band holds many pieces, each tile painted from the pieces
// that reach into it, through a clip that holds every one of those pieces
// whole. The web view's rasteriser fills a shape that crosses the clip's edge
// from its outline cut at that edge, which comes out a shade different from the
// uncut one; a piece held whole paints the pixels it paints in the one-piece
// image.
import type { MarkupPart } from "./svgPieces";

/**
 * About how many pixels one band paints: its painting, and the copy of its pixels
 * for the encoder, each take 10–25 ms of the web view's time on this machine's kind.
 */
const BAND_PIXELS = 1 << 20;
const MIN_BAND_ROWS = 16;
const MAX_BAND_ROWS = 512;
/** About how many pieces one tile's document holds: loading it lays out each of them (its texts most). */
const TILE_PIECES = 120;
const MIN_TILE_COLUMNS = 256;
/** Pixels of antialiasing around a piece's box. */
const EDGE_PIXELS = 2;

/** A span of pixels, from the first to the one past the last. */
interface PixelSpan {
  from: number;
  to: number;
}

export interface RasterTile {
  /** The tile's columns and rows in the image: the tiles cover it once. */
  columns: PixelSpan;
  rows: PixelSpan;
  /** What the tile is painted within: its own columns and rows and every piece in it whole. */
  clip: { columns: PixelSpan; rows: PixelSpan };
  /** The indices of the parts (pieces) painted for the tile. */
  pieces: number[];
}

/** Rows per band for an image of this many pixels across. */
export function bandRows(width: number): number {
  return Math.max(MIN_BAND_ROWS, Math.min(MAX_BAND_ROWS, Math.floor(BAND_PIXELS / Math.max(1, width))));
}

export interface RasterGeometry {
  /** The drawing's box in drawing units (the viewBox's) and the image's size in pixels. */
  view: { left: number; top: number; width: number; height: number };
  raster: { width: number; height: number };
  /** Rows per band. */
  rows: number;
}

interface PieceReach {
  index: number;
  columns: PixelSpan;
  rows: PixelSpan;
  clipSafe: boolean;
}

const meets = (a: PixelSpan, b: PixelSpan) => a.from < b.to && a.to > b.from;

/** The tile of these columns and rows, with the pieces that reach into it. */
function tileOf(columns: PixelSpan, rows: PixelSpan, pieces: readonly PieceReach[], raster: { width: number; height: number }): RasterTile {
  const held = pieces.filter((p) => meets(p.columns, columns) && meets(p.rows, rows));
  const clip = { columns: { ...columns }, rows: { ...rows } };
  for (const p of held) {
    if (p.clipSafe) continue;
    clip.columns.from = Math.min(clip.columns.from, p.columns.from);
    clip.columns.to = Math.max(clip.columns.to, p.columns.to);
    clip.rows.from = Math.min(clip.rows.from, p.rows.from);
    clip.rows.to = Math.max(clip.rows.to, p.rows.to);
  }
  clip.columns = { from: Math.max(0, clip.columns.from), to: Math.min(raster.width, clip.columns.to) };
  clip.rows = { from: Math.max(0, clip.rows.from), to: Math.min(raster.height, clip.rows.to) };
  return { columns, rows, clip, pieces: held.map((p) => p.index) };
}

/** The tiles of the image, band by band from the top, left to right within a band. */
export function planTiles(parts: readonly MarkupPart[], { view, raster, rows }: RasterGeometry): RasterTile[] {
  const perColumn = raster.width / view.width;
  const perRow = raster.height / view.height;
  const pieces: PieceReach[] = [];
  parts.forEach((part, index) => {
    if (part.kind === "frame") return;
    pieces.push({
      index,
      columns: { from: Math.floor((part.left - view.left) * perColumn) - EDGE_PIXELS, to: Math.ceil((part.right - view.left) * perColumn) + EDGE_PIXELS },
      rows: { from: Math.floor((part.top - view.top) * perRow) - EDGE_PIXELS, to: Math.ceil((part.bottom - view.top) * perRow) + EDGE_PIXELS },
      clipSafe: part.clipSafe,
    });
  });
  const tiles: RasterTile[] = [];
  for (let y = 0; y < raster.height; y += rows) {
    const band = { from: y, to: Math.min(raster.height, y + rows) };
    const inBand = pieces.filter((p) => meets(p.rows, band));
    const most = Math.max(1, Math.floor(raster.width / MIN_TILE_COLUMNS));
    const count = Math.min(most, Math.max(1, Math.ceil(inBand.filter((p) => !p.clipSafe).length / TILE_PIECES)));
    for (let i = 0; i < count; i++) {
      const columns = { from: Math.round((i * raster.width) / count), to: Math.round(((i + 1) * raster.width) / count) };
      tiles.push(tileOf(columns, band, inBand, raster));
    }
  }
  return tiles;
}
