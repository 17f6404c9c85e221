// The transport of the real program. Each call is posted as one JSON text to
// the host's script-message handler "kolve":
//   {"id": <call id>, "cmd": "<name>", "args": {...}}   (channels as {"__channel__": id})
// The host answers through one ordered queue, delivered as batches to
// `__kolveReceive`, which this library defines itself:
//   {"k":"ok","id":N,"v":value} | {"k":"err","id":N,"v":error}
//   {"k":"ch","ch":C,"v":message} | {"k":"ev","event":name,"payload":value}
// A large batch does not come as a script: the host parks its text and calls
// `__kolveReceiveParked(token)`; the page asks the handler "kolveParked" for
// it, gets its text in parts as the replies and reads it as JSON (far cheaper
// than the web view parsing a script of a few MB). Batches arriving meanwhile
// wait behind it. Messages are handled in order, so every channel message sent
// before a call's answer reaches its handler before the call settles.
import { ERROR_CODE, type CodedError } from "./commandError";
import type { NativeEvent, Transport } from "./transportTypes";

interface MessageHandler {
  postMessage(text: string): void;
}

export type HostMessage = { k: "ok" | "err"; id: number; v: unknown } | { k: "ch"; ch: number; v: unknown } | { k: "ev"; event: string; payload: unknown };

interface PendingCall {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

type Receiver = {
  __kolveReceive?: (batch: HostMessage[]) => void;
  __kolveReceiveParked?: (token: string) => void;
};

/** Reads the batch the host has parked under a token. */
type ReadParked = (token: string) => Promise<HostMessage[]>;

type ParkedHandler = { postMessage(token: string): Promise<unknown> };

async function readParked(token: string): Promise<HostMessage[]> {
  const w = globalThis as { webkit?: { messageHandlers?: { kolveParked?: ParkedHandler } } };
  const parked = w.webkit?.messageHandlers?.kolveParked;
  if (!parked) throw new Error("the host offers no parked batches");
  // the text comes in parts, one reply each, so that no reply holds a frame up
  const parts: string[] = [];
  for (;;) {
    const part = (await parked.postMessage(token)) as { text?: unknown; last?: unknown } | null;
    if (typeof part?.text !== "string") throw new Error("a part of a parked batch could not be read");
    parts.push(part.text);
    if (part.last === true) break;
  }
  return JSON.parse(parts.join("")) as HostMessage[];
}

/** The host's message handler, when this page runs inside the program. */
export function hostMessageHandler(scope: unknown = globalThis): MessageHandler | null {
  const w = scope as { webkit?: { messageHandlers?: { kolve?: MessageHandler } } };
  return w.webkit?.messageHandlers?.kolve ?? null;
}

export class WebKitTransport implements Transport {
  private nextCall = 1;
  private nextChannel = 1;
  private readonly calls = new Map<number, PendingCall>();
  private readonly channels = new Map<number, (message: unknown) => void>();
  private readonly listeners = new Map<string, Set<(e: NativeEvent) => void>>();
  /** Batches (or the tokens of parked ones) waiting behind a parked batch being read. */
  private readonly backlog: (HostMessage[] | string)[] = [];
  private reading = false;

  constructor(
    private readonly handler: MessageHandler,
    scope: unknown = globalThis,
    private readonly readBatch: ReadParked = readParked,
  ) {
    (scope as Receiver).__kolveReceive = (batch) => this.receive(batch);
    (scope as Receiver).__kolveReceiveParked = (token) => this.receiveParked(token);
  }

  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    return new Promise((resolve, reject) => {
      const id = this.nextCall++;
      let text: string;
      try {
        text = JSON.stringify({ id, cmd, args: args ?? {} });
      } catch (e) {
        reject({ code: ERROR_CODE.invalidArguments, message: `invalid args for command ${cmd}: ${String(e)}` } satisfies CodedError);
        return;
      }
      this.calls.set(id, { resolve, reject });
      try {
        this.handler.postMessage(text);
      } catch (e) {
        this.calls.delete(id);
        reject(String(e));
      }
    });
  }

  openChannel(onMessage: (message: unknown) => void): number {
    const id = this.nextChannel++;
    this.channels.set(id, onMessage);
    return id;
  }

  closeChannel(id: number): void {
    this.channels.delete(id);
  }

  async listen(event: string, handler: (e: NativeEvent) => void): Promise<() => void> {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(handler);
    const registered = set;
    let eventId: unknown = null;
    try {
      eventId = await this.invoke("plugin:event|listen", { event });
    } catch {
      // Events reach every page anyway; the native registration is advisory.
    }
    return () => {
      registered.delete(handler);
      this.invoke("plugin:event|unlisten", { event, eventId }).catch(() => {});
    };
  }

  /** Handles one batch of host messages, in order, once the batches before it are handled. */
  receive(batch: HostMessage[]): void {
    if (this.reading) this.backlog.push(batch);
    else this.handle(batch);
  }

  /** Reads the batch parked under `token`, then handles it in its turn. */
  receiveParked(token: string): void {
    this.backlog.push(token);
    if (!this.reading) void this.drain();
  }

  private async drain(): Promise<void> {
    this.reading = true;
    try {
      for (let next = this.backlog.shift(); next !== undefined; next = this.backlog.shift()) {
        if (typeof next !== "string") {
          this.handle(next);
          continue;
        }
        let batch: HostMessage[];
        try {
          batch = await this.readBatch(next);
        } catch (e) {
          // Lost on the way (the page is being replaced): the batches behind it still count.
          setTimeout(() => {
            throw e;
          });
          continue;
        }
        this.handle(Array.isArray(batch) ? batch : []);
      }
    } finally {
      this.reading = false;
    }
  }

  private handle(batch: HostMessage[]): void {
    for (const m of batch) {
      try {
        this.deliver(m);
      } catch (e) {
        // One failing handler must not hold up the messages behind it.
        setTimeout(() => {
          throw e;
        });
      }
    }
  }

  private deliver(m: HostMessage): void {
    switch (m.k) {
      case "ok":
      case "err": {
        const call = this.calls.get(m.id);
        if (!call) return;
        this.calls.delete(m.id);
        if (m.k === "ok") call.resolve(m.v);
        else call.reject(m.v);
        return;
      }
      case "ch":
        this.channels.get(m.ch)?.(m.v);
        return;
      case "ev":
        for (const h of [...(this.listeners.get(m.event) ?? [])]) h({ event: m.event, payload: m.payload });
        return;
    }
  }
}
