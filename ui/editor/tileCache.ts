// The tiles of the drawing at the current zoom, made one at a time in the
// frames after the view rests and after each change, and kept while the
// drawing and the zoom stay the same: a pan after a pan reuses them, and only
// the tiles the view newly reaches are made. A change of the drawing marks
// the tiles it reaches (and those that held the changed piece) stale; a
// gesture starts on the picture only when every tile of the view is fresh.
// The sets of the last zooms are kept beside the current one (a wheel zoom
// that rests between clicks shows them scaled until the new zoom's are made);
// the marks that show only at rest under the pointer (the hover's glow and
// handles) are neither pictured nor a reason for a tile to be stale.
import type { Camera, SceneBox } from "./canvasHelpers";
import { TILE_H, TILE_W, type TileSet, boxesMeet, nearestFirst, tileBox, tileCamera, tileKey, tileSetOf, tilesOver } from "./canvasTiles";
import { type PictureFont, type PieceBox, ownBox, overlayBox, pieceOf, tileMarkup } from "./tileMarkup";
import { TileMosaic, mosaicFits, rangeOver, sameRange } from "./tileMosaic";

export interface Tile {
  i: number;
  j: number;
  /** The bitmap of the tile's row of tiles made together, and where the tile starts in it (pixels of the view). */
  bitmap: HTMLCanvasElement;
  sx: number;
  /** The pieces of the drawing it holds. */
  held: Set<Element>;
  stale: boolean;
}

/**
 * What the view asks of the cache: the part to cover (nearest to `near`
 * first), whether the drawing holds all of a box, and how many nodes reach
 * into a box (what a tile costs to make).
 */
interface TileWants {
  camera: Camera;
  need: SceneBox;
  near: SceneBox;
  /** Whether the tiles of `need` are also copied into one mosaic (the view at rest). */
  mosaic: boolean;
  drawnIn: (box: SceneBox) => boolean;
  weight: (box: SceneBox) => number;
}

/** Past this many tiles the ones farthest from the view are dropped. */
const MAX_TILES = 400;
/**
 * Tiles side by side are made from one image while it holds at most this many
 * nodes and tiles: an image costs a few milliseconds however little it holds,
 * and one of many nodes costs more than a frame to decode and paint.
 */
const RUN_WEIGHT = 24;
const RUN_TILES = 8;
/** How long the drawing stays unchanged before tiles are made again. */
const CHANGES_QUIET_MS = 120;
/** How much of a frame the making may take before it waits for the next. */
const FRAME_SHARE_MS = 6;

/**
 * The run of tiles of one row to make with tile `i`: its neighbours that are
 * also to be made, outwards while the run's weight and length allow.
 */
export function runOf(i: number, todo: ReadonlySet<number>, weight: (i: number) => number): [number, number] {
  let i0 = i;
  let i1 = i;
  let w = weight(i);
  for (;;) {
    if (i1 - i0 + 1 >= RUN_TILES) break;
    const right = todo.has(i1 + 1) ? weight(i1 + 1) : Infinity;
    const left = todo.has(i0 - 1) ? weight(i0 - 1) : Infinity;
    if (Math.min(left, right) + w > RUN_WEIGHT) break;
    if (right <= left) {
      i1++;
      w += right;
    } else {
      i0--;
      w += left;
    }
  }
  return [i0, i1];
}

/** The hover's own filter on a node and none at rest: a change between them only is the hover's. */
const HOVER_FILTERS = new Set(["url(#nodeHoverGlow)", null]);

/** Whether an attribute's change is the hover mark coming or going, which the tiles never picture. */
function isHoverChange(r: Pick<MutationRecord, "type" | "attributeName" | "oldValue" | "target">): boolean {
  if (r.type !== "attributes" || r.attributeName !== "filter") return false;
  const now = (r.target as Element).getAttribute("filter");
  return HOVER_FILTERS.has(now) && HOVER_FILTERS.has(r.oldValue);
}

/** Whether a change of a child list only adds or takes out marks that are never pictured. */
function onlyTransient(r: MutationRecord): boolean {
  if (r.type !== "childList") return false;
  for (const list of [r.addedNodes, r.removedNodes])
    for (const n of list) if (n.nodeType !== Node.ELEMENT_NODE || !(n as Element).hasAttribute("data-transient")) return false;
  return r.addedNodes.length + r.removedNodes.length > 0;
}

/**
 * How many sets of earlier zooms are kept beside the current one (all sets'
 * tiles count against MAX_TILES): a wheel zoom's rests each start a set that
 * may not be made whole before the next click, and a zoom back out then still
 * finds the set of the zoom it started from.
 */
const KEPT_SETS = 4;
/** How many mosaics are kept (each as large as four views): the current set's and the latest kept one's. */
const KEPT_MOSAICS = 2;

interface KeptSet {
  set: TileSet;
  tiles: Map<string, Tile>;
}

export class TileCache {
  set: TileSet | null = null;
  tiles = new Map<string, Tile>();
  /** The sets of the last zooms, the latest first. */
  private kept: KeptSet[] = [];
  /** The mosaics of the current set and of the last ones, the latest first. */
  private mosaics: TileMosaic[] = [];
  private making: { held: Set<Element>; box: SceneBox; stale: boolean } | null = null;
  private frame = 0;
  private frameStart = 0;
  private quiet = 0;
  private quietUntil = 0;
  private pending: MutationRecord[] = [];
  private readonly observer: MutationObserver;
  private closed = false;

  /**
   * `wants` says what the view needs now, or null while it moves (nothing is
   * made then); `instanceBox` where a node (by its layer and key) reaches.
   */
  constructor(
    private readonly svg: SVGSVGElement,
    private readonly wants: () => TileWants | null,
    private readonly instanceBox: (layer: string, key: string) => SceneBox | null,
    private readonly font: () => PictureFont,
  ) {
    // the changes are only noted here, and weighed when tiles are made or asked for: the frame that
    // paints an edit pays nothing for them (an overlay's box is measured by laying the drawing out)
    this.observer = new MutationObserver((records) => {
      records = records.filter((r) => !isHoverChange(r) && !onlyTransient(r));
      if (records.length === 0) return;
      for (const r of records) this.pending.push(r);
      // pieces only added or taken out are the mounting following the view; anything else is an edit,
      // or the camera's own transforms (which hold off the making as edits do, but drop no frame asked for)
      if (records.some((r) => r.type !== "childList"))
        this.wakeAfterChanges(records.some((r) => r.type !== "childList" && r.target !== svg && pieceOf(r.target, svg) !== "none"));
      else this.wake();
    });
    this.observer.observe(svg, { subtree: true, childList: true, attributes: true, attributeOldValue: true, characterData: true });
  }

  close(): void {
    this.closed = true;
    this.observer.disconnect();
    this.pending = [];
    cancelAnimationFrame(this.frame);
    window.clearTimeout(this.quiet);
    this.frame = 0;
    this.tiles.clear();
    this.kept = [];
    this.mosaics = [];
  }

  private readonly boxOf: PieceBox = (piece) => {
    if (piece.hasAttribute("data-key")) return this.instanceBox(piece.getAttribute("data-layer") ?? "", piece.getAttribute("data-key") ?? "");
    if (piece.hasAttribute("data-box")) return ownBox(piece);
    return overlayBox(piece);
  };

  /** Takes in the changes of the drawing not yet seen. */
  flush(): void {
    const records = this.pending.concat(this.observer.takeRecords().filter((r) => !isHoverChange(r) && !onlyTransient(r)));
    this.pending = [];
    this.changed(records);
  }

  /** Every set held, the current one first. */
  private allSets(): KeptSet[] {
    return this.set ? [{ set: this.set, tiles: this.tiles }, ...this.kept] : this.kept;
  }

  private staleAll(): void {
    for (const s of this.allSets()) for (const t of s.tiles.values()) t.stale = true;
    if (this.making) this.making.stale = true;
  }

  private stalePiece(piece: Element): void {
    const reach = piece.isConnected ? this.boxOf(piece) : null;
    for (const { set, tiles } of this.allSets())
      for (const t of tiles.values()) {
        if (t.stale) continue;
        if (t.held.has(piece) || (reach && boxesMeet(reach, tileBox(set, t.i, t.j)))) t.stale = true;
      }
    const m = this.making;
    if (m && !m.stale && (m.held.has(piece) || (reach && boxesMeet(reach, m.box)))) m.stale = true;
  }

  private changed(records: MutationRecord[]): void {
    if (records.length === 0 || this.allSets().reduce((n, s) => n + s.tiles.size, 0) + (this.making ? 1 : 0) === 0) return;
    const pieces = new Set<Element>();
    for (const r of records) {
      if (r.type === "childList") {
        const at = pieceOf(r.target, this.svg);
        if (at !== "none" && at !== "all") {
          pieces.add(at);
          continue;
        }
        // outside the camera (the definitions): everything may change
        const target = r.target as Element;
        if (!target.closest?.("[data-camera]")) return this.staleAll();
        // the camera's or a layer's own children: those added or taken out are pieces (or hold them)
        const onCamera = target.hasAttribute("data-camera");
        for (const list of [r.addedNodes, r.removedNodes])
          for (const n of list) {
            if (n.nodeType !== Node.ELEMENT_NODE) continue;
            const el = n as Element;
            if (el.hasAttribute("data-ground") || el.hasAttribute("data-transient")) continue;
            if (el.hasAttribute("data-key") || el.hasAttribute("data-box") || (onCamera && !el.hasAttribute("data-scene"))) pieces.add(el);
            else return this.staleAll();
          }
        continue;
      }
      if (r.target === this.svg) continue;
      const at = pieceOf(r.target, this.svg);
      if (at === "all") return this.staleAll();
      if (at !== "none") pieces.add(at);
    }
    for (const p of pieces) this.stalePiece(p);
  }

  /**
   * After a change the tiles wait until the drawing has been still a moment:
   * the frames that paint an edit (and those of a run of edits) are the edit's own.
   * `drawingChanged` is false for a change of the camera's transforms only.
   */
  private wakeAfterChanges(drawingChanged: boolean): void {
    if (this.closed) return;
    // a frame asked for before an edit would make a tile in the edit's own frames: its quiet timer asks again
    if (drawingChanged && this.frame !== 0) {
      cancelAnimationFrame(this.frame);
      this.frame = 0;
    }
    window.clearTimeout(this.quiet);
    this.quietUntil = performance.now() + CHANGES_QUIET_MS;
    this.quiet = window.setTimeout(() => this.wake(), CHANGES_QUIET_MS);
  }

  /** Asks for the next tile to be made in a coming frame. */
  wake(): void {
    if (this.closed || this.frame !== 0 || this.making || performance.now() < this.quietUntil - 1) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.frameStart = performance.now();
      this.step();
    });
  }

  /**
   * The tile set for a camera: a new zoom or pixel phase keeps the tiles of
   * the old one among the last sets (and takes back its own, kept before).
   */
  private use(camera: Camera): TileSet {
    const ratio = window.devicePixelRatio || 1;
    const next = tileSetOf(camera, ratio);
    if (this.set?.key !== next.key) {
      const back = this.kept.find((s) => s.set.key === next.key);
      const others = this.kept.filter((s) => s !== back);
      if (this.set && this.tiles.size > 0) others.unshift({ set: this.set, tiles: this.tiles });
      this.kept = others.slice(0, KEPT_SETS);
      this.set = back?.set ?? next;
      this.tiles = back?.tiles ?? new Map();
      if (this.making) this.making.stale = true;
    }
    return this.set;
  }

  private step(): void {
    const wants = this.wants();
    if (!wants || this.closed) return;
    this.flush();
    const set = this.use(wants.camera);
    // a new place of the rested view (same set) or a new set starts its mosaic, in a frame of its own:
    // carrying over what the last one holds is one copy of up to four views' pixels
    if (wants.mosaic && this.placeMosaic(set, wants.need)) return this.wake();
    const todo = nearestFirst(
      set,
      tilesOver(set, wants.need).filter(([i, j]) => {
        const t = this.tiles.get(tileKey(i, j));
        if (t && !t.stale) return false;
        return wants.drawnIn(tileBox(set, i, j));
      }),
      wants.near,
    );
    if (todo.length === 0) {
      this.prune(set, wants.near);
      // every tile made: those not yet in the mosaic are copied into it, a frame's share at a time
      if (wants.mosaic && this.fillMosaic(set)) this.wake();
      return;
    }
    const [i, j] = todo[0];
    const [i0, i1] = runOf(i, new Set(todo.filter((t) => t[1] === j).map((t) => t[0])), (n) => wants.weight(tileBox(set, n, j)));
    void this.make(set, i0, i1, j);
  }

  /** Makes tiles i0..i1 of row j from one image of them all. */
  private async make(set: TileSet, i0: number, i1: number, j: number): Promise<void> {
    const first = tileBox(set, i0, j);
    const box = { ...first, x1: tileBox(set, i1, j).x1 };
    const held = new Set<Element>();
    const making = { held, box, stale: false };
    this.making = making;
    try {
      const w = (i1 - i0 + 1) * TILE_W;
      const markup = tileMarkup(this.svg, tileCamera(set, i0, j), w, TILE_H, box, this.font(), this.boxOf, held);
      const bitmap = await paintTile(markup, w, set.ratio);
      // the changes made while the tiles were painted: they may be stale at once
      this.flush();
      if (bitmap && this.set === set && !this.closed) {
        const mosaic = this.mosaics[0]?.set === set ? this.mosaics[0] : null;
        for (let i = i0; i <= i1; i++) {
          const tile = { i, j, bitmap, sx: (i - i0) * TILE_W, held, stale: making.stale };
          this.tiles.set(tileKey(i, j), tile);
          if (!tile.stale) mosaic?.put(tile);
        }
      }
    } finally {
      this.making = null;
      // the next tiles in the same frame while it has time left, else in the next
      if (!this.closed && performance.now() - this.frameStart < FRAME_SHARE_MS) this.step();
      else this.wake();
    }
  }

  /**
   * Starts the set's mosaic over the tiles of `need` when it has none there
   * (carrying over the part of its last one there); true when one was started.
   */
  private placeMosaic(set: TileSet, need: SceneBox): boolean {
    const range = rangeOver(set, need);
    // too large a view (at a high pixel ratio) keeps to the tiles alone
    if (!range || !mosaicFits(set, range)) return false;
    const at = this.mosaics.findIndex((m) => m.set === set);
    const last = at >= 0 ? this.mosaics[at] : null;
    if (last && sameRange(last.range, range)) {
      if (at > 0) this.mosaics = [last, ...this.mosaics.filter((m) => m !== last)];
      return false;
    }
    const next = new TileMosaic(set, range, last);
    this.mosaics = [next, ...this.mosaics.filter((m) => m !== last)].slice(0, KEPT_MOSAICS);
    return true;
  }

  /** Copies into the set's mosaic the fresh tiles it lacks while the frame's share lasts; true when some are left. */
  private fillMosaic(set: TileSet): boolean {
    const mosaic = this.mosaics[0];
    if (mosaic?.set !== set) return false;
    for (const t of mosaic.missing(this.tiles)) {
      if (performance.now() - this.frameStart >= FRAME_SHARE_MS) return true;
      mosaic.put(t);
    }
    return false;
  }

  /** The mosaic of `set` whose fresh tiles cover `box`, with the places ("i,j") it holds fresh; or null. */
  mosaicCovering(set: TileSet, box: SceneBox): { mosaic: TileMosaic; have: Set<string> } | null {
    const held = this.allSets().find((s) => s.set === set);
    if (!held) return null;
    this.flush();
    const mosaic = this.mosaics.find((m) => m.set === set && m.covers(box, held.tiles));
    return mosaic ? { mosaic, have: mosaic.freshPlaces(held.tiles) } : null;
  }

  private prune(set: TileSet, near: SceneBox): void {
    // the kept sets' tiles count with the current one's: the oldest sets go first
    let kept = this.kept.reduce((n, s) => n + s.tiles.size, 0);
    while (this.kept.length > 0 && this.tiles.size + kept > MAX_TILES) kept -= this.kept.pop()!.tiles.size;
    if (this.tiles.size <= MAX_TILES) return;
    const order = nearestFirst(
      set,
      [...this.tiles.values()].map((t) => [t.i, t.j] as [number, number]),
      near,
    );
    for (const [i, j] of order.slice(MAX_TILES)) this.tiles.delete(tileKey(i, j));
  }

  /** The fresh tiles that cover `box` at this set (the current one or a kept one), or null when one is missing or stale. */
  covering(set: TileSet, box: SceneBox): Tile[] | null {
    const held = this.allSets().find((s) => s.set === set);
    if (!held) return null;
    this.flush();
    const out: Tile[] = [];
    for (const [i, j] of tilesOver(set, box)) {
      const t = held.tiles.get(tileKey(i, j));
      if (!t || t.stale) return null;
      out.push(t);
    }
    return out;
  }

  /**
   * The set whose fresh tiles cover `box`, the current one first and then the
   * kept ones, latest first; with all its fresh tiles. Null when none covers it.
   */
  coveringSet(box: SceneBox): { set: TileSet; tiles: Tile[] } | null {
    for (const { set, tiles } of this.allSets()) if (this.covering(set, box)) return { set, tiles: [...tiles.values()].filter((t) => !t.stale) };
    return null;
  }
}

/** Paints a row of tiles' markup into a bitmap of w × TILE_H pixels at the pixel ratio. */
async function paintTile(markup: string, w: number, ratio: number): Promise<HTMLCanvasElement | null> {
  const img = new Image();
  img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(markup);
  try {
    await img.decode();
  } catch {
    return null;
  }
  const bitmap = document.createElement("canvas");
  bitmap.width = Math.round(w * ratio);
  bitmap.height = Math.round(TILE_H * ratio);
  const ctx = bitmap.getContext("2d");
  if (!ctx) return null;
  ctx.drawImage(img, 0, 0, bitmap.width, bitmap.height);
  return bitmap;
}
