import { crc32, inflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { encodePng, type Pixels } from "./pngEncode";

/** Reads a PNG back as a reader would: the chunks (their CRCs checked), the header, the unfiltered samples. */
function readPng(file: Uint8Array) {
  expect([...file.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const view = new DataView(file.buffer, file.byteOffset, file.byteLength);
  const chunks: { type: string; body: Uint8Array }[] = [];
  for (let at = 8; at < file.length;) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(...file.subarray(at + 4, at + 8));
    const body = file.subarray(at + 8, at + 8 + length);
    expect(view.getUint32(at + 8 + length)).toBe(crc32(file.subarray(at + 4, at + 8 + length)));
    chunks.push({ type, body });
    at += 12 + length;
  }
  expect(chunks.map((c) => c.type)).toEqual(["IHDR", "IDAT", "IEND"]);
  const h = new DataView(chunks[0].body.buffer, chunks[0].body.byteOffset, 13);
  const [width, height, depth, type] = [h.getUint32(0), h.getUint32(4), chunks[0].body[8], chunks[0].body[9]];
  const channels = { 0: 1, 2: 3, 6: 4 }[type as 0 | 2 | 6];
  const raw = inflateSync(chunks[1].body);
  const stride = width * channels;
  const samples: number[] = [];
  let above = new Array<number>(stride).fill(0);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    expect(filter).toBe(2);
    const row = [...raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1))].map((v, i) => (v + above[i]) & 0xff);
    samples.push(...row);
    above = row;
  }
  return { width, height, depth, type, samples };
}

function image(width: number, height: number, pixel: (x: number, y: number) => number[]): Pixels {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) data.set(pixel(x, y), (y * width + x) * 4);
  return { width, height, data };
}

describe("encodePng", () => {
  const cases: { name: string; pixel: (x: number, y: number) => number[]; type: number; samples: (p: number[]) => number[] }[] = [
    { name: "opaque greys as 8-bit grey", pixel: (x, y) => [x * 40 + y, x * 40 + y, x * 40 + y, 255], type: 0, samples: (p) => [p[0]] },
    { name: "a colour as RGB", pixel: (x, y) => (x === 1 && y === 2 ? [194, 51, 139, 255] : [255, 255, 255, 255]), type: 2, samples: (p) => p.slice(0, 3) },
    { name: "transparency as RGBA", pixel: (x) => [17, 17, 17, x * 60], type: 6, samples: (p) => p },
  ];
  it.each(cases)("writes $name, and reads back every pixel as painted", ({ pixel, type, samples }) => {
    const pixels = image(5, 4, pixel);
    const read = readPng(encodePng(pixels));
    expect([read.width, read.height, read.depth, read.type]).toEqual([5, 4, 8, type]);
    const expected: number[] = [];
    for (let y = 0; y < 4; y++) for (let x = 0; x < 5; x++) expected.push(...samples(pixel(x, y)));
    expect(read.samples).toEqual(expected);
  });
});
