// The one seam between the web UI and the native program. The real transport
// talks to the host's command bridge; tests install the mock transport.
import { WebKitTransport, hostMessageHandler } from "./webkit";

export type { NativeEvent, Transport } from "./transportTypes";
import type { Transport } from "./transportTypes";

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
