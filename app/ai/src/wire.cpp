/*
 * Converts between JSON and the structs of the AI module, in both directions. Incoming chat
 * messages are checked strictly by read_chat_msg, which yields a message or an error text;
 * build_message_list writes such messages back as a JSON array. Tool call fragments are read
 * leniently: read_tool_call_delta leaves out what it cannot use and reports no error. Stream
 * events become one JSON text each in write_stream_event, and send_stream_event passes that text
 * to the channel. Lookups that may miss go through member, which answers with a shared null.
 */
#include "kolve/ai/wire.hpp"

#include <kolve/arg_reader.hpp>

namespace kolve::ai {
namespace {

// member returns a reference, so a missing key needs a null that outlives the call.
const Json kNull = nullptr;

using Ordered = nlohmann::ordered_json;

// Writes compact text with non-ASCII characters left as UTF-8. The replace handler turns invalid
// UTF-8 into U+FFFD; the default handler would throw and the event would be lost.
std::string dump(const Ordered& value) { return value.dump(-1, ' ', false, Ordered::error_handler_t::replace); }

// Joins several lambdas into one overloaded callable, so std::visit picks the lambda by the type
// held. A type without a lambda does not compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// A missing key, a value that is no object and a member that is no string all give nullopt. An
// empty string is kept as a value.
std::optional<std::string> optional_text(const Json& value, const char* key) {
  const Json& m = member(value, key);
  if (m.is_string()) return m.get<std::string>();
  return std::nullopt;
}

}  // namespace

// The reference points into value or at kNull, so value must outlive it. Null results can be
// passed in again, which lets nested lookups run without checks between them. A missing key and an
// explicit null look the same to the caller.
const Json& member(const Json& value, const char* key) {
  if (!value.is_object()) return kNull;
  auto it = value.find(key);
  return it == value.end() ? kNull : *it;
}

// The unsigned case comes first because numbers above the int64_t maximum would not survive the
// signed read. Floats such as 2.0 and negative numbers give nullopt.
std::optional<uint64_t> non_negative_integer(const Json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer()) {
    int64_t v = value.get<int64_t>();
    if (v >= 0) return static_cast<uint64_t>(v);
  }
  return std::nullopt;
}

std::string invalid_type_text(const Json& value, const std::string& expected) {
  return kolve::invalid_type_cause(value, expected);
}

ChatMsgRead read_chat_msg(const Json& value) {
  ChatMsgRead read;
  ChatMsg msg;
  auto read_role = [&](const Json& role) {
    if (!role.is_string()) {
      read.error = invalid_type_text(role, "a string");
      return false;
    }
    msg.role = role.get<std::string>();
    return true;
  };
  // A null id counts as absent, while any other value that is no string is an error.
  auto read_id = [&](const Json& id) {
    if (id.is_null()) return true;
    if (!id.is_string()) {
      read.error = invalid_type_text(id, "a string");
      return false;
    }
    msg.tool_call_id = id.get<std::string>();
    return true;
  };
  if (value.is_object()) {
    auto role = value.find("role");
    if (role == value.end()) {
      read.error = "missing field `role`";
      return read;
    }
    if (!read_role(*role)) return read;
    auto content = value.find("content");
    if (content == value.end()) {
      read.error = "missing field `content`";
      return read;
    }
    // Content is taken as it is, whatever its JSON type and even when null; its absence alone is
    // an error.
    msg.content = *content;
    auto calls = value.find("tool_calls");
    if (calls != value.end() && !calls->is_null()) msg.tool_calls = *calls;
    auto id = value.find("tool_call_id");
    if (id != value.end() && !read_id(*id)) return read;
  } else if (value.is_array()) {
    size_t n = value.size();
    // Role and content are required and the last two elements may be left off, so lengths 2, 3 and
    // 4 pass.
    if (n < 2 || n > 4) {
      read.error = "invalid length " + std::to_string(n) + ", expected struct ChatMsg with 4 elements";
      return read;
    }
    if (!read_role(value[0])) return read;
    msg.content = value[1];
    if (n > 2 && !value[2].is_null()) msg.tool_calls = value[2];
    if (n > 3 && !read_id(value[3])) return read;
  } else {
    read.error = invalid_type_text(value, "struct ChatMsg");
    return read;
  }
  read.msg = std::move(msg);
  return read;
}

// Unset optional fields are left out rather than written as null. No messages give [] because the
// list starts as an array.
Json build_message_list(const std::vector<ChatMsg>& messages) {
  Json list = Json::array();
  for (const ChatMsg& m : messages) {
    Json object = Json::object();
    object["content"] = m.content;
    object["role"] = m.role;
    if (m.tool_call_id) object["tool_call_id"] = *m.tool_call_id;
    if (m.tool_calls) object["tool_calls"] = *m.tool_calls;
    list.push_back(std::move(object));
  }
  return list;
}

// Keys come out in the order of assignment, kind first: a Delta holding Hel becomes
// {"kind":"delta","text":"Hel"}.
std::string write_stream_event(const StreamEvent& ev) {
  Ordered out = Ordered::object();
  std::visit(Overload{
                 [&](const event::Delta& e) {
                   out["kind"] = "delta";
                   out["text"] = e.text;
                 },
                 [&](const event::Reasoning& e) {
                   out["kind"] = "reasoning";
                   out["text"] = e.text;
                 },
                 [&](const event::ToolCalls& e) {
                   out["kind"] = "tool_calls";
                   Ordered calls = Ordered::array();
                   for (const ToolCall& c : e.calls) {
                     Ordered call = Ordered::object();
                     call["id"] = c.id;
                     call["name"] = c.name;
                     call["arguments"] = c.arguments;
                     calls.push_back(std::move(call));
                   }
                   out["calls"] = std::move(calls);
                 },
                 [&](const event::Usage& e) {
                   out["kind"] = "usage";
                   out["prompt"] = e.prompt;
                   out["completion"] = e.completion;
                   out["cached"] = e.cached;
                 },
                 [&](const event::Sources& e) {
                   out["kind"] = "sources";
                   Ordered list = Ordered::array();
                   for (const SearchSource& s : e.sources) {
                     Ordered src = Ordered::object();
                     src["index"] = s.index;
                     src["title"] = s.title;
                     src["url"] = s.url;
                     src["site_name"] = s.site_name;
                     list.push_back(std::move(src));
                   }
                   out["sources"] = std::move(list);
                 },
                 [&](const event::Done& e) {
                   out["kind"] = "done";
                   // A missing reason is written as null, so the key is present in every done
                   // event. Wrapping both arms in Ordered gives the conditional one type.
                   out["finish_reason"] = e.finish_reason ? Ordered(*e.finish_reason) : Ordered(nullptr);
                 },
                 [&](const event::Error& e) {
                   out["kind"] = "error";
                   out["message"] = e.message;
                 },
             },
             ev);
  return dump(out);
}

// An empty channel is skipped and the sink's answer is discarded, so the caller does not learn
// whether the event arrived.
void send_stream_event(const ChannelSink& channel, const StreamEvent& event) {
  try {
    if (channel) (void)channel(write_stream_event(event));
  } catch (...) {
    // A message that cannot be written or delivered is dropped; the stream goes on.
  }
}

ToolCallDelta read_tool_call_delta(const Json& element) {
  ToolCallDelta delta;
  if (!element.is_object()) return delta;
  // A missing, negative or fractional index becomes 0.
  delta.index = non_negative_integer(member(element, "index")).value_or(0);
  delta.id = optional_text(element, "id");
  // Without a function object this is the shared null, and name and arguments both stay unset.
  const Json& function = member(element, "function");
  delta.name = optional_text(function, "name");
  delta.arguments = optional_text(function, "arguments");
  return delta;
}

}  // namespace kolve::ai
