// PNG files made in script from a canvas's pixels, for a worker where the
// engine's own encoder (a Blob, read back) would wait on the page's busy
// thread: 8-bit grey when every pixel is an opaque grey (the tree drawings
// are black on white), else RGB or RGBA; each row filtered by the row above.
import { zlibSync } from "fflate";

/** What a canvas's pixels give (ImageData). */
export interface Pixels {
  width: number;
  height: number;
  data: Uint8ClampedArray | Uint8Array;
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes: Uint8Array, start: number, end: number): number {
  let c = 0xffffffff;
  for (let i = start; i < end; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** 0 grey, 2 RGB, 6 RGBA: the smallest PNG colour type that holds every pixel as it is. */
function colourType(data: Pixels["data"]): 0 | 2 | 6 {
  let grey = true;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i + 3] !== 255) return 6;
    if (grey && (data[i] !== data[i + 1] || data[i] !== data[i + 2])) grey = false;
  }
  return grey ? 0 : 2;
}

/** The image's rows in the colour type's samples, each preceded by its filter byte (2: the row above subtracted). */
function filteredRows(pixels: Pixels, type: 0 | 2 | 6): Uint8Array {
  const { width, height, data } = pixels;
  const channels = type === 0 ? 1 : type === 2 ? 3 : 4;
  const stride = width * channels;
  const raw = new Uint8Array(height * (stride + 1));
  const row = new Uint8Array(stride);
  const above = new Uint8Array(stride);
  for (let y = 0; y < height; y++) {
    let at = y * width * 4;
    if (channels === 1) for (let x = 0; x < width; x++, at += 4) row[x] = data[at];
    else if (channels === 3)
      for (let x = 0, k = 0; x < width; x++, at += 4, k += 3) {
        row[k] = data[at];
        row[k + 1] = data[at + 1];
        row[k + 2] = data[at + 2];
      }
    else row.set(data.subarray(at, at + stride));
    const out = y * (stride + 1);
    raw[out] = 2;
    for (let i = 0; i < stride; i++) raw[out + 1 + i] = (row[i] - above[i]) & 0xff;
    above.set(row);
  }
  return raw;
}

function chunk(type: string, body: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + body.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, body.length);
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  out.set(body, 8);
  view.setUint32(8 + body.length, crc32(out, 4, 8 + body.length));
  return out;
}

/** Fast deflate: the drawings' rows are mostly white, they pack well at any level, and the level's time is the figures'. */
const LEVEL = 1;

const SIGNATURE = Uint8Array.of(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a);

/** The pixels as a PNG file. */
export function encodePng(pixels: Pixels): Uint8Array {
  const type = colourType(pixels.data);
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, pixels.width);
  view.setUint32(4, pixels.height);
  header[8] = 8;
  header[9] = type;
  const parts = [SIGNATURE, chunk("IHDR", header), chunk("IDAT", zlibSync(filteredRows(pixels, type), { level: LEVEL })), chunk("IEND", new Uint8Array(0))];
  const file = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    file.set(p, at);
    at += p.length;
  }
  return file;
}
