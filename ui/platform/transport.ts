// The one seam between the web UI and the native program. The real transport
// talks to the host's command bridge; tests install the mock transport.
import { WebKitTransport, hostMessageHandler } from "./webkit";

/** Payload of an event sent by the native side. */
export interface NativeEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface Transport {
  /** Calls a named command; resolves with its JSON result, rejects with its JSON error value. */
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Registers a handler for messages of a per-call channel; returns the channel's id. */
  openChannel(onMessage: (message: unknown) => void): number;
  /** Forgets a channel's handler. */
  closeChannel(id: number): void;
  /** Subscribes to a native event; resolves with the unsubscribe function. */
  listen(event: string, handler: (e: NativeEvent) => void): Promise<() => void>;
}

let current: Transport | null = null;

export function setTransport(transport: Transport | null): void {
  current = transport;
}

export function transport(): Transport {
  if (!current) {
    // Inside the program the host's message handler is there: use it.
    const handler = hostMessageHandler();
    if (handler) current = new WebKitTransport(handler);
  }
  if (!current) throw new Error("native bridge is not available");
  return current;
}
