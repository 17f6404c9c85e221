// Responders for the loopback AI server: the streamed answers of the two
// chat protocols (OpenAI-compatible and DashScope) built from a short list
// of steps, status errors and broken streams. Each builder returns one
// scripted reply for `AiServer.script`; `on` restricts it to requests whose
// path starts with a prefix or whose body contains a text.
import { hold, sse, streamReply } from "./ai-server.mjs";

/**
 * Steps: {text}, {reasoning}, {call: {index, id, name, args}} (args: an
 * object or a text; `split` cuts the arguments text into that many pieces
 * sent in turn), {usage: {prompt, completion, cached}}, {hold: name},
 * {raw: text}. The stream ends with `finish` (default "stop", or
 * "tool_calls" when there are calls) and [DONE].
 */
export function openaiReply(steps, { finish } = {}) {
  const pieces = [];
  let calls = false;
  const chunk = (delta) => sse({ choices: [{ index: 0, delta, finish_reason: null }] });
  for (const step of steps) {
    if (step.hold) pieces.push(hold(step.hold));
    else if (step.raw !== undefined) pieces.push(step.raw);
    else if (step.text !== undefined) pieces.push(chunk({ content: step.text }));
    else if (step.reasoning !== undefined) pieces.push(chunk({ reasoning_content: step.reasoning }));
    else if (step.usage) {
      const { prompt, completion, cached = 0 } = step.usage;
      pieces.push(sse({ choices: [], usage: { prompt_tokens: prompt, completion_tokens: completion, prompt_tokens_details: { cached_tokens: cached } } }));
    } else if (step.call) {
      calls = true;
      const { index = 0, id = "", name, args = {}, split = 1 } = step.call;
      const text = typeof args === "string" ? args : JSON.stringify(args);
      const size = Math.ceil(text.length / split) || 1;
      for (let at = 0, first = true; first || at < text.length; at += size, first = false) {
        const fn = first ? { name, arguments: text.slice(at, at + size) } : { arguments: text.slice(at, at + size) };
        pieces.push(chunk({ tool_calls: [{ index, ...(first ? { id, type: "function" } : {}), function: fn }] }));
      }
    }
  }
  pieces.push(sse({ choices: [{ index: 0, delta: {}, finish_reason: finish ?? (calls ? "tool_calls" : "stop") }] }), sse("[DONE]"));
  return streamReply(pieces);
}

/** The same steps in DashScope's native stream (incremental output, message format). */
export function dashscopeReply(steps, { finish } = {}) {
  const pieces = [];
  let calls = false;
  const chunk = (message, finishReason = "null") =>
    sse({ output: { choices: [{ message: { role: "assistant", ...message }, finish_reason: finishReason }] }, request_id: "r" });
  for (const step of steps) {
    if (step.hold) pieces.push(hold(step.hold));
    else if (step.raw !== undefined) pieces.push(step.raw);
    else if (step.text !== undefined) pieces.push(chunk({ content: step.text }));
    else if (step.reasoning !== undefined) pieces.push(chunk({ reasoning_content: step.reasoning }));
    else if (step.call) {
      calls = true;
      const { index = 0, id = "", name, args = {} } = step.call;
      const text = typeof args === "string" ? args : JSON.stringify(args);
      pieces.push(chunk({ tool_calls: [{ index, id, type: "function", function: { name, arguments: text } }] }));
    } else if (step.usage) {
      const { prompt, completion } = step.usage;
      pieces.push(sse({ output: { choices: [] }, usage: { input_tokens: prompt, output_tokens: completion } }));
    }
  }
  pieces.push(chunk({ content: "" }, finish ?? (calls ? "tool_calls" : "stop")));
  return streamReply(pieces);
}

/** An error in the middle of a DashScope stream. */
export function dashscopeStreamError(code, message, before = []) {
  const reply = dashscopeReply(before);
  reply.chunks.splice(reply.chunks.length - 1, 1, { b64: Buffer.from(sse({ code, message, request_id: "r" })).toString("base64") });
  return reply;
}

/** A plain answer with a status and a JSON body. */
export function statusReply(status, body) {
  return { status, headers: { "Content-Type": "application/json" }, body: typeof body === "string" ? body : JSON.stringify(body) };
}

/** A stream whose first data line is longer than `bytes` (sent in 1 MiB pieces). */
export function longLineReply(bytes = 4 * 1024 * 1024 + 1024) {
  const MiB = 1024 * 1024;
  const chunks = [{ data: "data: " }];
  for (let left = bytes; left > 0; left -= MiB) chunks.push({ repeat: "x", times: Math.min(MiB, left) });
  chunks.push({ data: "\n\n" });
  return { status: 200, headers: { "Content-Type": "text/event-stream" }, chunks };
}

/** A model list in the OpenAI form. */
export function modelsReply(ids) {
  return statusReply(200, { object: "list", data: ids.map((id) => ({ id, object: "model" })) });
}

/** The reply restricted to requests whose path starts with `path` and/or whose body contains `match`. */
export function on(reply, { path, match } = {}) {
  return { ...reply, ...(path !== undefined ? { path } : {}), ...(match !== undefined ? { match } : {}) };
}
