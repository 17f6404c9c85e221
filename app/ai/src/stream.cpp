/*
 * Turns the raw bytes of a streamed reply into events on a channel. stream_step decodes a chunk,
 * cuts it into lines and hands each "data:" payload to the provider; text and reasoning go out at
 * once, while tool calls, usage, sources and the finish reason wait in StreamState for
 * finish_stream. The same state must be passed for the chunks of one reply, in order.
 * not_a_stream_text explains a reply that had no data lines.
 */
#include "kolve/ai/stream.hpp"

namespace kolve::ai {
namespace {

void emit(bool& streamed, const ChannelSink& channel, const StreamEvent& event) {
  // Set before sending, so it holds even if the send throws.
  streamed = true;
  send_stream_event(channel, event);
}

}  // namespace

// Joins the pieces of each call by index. A first delta with id, name and arguments {"x" followed
// by one with only :1} gives the arguments {"x":1}. Empty ids and names do not overwrite earlier
// ones.
void merge_tool_call_deltas(std::map<uint64_t, ToolCall>& calls, const std::vector<ToolCallDelta>& deltas) {
  for (const ToolCallDelta& d : deltas) {
    ToolCall& call = calls[d.index];
    if (d.id && !d.id->empty()) call.id = *d.id;
    if (d.name && !d.name->empty()) call.name = *d.name;
    if (d.arguments) call.arguments += *d.arguments;
  }
}

void finish_stream(StreamState& state, bool& streamed, const ChannelSink& channel) {
  // Makes a second call harmless: Done is sent once, even if the caller also finishes the stream
  // after a "[DONE]" line.
  if (state.finished) return;
  state.finished = true;
  if (!state.tool_calls.empty()) {
    event::ToolCalls calls;
    // The map is ordered by index, so calls go out in that order however their pieces arrived.
    for (auto& [index, call] : state.tool_calls) calls.calls.push_back(call);
    emit(streamed, channel, calls);
  }
  if (state.pending_usage) emit(streamed, channel, *state.pending_usage);
  if (state.sources && !state.sources->empty()) emit(streamed, channel, event::Sources{*state.sources});
  emit(streamed, channel, event::Done{state.finish_reason});
}

namespace {

constexpr size_t kBodyStartBytes = 512;

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// Returns nothing if the reply was a stream, otherwise a text for the user. Either the content
// type or the first visible character is enough, so an HTML page with a missing type is still
// recognised by its "<".
std::optional<std::string> not_a_stream_text(const StreamState& state, std::string_view content_type) {
  if (state.saw_data_line) return std::nullopt;
  // A last line without its line feed still shows the body was a stream.
  if (trim_unicode(state.pending_text).substr(0, 5) == "data:") return std::nullopt;
  std::string type = lower_ascii(content_type);
  std::string start = lower_ascii(trim_unicode(state.body_start));
  if (type.find("html") != std::string::npos || start.starts_with("<"))
    return std::string(
        "服务返回了一个网页（HTML）而不是流式回复：接口地址多半填错了（OpenAI 兼容接口通常以 /v1 结尾），"
        "请检查「接口地址」");
  if (type.find("json") != std::string::npos || start.starts_with("{") || start.starts_with("["))
    return std::string(
        "服务一次性返回了 JSON 而不是流式回复：它可能不支持或忽略了 stream（流式输出）参数，"
        "请换用支持流式输出的接口或模型");
  if (start.empty()) return std::string("服务返回了空的回复（没有任何流式数据）：请检查接口地址和模型名称");
  return std::string("服务的回复不是流式数据（没有任何 data: 行）：请检查接口地址，并确认该服务支持 stream 流式输出");
}

StepOutcome stream_step(StreamState& state, std::string_view chunk, bool& streamed, const ChannelSink& channel) {
  if (state.body_start.size() < kBodyStartBytes)
    state.body_start.append(chunk.substr(0, kBodyStartBytes - state.body_start.size()));
  // The decoder keeps back a character split between chunks until its remaining bytes arrive.
  state.decoder.push_chunk(chunk, state.pending_text);
  if (state.pending_text.size() > kMaxPendingBytes) return {StepOutcome::Kind::LineTooLong, {}};
  std::string& text = state.pending_text;
  size_t start = 0;
  StepOutcome outcome;
  bool all_lines_read = false;
  while (true) {
    // Starts behind the part already searched: with 100 pending bytes and no line feed among them,
    // the next chunk is searched from 100. A long line in many chunks is not scanned again each
    // time.
    size_t feed = text.find('\n', start == 0 ? state.searched : start);
    if (feed == std::string::npos) {
      all_lines_read = true;
      break;
    }
    std::string_view line = trim_unicode(std::string_view(text).substr(start, feed - start));
    start = feed + 1;
    // Skips blank lines and other stream fields such as "event:".
    if (line.size() < 5 || line.substr(0, 5) != "data:") continue;
    state.saw_data_line = true;
    if (state.finished) {
      outcome.kind = StepOutcome::Kind::Finished;
      break;
    }
    std::string_view payload = trim_unicode(line.substr(5));
    bool stop = false;
    for (StreamItem& it : state.provider->parse_stream_line(payload)) {
      if (auto* d = std::get_if<item::Delta>(&it)) {
        emit(streamed, channel, event::Delta{std::move(d->text)});
      } else if (auto* r = std::get_if<item::Reasoning>(&it)) {
        emit(streamed, channel, event::Reasoning{std::move(r->text)});
      } else if (auto* t = std::get_if<item::ToolCallDeltas>(&it)) {
        merge_tool_call_deltas(state.tool_calls, t->deltas);
      } else if (auto* u = std::get_if<item::Usage>(&it)) {
        state.pending_usage = event::Usage{u->prompt, u->completion, u->cached};
      } else if (auto* f = std::get_if<item::FinishReason>(&it)) {
        state.finish_reason = std::move(f->reason);
      } else if (auto* s = std::get_if<item::Sources>(&it)) {
        state.sources = std::move(s->sources);
      } else if (std::holds_alternative<item::Done>(it)) {
        finish_stream(state, streamed, channel);
        outcome.kind = StepOutcome::Kind::Finished;
        stop = true;
        break;
      } else if (auto* e = std::get_if<item::ProviderError>(&it)) {
        // finish_stream is not called here, so held tool calls and usage are not sent and no Done
        // event follows.
        outcome = {StepOutcome::Kind::ProviderError, std::move(e->message)};
        stop = true;
        break;
      }
    }
    if (stop) break;
  }
  // Erasing waits until the loop is over, because line and payload are views into this text.
  text.erase(0, start);
  // After an early stop the remaining text may still hold unread line feeds, so the search must
  // start at 0 again.
  state.searched = all_lines_read ? text.size() : 0;
  return outcome;
}

}  // namespace kolve::ai
