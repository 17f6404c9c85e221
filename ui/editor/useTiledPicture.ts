// While a pan or a wheel zoom moves the view, the canvas shows a picture of
// the drawing (tiles of tileCache, made while the view rested, at this zoom
// or, while this one's are being made, at one of the last) moved and
// scaled over the hidden SVG: where the set's mosaic (its tiles around the
// rested view copied into one bitmap at rest) covers the view, that one
// element moved by a CSS transform, else the tiles copied onto a 2-D canvas
// of the view's size at every step. Once the view rests the live
// drawing takes the camera and shows again in the same frame. A gesture
// whose view is not wholly covered by fresh tiles moves the SVG itself until
// the tiles of its view are made (a change just before it, such as a hover
// mark, leaves a few stale); one that carries the view past the tiles moves
// the SVG for the rest of the gesture.
import { type RefObject, useEffect, useLayoutEffect, useRef } from "react";
import type { Camera, SceneBox } from "./canvasHelpers";
import { viewBox } from "./canvasCulling";
import { TILE_H, TILE_W, type TileSet, tileKey, tilePlace, tilesOver } from "./canvasTiles";
import { type Tile, TileCache } from "./tileCache";
import { type TileMosaic, mosaicTransform } from "./tileMosaic";

/** How far, in views on each side, the tiles reach past the view: enough for a pan's reach and a zoom out of six wheel clicks. */
export const TILE_MARGIN = 0.5;

interface GesturePicture {
  /** True while the picture stands in for the drawing. */
  showing: boolean;
  /**
   * While the picture shows: "mosaic" when it is one element moved and
   * scaled (held by `mosaicHostRef`), "tiles" when its tiles are copied onto
   * the canvas of `canvasRef` at every step.
   */
  kind: "mosaic" | "tiles" | null;
  mosaicHostRef: RefObject<HTMLDivElement | null>;
  /** The camera the drawing rested at, while the picture shows: the hidden drawing stays as it was meanwhile. */
  frozen: Camera | null;
  canvasRef: RefObject<HTMLCanvasElement | null>;
}

/** What the mounting tells the tiles: whether every node reaching into a box is in the drawing, and how many are. */
export interface DrawnPart {
  drawnIn: (box: SceneBox) => boolean;
  weight: (box: SceneBox) => number;
}

interface Gesture {
  set: TileSet | null;
  /** The fresh tiles when the picture came, and their places ("i,j"). */
  all: Tile[];
  have: Set<string>;
  /** The camera the view rested at before the gesture, and the one the hidden drawing keeps while the picture shows. */
  rest: Camera;
  frozen: Camera;
  showing: boolean;
  /** The set's mosaic that covered the view when the picture came, if one did: the picture then moves it whole. */
  mosaic: TileMosaic | null;
  /** The places the mosaic held fresh when the picture came. */
  inMosaic: Set<string>;
  /** Whether the picture came and went: the rest of the gesture moves the drawing itself. */
  outgrown: boolean;
}

/**
 * `placed` is the camera the SVG's own transform holds; `moving` whether the
 * view has not rested since its last step; `enabled` whether gestures may show
 * the picture (the user's own pans and zooms, where the web view paints
 * without compositing); `drawn` tells whether every node reaching into a
 * scene box is in the drawing (a tile is made of it only then) and how many
 * reach into it; `instanceBox` where a node (by layer and key) reaches.
 */
export function useTiledPicture(
  host: RefObject<HTMLDivElement | null>,
  svg: RefObject<SVGSVGElement | null>,
  camera: Camera,
  placed: Camera,
  moving: boolean,
  size: { w: number; h: number },
  enabled: boolean,
  active: boolean,
  drawn: RefObject<DrawnPart>,
  instanceBox: (layer: string, key: string) => SceneBox | null,
): GesturePicture {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const mosaicHostRef = useRef<HTMLDivElement | null>(null);
  const cache = useRef<TileCache | null>(null);
  // a gesture that found its tiles stale or missing: the tiles it needs are made meanwhile, of its own set
  const gesture = useRef<Gesture | null>(null);
  const latest = useRef({ camera, placed, moving, size, instanceBox, active, gesture });
  latest.current = { camera, placed, moving, size, instanceBox, active, gesture };

  useEffect(() => {
    if (!active || !svg.current || !host.current) return;
    const hostEl = host.current;
    const made = new TileCache(
      svg.current,
      () => {
        const v = latest.current;
        if (!v.active) return null;
        const g = v.gesture.current;
        const part = { drawnIn: drawn.current.drawnIn, weight: drawn.current.weight };
        if (v.moving) {
          // only for a gesture still waiting for its picture, and only the tiles of its view
          if (!g || g.showing || g.outgrown || !g.set) return null;
          const view = viewBox(v.camera, v.size.w, v.size.h);
          return { camera: g.rest, need: view, near: view, mosaic: false, ...part };
        }
        // at rest, of the drawing where it holds the camera itself
        if (!sameCamera(v.placed, v.camera)) return null;
        return {
          camera: v.camera,
          need: viewBox(v.camera, v.size.w, v.size.h, TILE_MARGIN),
          near: viewBox(v.camera, v.size.w, v.size.h),
          mosaic: true,
          ...part,
        };
      },
      (layer, key) => latest.current.instanceBox(layer, key),
      () => {
        const style = getComputedStyle(hostEl);
        return { family: style.fontFamily, size: style.fontSize, lineHeight: style.lineHeight, color: style.color };
      },
    );
    cache.current = made;
    return () => {
      made.close();
      cache.current = null;
    };
  }, [active, svg, host, drawn]);

  // after each new view the next tiles are made (a change of the drawing wakes the cache itself)
  useEffect(() => {
    cache.current?.wake();
  }, [moving, camera, placed, size.w, size.h]);

  // The gesture's picture: from its first step where the tiles of its view are there and fresh.
  const rest = useRef(placed);
  if (!moving) {
    gesture.current = null;
    rest.current = placed;
  } else if (gesture.current === null) {
    gesture.current = {
      set: cache.current?.set ?? null,
      all: [],
      have: new Set(),
      rest: rest.current,
      frozen: rest.current,
      showing: false,
      mosaic: null,
      inMosaic: new Set(),
      outgrown: false,
    };
  }
  const g = gesture.current;
  const c = cache.current;
  if (g && !g.showing && !g.outgrown && enabled && c && g.set) {
    // the current zoom's tiles, or those of a zoom before it while the current one's are being made
    const view = viewBox(camera, size.w, size.h);
    const fresh = c.coveringSet(view);
    if (fresh) {
      g.set = fresh.set;
      g.all = fresh.tiles;
      g.have = new Set(g.all.map((t) => tileKey(t.i, t.j)));
      // the set's mosaic, where it covers the view: the picture is then that one element moved
      const whole = c.mosaicCovering(fresh.set, view);
      g.mosaic = whole?.mosaic ?? null;
      g.inMosaic = whole?.have ?? new Set();
      g.showing = true;
      // the hidden drawing stays where it was when the picture came
      g.frozen = placed;
    }
  }
  // a view carried past the mosaic (made only in part when the gesture came) goes on with the tiles, the same picture;
  // one carried past the tiles, or moved on by the canvas itself (an animated move took over),
  // goes back to the live drawing for the rest of the gesture
  if (g?.showing && g.mosaic && !coveredBy(g.set, g.inMosaic, camera, size)) g.mosaic = null;
  if (g && g.showing && (!enabled || !coveredBy(g.set, g.have, camera, size))) {
    g.showing = false;
    g.outgrown = true;
  }
  const showing = g?.showing === true;
  const kind = !showing ? null : g?.mosaic ? "mosaic" : "tiles";

  // the mosaic moved and scaled to the camera: one element, placed by its transform
  useLayoutEffect(() => {
    const hostEl = mosaicHostRef.current;
    const g = gesture.current;
    if (kind !== "mosaic" || !g?.mosaic || !g.set || !hostEl) return;
    const el = g.mosaic.canvas;
    if (el.parentElement !== hostEl) hostEl.appendChild(el);
    const place = mosaicTransform(g.set, g.mosaic.range, camera);
    el.style.transform = place;
    // at the tiles' own zoom (no scale) the mosaic lies on whole device pixels: copied, not filtered
    el.style.imageRendering = place.includes("scale") ? "auto" : "pixelated";
  }, [kind, camera]);

  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    const g = gesture.current;
    if (kind !== "tiles" || !g || !g.set || !canvas) return;
    const ratio = window.devicePixelRatio || 1;
    const pw = Math.max(1, Math.round(size.w * ratio));
    const ph = Math.max(1, Math.round(size.h * ratio));
    if (canvas.width !== pw) canvas.width = pw;
    if (canvas.height !== ph) canvas.height = ph;
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    // clear, as the drawing is: the canvas's own background (and its focus ring) shows through as at rest
    ctx.clearRect(0, 0, size.w, size.h);
    ctx.imageSmoothingEnabled = true;
    for (const t of g.all) {
      const at = tilePlace(g.set, t.i, t.j, camera);
      if (at.x >= size.w || at.y >= size.h || at.x + at.w <= 0 || at.y + at.h <= 0) continue;
      ctx.drawImage(t.bitmap, t.sx * ratio, 0, TILE_W * ratio, TILE_H * ratio, at.x, at.y, at.w, at.h);
    }
  }, [kind, camera, size.w, size.h]);

  return { showing, kind, frozen: showing && g ? g.frozen : null, canvasRef, mosaicHostRef };
}

function coveredBy(set: TileSet | null, have: ReadonlySet<string>, camera: Camera, size: { w: number; h: number }): boolean {
  if (!set) return false;
  for (const [i, j] of tilesOver(set, viewBox(camera, size.w, size.h))) if (!have.has(tileKey(i, j))) return false;
  return true;
}

function sameCamera(a: Camera, b: Camera): boolean {
  return a.tx === b.tx && a.ty === b.ty && a.k === b.k;
}
