// XML written straight into UTF-8 bytes, handed on in chunks (to the zip's
// deflate stream): a large sheet never becomes one long string, which the
// web view's engine builds and encodes far slower than it fills bytes.

const CHUNK = 1 << 18;
const encoder = new TextEncoder();

export class XmlBytes {
  private buf = new Uint8Array(CHUNK);
  private len = 0;

  constructor(private readonly emit: (chunk: Uint8Array) => void) {}

  private room(n: number): void {
    if (this.len + n <= this.buf.length) return;
    this.flush();
    if (n > this.buf.length) this.buf = new Uint8Array(n);
  }

  /** Hands on what is written so far (the chunk is not touched again). */
  flush(): void {
    if (this.len === 0) return;
    this.emit(this.buf.subarray(0, this.len));
    this.buf = new Uint8Array(Math.max(CHUNK, this.buf.length));
    this.len = 0;
  }

  /** Hands on a chunk of bytes written elsewhere, after what is written so far. */
  pass(chunk: Uint8Array): void {
    this.flush();
    this.emit(chunk);
  }

  /** Text of ASCII characters only (markup, numbers). */
  ascii(text: string): void {
    this.room(text.length);
    const { buf } = this;
    let at = this.len;
    for (let i = 0; i < text.length; i++) buf[at++] = text.charCodeAt(i);
    this.len = at;
  }

  /** Any text, as UTF-8. */
  text(text: string): void {
    this.room(text.length * 3);
    this.len += encoder.encodeInto(text, this.buf.subarray(this.len)).written;
  }

  bytes(bytes: Uint8Array): void {
    this.room(bytes.length);
    if (bytes.length < 16) {
      const { buf } = this;
      let at = this.len;
      for (let i = 0; i < bytes.length; i++) buf[at++] = bytes[i];
      this.len = at;
    } else {
      this.buf.set(bytes, this.len);
      this.len += bytes.length;
    }
  }
}

export const utf8 = (text: string): Uint8Array => encoder.encode(text);
