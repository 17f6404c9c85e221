#pragma once
// Turns the chunks of a streaming response into stream events: UTF-8
// decoding, cutting into lines, reading "data:" lines with the provider,
// forwarding text at once and gathering tool calls, usage, finish reason and
// sources for the closing events.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kolve/ai/provider.hpp"
#include "kolve/ai/text.hpp"
#include "kolve/ai/wire.hpp"

namespace kolve::ai {

// The pending text may hold at most this many bytes after a chunk is appended.
inline constexpr size_t kMaxPendingBytes = 4 * 1024 * 1024;
inline constexpr std::string_view kLineTooLongText =
    "\xE5\x93\x8D\xE5\xBA\x94\xE6\xB5\x81\xE5\xBC\x82\xE5\xB8\xB8\xEF\xBC\x88\xE5\x8D\x95\xE8\xA1\x8C\xE8\xBF\x87"
    "\xE9\x95\xBF\xEF\xBC\x89\xEF\xBC\x8C\xE5\xB7\xB2\xE4\xB8\xAD\xE6\xAD\xA2";  // 响应流异常（单行过长），已中止

inline constexpr std::string_view kUndeliveredText =
    "\xE7\x95\x8C\xE9\x9D\xA2\xE9\x95\xBF\xE6\x97\xB6\xE9\x97\xB4\xE6\x9C\xAA\xE6\x8E\xA5\xE6"
    "\x94\xB6\xE5\x9B\x9E\xE5\xA4\x8D\xEF\xBC\x8C\xE5\xB7\xB2\xE4\xB8\xAD\xE6\xAD\xA2";  // 界面长时间未接收回复，已中止

struct StreamState {
  explicit StreamState(const ChatProvider& provider) : provider(&provider) {}

  std::optional<event::Usage> pending_usage;
  std::optional<std::string> finish_reason;
  std::optional<std::vector<SearchSource>> sources;
  std::map<uint64_t, ToolCall> tool_calls;  // by index
  std::string pending_text;
  // The first bytes of pending_text already searched for a line end (none
  // there), so a line arriving in many small chunks is searched once.
  size_t searched = 0;
  Utf8StreamDecoder decoder;
  const ChatProvider* provider;
  bool finished = false;
  // Whether any "data:" line arrived, and the first bytes of the body, to
  // tell a reply that is no event stream at all (a service that ignores
  // "stream", a web page behind a wrong base URL) from an empty stream.
  bool saw_data_line = false;
  std::string body_start;
};

struct StepOutcome {
  enum class Kind { Continue, Finished, ProviderError, LineTooLong };
  Kind kind = Kind::Continue;
  std::string message;  // ProviderError: the service's message
};

// Processes one chunk; sets streamed before every event it sends.
StepOutcome stream_step(StreamState& state, std::string_view chunk, bool& streamed, const ChannelSink& channel);

// Sends tool_calls (when any), usage (when pending), sources (when not empty)
// and done; does nothing when the state is already finished.
void finish_stream(StreamState& state, bool& streamed, const ChannelSink& channel);

// The failure text of a 2xx reply that carried no "data:" line at all, naming
// the likely cause from the content type and the body's first bytes; none
// when the reply was an event stream.
std::optional<std::string> not_a_stream_text(const StreamState& state, std::string_view content_type);

void merge_tool_call_deltas(std::map<uint64_t, ToolCall>& calls, const std::vector<ToolCallDelta>& deltas);

}  // namespace kolve::ai
