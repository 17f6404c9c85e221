// The messages between the page and the two report workers. One draws the
// tree figures (the SVG of each, sent as it is made) and paints each as PNG
// (or, where it cannot paint, encodes the pixels the page rasterised); the
// other gets the project and the result (its cut and path sets following,
// packed), each figure with its PNG, and at the end what the page computed
// meanwhile (the model and tables are made as soon as that is in), and
// answers with the .docx file as standard base64.
import type { ProcessView, TreeAnalysis } from "../../document/analysisClient";
import type { Project, ReportInfo } from "../../document/treeModel";
import type { LabelMode } from "../../drawing/treeSvg";
import type { ReportFigure } from "../figures/reportFigure";
import type { IdSetsSent } from "../idSets";

/** The result's long lists, sent after the rest of it. */
export const SLICED_LISTS = ["min_cut_sets", "min_path_sets"] as const;
type SlicedList = (typeof SLICED_LISTS)[number];

/** A tree figure without its PNG yet. */
export type FigureDrawing = Omit<ReportFigure, "pngBase64">;

export type ToWorker =
  /** To the writing worker, while the tree is computed: write a made-up report (nothing is answered). */
  | { kind: "warm" }
  /** To the drawing worker (and while the tree is computed, to the writing one too, each drawing a share): the figures to draw. */
  | {
      kind: "draw";
      project: Project;
      title: string;
      labelMode: LabelMode;
      nameInCircle: boolean;
      /** Only the figures whose index leaves this remainder by `of` (the figures shared by two workers); all when absent. */
      share?: { of: number; index: number };
    }
  /** To the writing worker, then the sets, pictures and the rest. */
  | {
      kind: "open";
      project: Project;
      /** The result with its sliced lists empty. */
      result: TreeAnalysis;
      meta: ReportInfo;
      title: string;
    }
  /** One of the result's long lists, packed (its typed arrays moved). */
  | { kind: "sets"; list: SlicedList; packed: IdSetsSent }
  /** To the drawing worker: a figure's pixels, rasterised by the page, to encode as PNG. */
  | { kind: "encode"; index: number; pixels: ImageData }
  /** To the writing worker: a figure with its PNG. */
  | { kind: "picture"; index: number; drawing: FigureDrawing; pngBase64: string }
  /** After the last sets: the rest the model needs, so that it and the tables are made while figures are drawn. */
  | { kind: "known"; process: ProcessView | null; curve: ReportFigure | null }
  | { kind: "finish"; count: number; conclusion: string[] | null };

export type FromWorker =
  /**
   * The number of figures, whether the worker encodes PNGs itself (it has an
   * OffscreenCanvas) and whether it paints them too (then each drawing is
   * followed by its PNG, and the page rasterises nothing).
   */
  | { kind: "plan"; count: number; encodes: boolean; paints?: boolean }
  | { kind: "drawing"; index: number; drawing: FigureDrawing }
  | { kind: "png"; index: number; pngBase64: string }
  | { kind: "done"; ok: true; b64: string }
  | { kind: "done"; ok: false; error: string };
