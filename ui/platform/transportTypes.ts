// The shape of a way to reach the native side: the program's bridge, or a
// stand-in page or test. Kept apart so that each transport can name it.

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
