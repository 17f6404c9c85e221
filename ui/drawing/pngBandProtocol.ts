// Messages between the page and the worker that encodes a PNG from painted tiles.

export type ToPngWorker = { kind: "start"; width: number; height: number } | { kind: "tile"; x: number; y: number; bitmap: ImageBitmap } | { kind: "finish" };

export type FromPngWorker = { kind: "done"; b64: string } | { kind: "failed"; code: "context" | "encode"; message: string };
