// The page's side of a report built in the report workers (see reportProtocol):
// the result goes to the writing worker with its sets packed in slices small
// enough for a frame, and the figures come back one by one, each passed on to
// the writing worker. The workers paint each figure's PNG themselves (started
// on them while the tree is computed, the two share them); where they cannot,
// each drawing is rasterised here (an SVG image needs the page) and its
// pixels go back to be encoded as PNG.
import type { TreeAnalysis } from "../../document/analysisClient";
import type { Project, ReportInfo } from "../../document/treeModel";
import { blobToBase64, svgToPngBlob, CANVAS_CONTEXT_ERROR, SVG_LOAD_ERROR } from "../../drawing/imageExport";
import type { LabelMode } from "../../drawing/treeSvg";
import type { ReportFigure } from "../figures/reportFigure";
import { SLICED_LISTS, type FigureDrawing, type FromWorker, type ToWorker } from "./reportProtocol";
import { packAnswerSets } from "../answerSets";
import { buffersOf } from "../idSets";
import { runSliced } from "../slices";
import { nextFrame } from "../exportProgress";
import type { ProcessView } from "../../document/analysisClient";

/** The page's work between two frames, in ms: slices and figures are sized to it. */
const FRAME_BUDGET = 20;
/** Figure images loading at once. */
const LOADS_AHEAD = 4;
/** The page's turn at packing the result's sets, in ms (the figures' messages share the frame). */
const SET_SLICE_MS = FRAME_BUDGET / 2;

interface ReportSessionOptions {
  project: Project;
  result: TreeAnalysis;
  meta: ReportInfo;
  title: string;
  labelMode: LabelMode;
  nameInCircle: boolean;
  /** Said as each figure is drawn (index from 0). */
  onFigure?: (index: number, count: number) => void;
}

export interface ReportSession {
  /** Settles when every figure's picture is with the worker and the result is sent. */
  figuresDone: Promise<void>;
  /** Hands over the derivation view and the curve (once; the first call counts), after the result's last slice. */
  know(process: ProcessView | null, curve: ReportFigure | null): void;
  /** Hands over the conclusion and settles with the .docx file as standard base64; `know` comes first. */
  finish(conclusion: string[] | null): Promise<string>;
  close(): void;
}

/** A task of its own for what follows: the page draws a frame in between whenever one is due. */
const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function loadImage(svg: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(SVG_LOAD_ERROR));
    img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
  });
}

/** The drawing's pixels at its own size (the report's figures are embedded at scale 1). */
function pixelsOf(img: HTMLImageElement, drawing: FigureDrawing, canvas: HTMLCanvasElement): ImageData {
  const width = Math.max(1, Math.round(drawing.width));
  const height = Math.max(1, Math.round(drawing.height));
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) throw new Error(CANVAS_CONTEXT_ERROR);
  ctx.clearRect(0, 0, width, height);
  ctx.drawImage(img, 0, 0, width, height);
  return ctx.getImageData(0, 0, width, height);
}

/** What the drawing worker is asked to draw. */
type DrawRequest = Omit<Extract<ToWorker, { kind: "draw" }>, "kind" | "share">;

/** A worker started ahead of its session, whether its script failed to load meanwhile, and what it said so far. */
interface WarmWorker {
  worker: Worker;
  failed: boolean;
  inbox: MessageEvent<FromWorker>[];
}

interface Warm {
  workers: WarmWorker[];
  /** What the two were given to draw at once (each its share). */
  drawing: DrawRequest | null;
}

let warm: Warm | null = null;

function startWorkers(): Worker[] | null {
  const workers: Worker[] = [];
  try {
    for (let i = 0; i < 2; i++) workers.push(new Worker(new URL("./reportWorker.ts", import.meta.url), { type: "module" }));
    return workers;
  } catch {
    for (const w of workers) w.terminate();
    return null;
  }
}

/** The same figures: the drawing depends on the tree, its breaks and layout, the title and the two drawing choices. */
function sameDrawing(a: DrawRequest, b: DrawRequest): boolean {
  const keys = ["tree", "breaks", "layout", "layoutMode", "nodeSize"] as const;
  return (
    a.title === b.title &&
    a.labelMode === b.labelMode &&
    a.nameInCircle === b.nameInCircle &&
    keys.every((k) => (a.project as unknown as Record<string, unknown>)[k] === (b.project as unknown as Record<string, unknown>)[k])
  );
}

/**
 * Starts the next session's workers now (their scripts load while the tree is
 * computed before a report), unless they are started already. Given what to
 * draw, the drawing worker starts on the figures at once: they need the
 * project, not the result.
 */
export function warmReportWorkers(draw?: DrawRequest): void {
  if (warm && draw && warm.drawing && !sameDrawing(warm.drawing, draw)) dropWarm();
  if (typeof Worker === "undefined") return;
  if (!warm) {
    const workers = startWorkers();
    if (!workers) return;
    warm = {
      drawing: null,
      workers: workers.map((worker) => {
        const entry: WarmWorker = { worker, failed: false, inbox: [] };
        worker.onerror = (event) => {
          event.preventDefault();
          entry.failed = true;
        };
        worker.onmessage = (event: MessageEvent<FromWorker>) => entry.inbox.push(event);
        return entry;
      }),
    };
    // The writer warms up on a made-up report meanwhile.
    warm.workers[1].worker.postMessage({ kind: "warm" } satisfies ToWorker);
  }
  if (draw && !warm.drawing) {
    warm.drawing = draw;
    // The writer has nothing else to do until the result is in: the two share the figures.
    warm.workers.forEach((w, index) => w.worker.postMessage({ kind: "draw", ...draw, share: { of: 2, index } } satisfies ToWorker));
  }
}

/** Ends the started workers that no report took (the dialog closed). */
export function dropReportWorkers(): void {
  dropWarm();
}

function dropWarm(): void {
  for (const w of warm?.workers ?? []) w.worker.terminate();
  warm = null;
}

interface Taken {
  workers: Worker[];
  /** Both workers started on these figures already (each on its share); what each said meanwhile. */
  drawing: boolean;
  inboxes: MessageEvent<FromWorker>[][];
}

/** The warm workers when both are sound (and drawing these figures, if drawing), else new ones; null when none can start. */
function takeWorkers(draw: DrawRequest): Taken | null {
  const taken = warm;
  warm = null;
  if (taken && taken.workers.every((w) => !w.failed) && (!taken.drawing || sameDrawing(taken.drawing, draw)))
    return { workers: taken.workers.map((w) => w.worker), drawing: taken.drawing !== null, inboxes: taken.workers.map((w) => w.inbox) };
  for (const w of taken?.workers ?? []) w.worker.terminate();
  const workers = startWorkers();
  return workers && { workers, drawing: false, inboxes: [] };
}

/**
 * Opens a session in the report workers; null when no worker can start, or its
 * script does not load (the report is then made the page's other way).
 */
export function openReportSession(options: ReportSessionOptions): Promise<ReportSession | null> {
  if (typeof Worker === "undefined") return Promise.resolve(null);
  const { project, result, meta, title, labelMode, nameInCircle } = options;
  const draw: DrawRequest = { project, title, labelMode, nameInCircle };
  const taken = takeWorkers(draw);
  if (!taken) return Promise.resolve(null);
  const { workers } = taken;
  const [drawer, writer] = workers;
  const send = (worker: Worker, message: ToWorker, transfer: Transferable[] = []) => worker.postMessage(message, transfer);
  let closed = false;
  let fail: (error: Error) => void = () => undefined;
  const failed = new Promise<never>((_, reject) => (fail = reject));
  failed.catch(() => undefined);
  let answer: (b64: string) => void = () => undefined;
  const answered = Promise.race([new Promise<string>((resolve) => (answer = resolve)), failed]);
  answered.catch(() => undefined);
  const drawings: FigureDrawing[] = [];
  let drawingArrived = () => undefined as void;
  // Each figure's PNG goes on to the writer as it comes.
  let unpictured = 0;
  let everyPicture = () => undefined as void;
  const allPictured = new Promise<void>((resolve) => (everyPicture = resolve));
  const pictured = (index: number, pngBase64: string) => {
    send(writer, { kind: "picture", index, drawing: drawings[index], pngBase64 });
    if (--unpictured === 0) everyPicture();
  };

  const close = () => {
    closed = true;
    for (const w of workers) w.terminate();
  };

  const nextDrawing = (index: number): Promise<FigureDrawing> =>
    Promise.race([
      new Promise<FigureDrawing>((resolve) => {
        const check = () => {
          if (drawings[index]) resolve(drawings[index]);
          else drawingArrived = check;
        };
        check();
      }),
      failed,
    ]);

  /** The result's sets go packed as positions (see idSets), packed in slices between the page's frames. */
  async function sendSets(): Promise<void> {
    // after the opening message, in a frame of their own
    await nextFrame();
    for (const list of SLICED_LISTS) {
      if (closed) return;
      const packed = await runSliced(packAnswerSets(result[list]), SET_SLICE_MS);
      if (closed) return;
      send(writer, { kind: "sets", list, packed }, buffersOf(packed));
    }
  }

  async function drawFigures(count: number, encodes: boolean, paints: boolean): Promise<void> {
    // Painted in the worker: the page only passes each PNG on.
    if (paints) {
      if (!closed) await Promise.race([allPictured, failed]);
      return;
    }
    const canvas = document.createElement("canvas");
    // A few images load ahead while earlier figures are drawn.
    const loads = new Map<number, Promise<HTMLImageElement>>();
    const loadAhead = (from: number) => {
      for (let k = from; k < Math.min(count, from + LOADS_AHEAD) && drawings[k]; k++) {
        if (loads.has(k)) continue;
        const load = loadImage(drawings[k].svg);
        load.catch(() => undefined);
        loads.set(k, load);
      }
    };
    let work = 0;
    for (let index = 0; index < count && !closed; index++) {
      const drawing = await nextDrawing(index);
      loadAhead(index);
      const img = await loads.get(index)!;
      loads.delete(index);
      loadAhead(index + 1);
      options.onFigure?.(index, count);
      const began = performance.now();
      if (encodes) {
        const pixels = pixelsOf(img, drawing, canvas);
        send(drawer, { kind: "encode", index, pixels }, [pixels.data.buffer]);
      } else {
        pictured(index, await blobToBase64(await svgToPngBlob(drawing.svg, 1)));
      }
      work += performance.now() - began;
      if (work > FRAME_BUDGET / 2) {
        await yieldToPage();
        work = 0;
      }
    }
    if (!closed) await Promise.race([allPictured, failed]);
  }

  return new Promise((resolveOpen) => {
    let started = false;
    let paints = false;
    let figureCount = 0;
    const stop = (error: Error) => {
      close();
      if (started) fail(error);
      else resolveOpen(null);
    };
    for (const w of workers) {
      w.onerror = (event) => {
        event.preventDefault();
        stop(new Error(event.message || "报告生成失败"));
      };
      w.onmessage = (event: MessageEvent<FromWorker>) => {
        const message = event.data;
        if (message.kind === "plan") {
          // Both workers plan the same figures when they share them: the first plan counts.
          if (started) return;
          started = true;
          const count = message.count;
          unpictured = count;
          if (count === 0) everyPicture();
          paints = message.paints === true;
          figureCount = count;
          const figuresDone = Promise.all([setsSent, drawFigures(count, message.encodes, paints)]).then(() => undefined);
          figuresDone.catch(() => undefined);
          let knownSent: Promise<void> | null = null;
          resolveOpen({
            figuresDone,
            know(process, curve) {
              knownSent ??= setsSent.then(() => send(writer, { kind: "known", process, curve }));
            },
            finish(conclusion) {
              if (!knownSent) return Promise.reject(new Error("report session: finish before know"));
              void knownSent.then(() => send(writer, { kind: "finish", count, conclusion }));
              return answered.finally(close);
            },
            close,
          });
        } else if (message.kind === "drawing") {
          drawings[message.index] = message.drawing;
          drawingArrived();
        } else if (message.kind === "png") {
          if (paints) options.onFigure?.(message.index, figureCount);
          pictured(message.index, message.pngBase64);
        } else if (message.ok) {
          answer(message.b64);
        } else {
          // Before the plan: the figures could not even be laid out there; the page's other road says why.
          stop(new Error(message.error));
        }
      };
    }
    if (!taken.drawing) send(drawer, { kind: "draw", ...draw });
    send(writer, { kind: "open", project, result: { ...result, min_cut_sets: [], min_path_sets: [] }, meta, title });
    const setsSent = sendSets();
    setsSent.catch(() => undefined);
    // What the workers said before the session opened, each in its order.
    if (taken.drawing) taken.inboxes.forEach((inbox, i) => inbox.forEach((event) => workers[i].onmessage?.call(workers[i], event)));
  });
}
