#pragma once
// What travels between the web UI, the native client and the services: chat
// messages, the stream events of the ai_chat channel and the items one line of
// a response stream yields.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kolve::ai {

// Generic JSON values keep their object members in ascending byte order of
// their keys (nlohmann::json's std::map).
using Json = nlohmann::json;

// ---- Chat messages --------------------------------------------------------

struct ChatMsg {
  std::string role;
  Json content;                             // any value, null included
  std::optional<Json> tool_calls;           // none when absent or null
  std::optional<std::string> tool_call_id;  // none when absent or null
};

struct ChatMsgRead {
  std::optional<ChatMsg> msg;
  std::string error;  // the JSON reader's wording
};

// Reads one message from its object form or its positional array form.
ChatMsgRead read_chat_msg(const Json& value);

// One JSON object per message, same order: content, role, then tool_call_id
// and tool_calls when the message has them.
Json build_message_list(const std::vector<ChatMsg>& messages);

// "invalid type: {kind}, expected {expected}", in the argument errors' words
// (kolve/arg_reader.hpp).
std::string invalid_type_text(const Json& value, const std::string& expected);

// ---- Stream events --------------------------------------------------------

struct ToolCall {
  std::string id;
  std::string name;
  std::string arguments;
};

struct SearchSource {
  uint32_t index = 0;
  std::string title;
  std::string url;
  std::string site_name;
};

namespace event {
struct Delta {
  std::string text;
};
struct Reasoning {
  std::string text;
};
struct ToolCalls {
  std::vector<ToolCall> calls;
};
struct Usage {
  uint64_t prompt = 0, completion = 0, cached = 0;
};
struct Sources {
  std::vector<SearchSource> sources;
};
struct Done {
  std::optional<std::string> finish_reason;
};
struct Error {
  std::string message;
};
}  // namespace event

// Tagged by `kind`, in this order: delta, reasoning, tool_calls, usage,
// sources, done, error.
using StreamEvent = std::variant<event::Delta, event::Reasoning, event::ToolCalls, event::Usage, event::Sources,
                                 event::Done, event::Error>;

// The event's JSON text: `kind` first, then the fields in record order.
std::string write_stream_event(const StreamEvent& event);

// Delivers one message to the ai_chat channel; false when delivery failed.
using ChannelSink = std::function<bool(const std::string& json)>;

// Writes and sends one event; a failure to write or deliver is ignored.
void send_stream_event(const ChannelSink& channel, const StreamEvent& event);

// ---- Items of one stream line ----------------------------------------------

struct ToolCallDelta {
  uint64_t index = 0;
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> arguments;
};

namespace item {
struct Delta {
  std::string text;
};
struct Reasoning {
  std::string text;
};
struct ToolCallDeltas {
  std::vector<ToolCallDelta> deltas;
};
struct Usage {
  uint64_t prompt = 0, completion = 0, cached = 0;
};
struct FinishReason {
  std::string reason;
};
struct Sources {
  std::vector<SearchSource> sources;
};
struct Done {};
struct ProviderError {
  std::string message;
};
}  // namespace item

using StreamItem = std::variant<item::Delta, item::Reasoning, item::ToolCallDeltas, item::Usage, item::FinishReason,
                                item::Sources, item::Done, item::ProviderError>;

// A tool-call fragment in the OpenAI form {index, id, function {name, arguments}}.
ToolCallDelta read_tool_call_delta(const Json& element);

// A JSON integer without fraction or exponent that fits in 64 bits unsigned.
std::optional<uint64_t> non_negative_integer(const Json& value);

// The member when the value is an object holding it, else null.
const Json& member(const Json& value, const char* key);

}  // namespace kolve::ai
