// An in-memory transport for unit tests: commands answer from handlers the
// test registers, events are emitted by the test, channels deliver in order.
import { ERROR_CODE, type CodedError } from "./commandError";
import { setTransport, type NativeEvent, type Transport } from "./transport";

type MockHandler = (args: Record<string, unknown>, send: (channelArg: unknown, message: unknown) => void) => unknown | Promise<unknown>;

interface MockCall {
  cmd: string;
  args: Record<string, unknown>;
}

export class MockTransport implements Transport {
  readonly calls: MockCall[] = [];
  private handlers = new Map<string, MockHandler>();
  private channels = new Map<number, (m: unknown) => void>();
  private listeners = new Map<string, Set<(e: NativeEvent) => void>>();
  private nextChannel = 1;

  /** Answers `cmd` with the handler's value; a thrown value becomes the rejection. */
  on(cmd: string, handler: MockHandler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const plain = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
    this.calls.push({ cmd, args: plain });
    const handler = this.handlers.get(cmd);
    if (!handler) throw { code: ERROR_CODE.unknownCommand, message: `command ${cmd} not found` } satisfies CodedError;
    return handler(plain, (channelArg, message) => {
      const id = (channelArg as { __channel__?: number } | undefined)?.__channel__;
      if (id !== undefined) this.channels.get(id)?.(message);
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
    return () => set!.delete(handler);
  }

  emit(event: string, payload: unknown = null): void {
    for (const h of [...(this.listeners.get(event) ?? [])]) h({ event, payload });
  }
}

/** Installs a fresh mock transport and returns it. */
export function installMockTransport(): MockTransport {
  const mock = new MockTransport();
  setTransport(mock);
  return mock;
}
