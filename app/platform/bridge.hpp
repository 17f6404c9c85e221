// The command bridge between the page and the native side.
//
// Page -> native: the page posts one text per call to the script-message
// handler "kolve": {"id": <call id>, "cmd": "<name>", "args": {...}}. Channels
// travel inside args as {"__channel__": <channel id>}.
//
// Native -> page: one ordered queue per page (outbound_queue.hpp). The host
// drains it on the main thread by calling the page's own receiver,
// window.__kolveReceive(batch), with a JSON array of messages:
//   {"k":"ok","id":N,"v":<value>}        call N resolved
//   {"k":"err","id":N,"v":<error>}       call N rejected
//   {"k":"ch","ch":C,"v":<message>}      message on channel C
//   {"k":"ev","event":"<name>","payload":<value>}  an application event
//
// Command bodies see only Resolver, Channel and ArgReader (args.hpp), and
// answer with a Result (kolve/result.hpp): a value or a coded error.
//
//   // synchronous: runs on the main thread inside the dispatcher
//   CommandResult read_file(const json& args);
//
//   // asynchronous: runs on a worker of the pool, answers through the resolver
//   void ai_chat(const json& args, Resolver resolver) {
//     auto on = read_channel(ArgReader("ai_chat", args), "on", resolver);
//     if (!on) return resolver.reject(on.error());
//     on->send(R"({"kind":"done"})");
//     resolver.resolve(nullptr);
//   }
//
// Every call is answered exactly once: a resolver released without an answer
// (a body that threw or forgot) rejects the call with a text saying so.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/outbound_queue.hpp"
#include "platform/result.hpp"

namespace kolve::platform {

using EmitFn = std::function<void(std::string_view event, const json& payload)>;

// A per-call channel to one handler in the page.
class Channel {
 public:
  Channel() = default;
  Channel(std::weak_ptr<OutboundQueue> queue, std::uint64_t id) : queue_(std::move(queue)), id_(id) {}

  // Delivers one message (a JSON text) after every message sent before it.
  // False when the text is no JSON or the page is gone.
  bool send(std::string_view json_text) const;
  bool send_value(const json& message) const;
  std::uint64_t id() const { return id_; }

 private:
  std::weak_ptr<OutboundQueue> queue_;
  std::uint64_t id_ = 0;
};

// Answers one call; copies share the call. Thread-safe.
class Resolver {
 public:
  Resolver(std::string command, std::uint64_t call_id, std::weak_ptr<OutboundQueue> queue, EmitFn emit);

  void resolve(const json& value) const;
  // The error in the form the page receives it (error_json).
  void reject(const Error& error) const;
  void answer(const CommandResult& result) const;
  // Answers with a value that is already JSON text (results written by the
  // engine keep their key order this way).
  void resolve_json_text(std::string_view json_text) const;
  bool answered() const;

  const std::string& command() const;
  // The channel with the given id, sending through this call's page.
  Channel channel(std::uint64_t channel_id) const;
  // Emits an application-wide event to every page.
  void emit(std::string_view event, const json& payload) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// One call as the dispatcher receives it.
struct Invocation {
  std::string command;
  json args;  // an object; members are the camelCase argument names
  Resolver resolver;
};

// The host's dispatcher: true when a command of its table took the call
// (whatever its outcome), false for an unknown name (the bridge then rejects
// the call with its not-found error).
using InvokeHandler = std::function<bool(Invocation&)>;

// The bridge's texts.
std::string command_not_found_text(std::string_view command);
// The rejection of a call whose command the program does not have: code
// unknown_command with the not-found text.
Error command_not_found_error(std::string_view command);
std::string unanswered_text(std::string_view command);

// Call messages nested deeper than this are refused before they are decoded:
// copying or writing such a value would recurse that deep and exhaust the
// stack. No command takes arguments nested anywhere near this deep.
inline constexpr std::size_t kMaxCallNesting = 512;
// Whether the JSON text opens more than `limit` arrays or objects inside one
// another (brackets inside strings do not count). Needs no valid JSON.
bool json_nesting_exceeds(std::string_view text, std::size_t limit);
std::string nested_too_deeply_text(std::string_view command);

// The call's own members (`id`, `cmd`) of a message that cannot be read
// whole (a lone UTF-16 surrogate in an argument, a cut text), read up to the
// fault, so that the call can still be refused; `reason` is the reader's
// message. Nothing when the fault comes before both members.
struct CallHead {
  std::uint64_t id = 0;
  std::string command;
  std::string reason;
};
std::optional<CallHead> recover_call_head(std::string_view text);
std::string unreadable_call_text(const CallHead& head);

}  // namespace kolve::platform
