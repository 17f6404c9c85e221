// A scripted stand-in for the native `ai_chat` behind the mock transport:
// each call takes the next responder of the script, which sends stream
// events and settles the call when it likes.
import type { MockTransport } from "../platform/mock";
import type { StreamEvent } from "./aiConfig";

interface FakeCall {
  args: Record<string, unknown>;
  emit(event: StreamEvent): void;
}

export type Responder = (call: FakeCall) => unknown | Promise<unknown>;

export interface FakeModel {
  /** The arguments of every `ai_chat` call, in order. */
  calls: Record<string, unknown>[];
  /** Doc ids `ai_cancel` was called with. */
  cancels: string[];
  script(...responders: Responder[]): void;
}

export function installFakeModel(mock: MockTransport): FakeModel {
  const queue: Responder[] = [];
  const model: FakeModel = {
    calls: [],
    cancels: [],
    script: (...responders) => queue.push(...responders),
  };
  mock.on("ai_chat", async (args, send) => {
    model.calls.push(args);
    const next = queue.shift();
    if (!next) throw "no scripted reply";
    await next({ args, emit: (event) => send(args.on, event) });
    return null;
  });
  mock.on("ai_cancel", ({ docId }) => {
    model.cancels.push(docId as string);
    return null;
  });
  return model;
}

/** A round that streams the texts and ends with done. */
export const says =
  (...texts: string[]): Responder =>
  ({ emit }) => {
    for (const text of texts) emit({ kind: "delta", text });
    emit({ kind: "done", finish_reason: "stop" });
  };

/** A round that calls the tools (name, arguments object, id) and ends with done. */
export const calls =
  (...list: [name: string, args: Record<string, unknown>, id?: string][]): Responder =>
  ({ emit }) => {
    emit({
      kind: "tool_calls",
      calls: list.map(([name, args, id], i) => ({ id: id ?? "call_" + i, name, arguments: JSON.stringify(args) })),
    });
    emit({ kind: "done", finish_reason: "tool_calls" });
  };

/** Resolves once the condition holds (checked on every macrotask). */
export async function until(condition: () => boolean, what = "the condition"): Promise<void> {
  for (let i = 0; i < 2000; i++) {
    if (condition()) return;
    await new Promise((r) => setTimeout(r, 1));
  }
  throw new Error("timed out waiting for " + what);
}
