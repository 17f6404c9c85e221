/*
 * Turns command results, channel messages and failed calls into JSON texts on the page's outbound
 * queue. The copies of a resolver share one state, whose atomic flag lets the first answer through
 * and drops later ones, and whose destructor answers if nobody did. Queues are held weakly, so a
 * late answer or message for a page that is gone is dropped. The remaining functions word the
 * refusals and examine call texts that are too deep or unreadable.
 */
#include "platform/bridge.hpp"

#include <kolve/error_codes.hpp>

namespace kolve::platform {

bool Channel::send(std::string_view json_text) const {
  // The text goes into the message as it stands, so one malformed text would spoil the message
  // around it.
  if (!json::accept(json_text)) return false;
  auto q = queue_.lock();
  return q && q->push_when_room(channel_message(id_, json_text), OutboundQueue::kChannelRoom,
                                OutboundQueue::kChannelPatience);
}

// Needs no syntax check, since the text comes from the serializer. The replace handler turns
// invalid UTF-8 into U+FFFD, where the default handler would throw.
bool Channel::send_value(const json& message) const {
  auto q = queue_.lock();
  return q && q->push_when_room(channel_message(id_, message.dump(-1, ' ', false, json::error_handler_t::replace)),
                                OutboundQueue::kChannelRoom, OutboundQueue::kChannelPatience);
}

struct Resolver::State {
  std::string command;
  std::uint64_t call_id;
  std::weak_ptr<OutboundQueue> queue;
  EmitFn emit;
  std::atomic<bool> answered{false};

  void send(bool ok, const json& value) { send_text(ok, dump_json(value)); }

  void send_text(bool ok, std::string_view json_text) {
    // The exchange reads and sets the flag in one step, so of two threads answering at once only
    // one pushes a reply. The flag is set even when the queue is already gone.
    if (answered.exchange(true)) return;
    if (auto q = queue.lock()) q->push(reply_message(call_id, ok, json_text));
  }

  // Runs when the last copy of the resolver is released, so a body may hand copies to other
  // threads without the call being rejected early.
  ~State() {
    if (!answered.load()) send(false, error_json(Error::coded(codes::kInternal, unanswered_text(command))));
  }
};

Resolver::Resolver(std::string command, std::uint64_t call_id, std::weak_ptr<OutboundQueue> queue, EmitFn emit)
    : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->call_id = call_id;
  state_->queue = std::move(queue);
  state_->emit = std::move(emit);
}

void Resolver::resolve(const json& value) const { state_->send(true, value); }
void Resolver::reject(const Error& error) const { state_->send(false, error_json(error)); }
// Text that was made from a value is sent unchecked; other text is parsed first by
// resolve_json_text.
void Resolver::answer(const CommandResult& result) const {
  if (!result.ok()) return reject(result.error());
  if (result.value().from_value()) return state_->send_text(true, result.value().text());
  resolve_json_text(result.value().text());
}
void Resolver::resolve_json_text(std::string_view json_text) const {
  if (json::accept(json_text)) return state_->send_text(true, json_text);
  // The page still gets a reply, an internal error naming the command, instead of a broken
  // message.
  state_->send(false, error_json(Error::coded(codes::kInternal,
                                              "command " + state_->command + " answered with text that is no JSON")));
}
bool Resolver::answered() const { return state_->answered.load(); }
const std::string& Resolver::command() const { return state_->command; }
Channel Resolver::channel(std::uint64_t channel_id) const { return Channel(state_->queue, channel_id); }
void Resolver::emit(std::string_view event, const json& payload) const {
  if (state_->emit) state_->emit(event, payload);
}

std::string command_not_found_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

Error command_not_found_error(std::string_view command) {
  return Error::coded(codes::kUnknownCommand, command_not_found_text(command));
}

std::string unanswered_text(std::string_view command) {
  return "command " + std::string(command) + " ended without an answer";
}

// One pass without recursion, so the check itself cannot exhaust the stack. With limit 2, "[[{"
// returns true at the third opener, while "[[],[]]" never gets past depth 2. Bracket kinds are not
// matched against each other.
bool json_nesting_exceeds(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Stray closers at depth 0 are ignored, because the unsigned depth would otherwise wrap
      // around.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string nested_too_deeply_text(std::string_view command) {
  return "invalid args for command `" + std::string(command) + "`: nested more than " +
         std::to_string(kMaxCallNesting) + " levels deep";
}

namespace {

// Reads events up to the first fault, keeping the top level's `id` and `cmd`.
class CallHeadReader : public json::json_sax_t {
 public:
  std::optional<std::uint64_t> id;
  std::optional<std::string> command;
  std::string reason;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t v) override {
    // Only depth 1 counts: in {"id":7,"args":{"id":9}} the inner id is met at depth 2 and 7 stays.
    // Negative or fractional ids arrive through other callbacks and are not taken; a repeated id
    // overwrites the earlier one.
    if (depth_ == 1 && key_ == "id") id = v;
    return scalar();
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t& v) override {
    if (depth_ == 1 && key_ == "cmd") command = v;
    return scalar();
  }
  bool binary(binary_t&) override { return scalar(); }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t& k) override {
    if (depth_ == 1) key_ = k;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const json::exception& e) override {
    reason = e.what();
    return false;
  }

 private:
  std::size_t depth_ = 0;
  std::string key_;
  bool scalar() {
    if (depth_ == 1) key_.clear();
    return true;
  }
  bool open() {
    ++depth_;
    // Returning false stops the parser, and reason then stays empty because no parse error was
    // reported.
    return depth_ <= kMaxCallNesting;
  }
  bool close() {
    if (depth_ > 0) --depth_;
    // Back at depth 1, the member whose value was this array or object is finished, so its key
    // must not apply to anything later.
    if (depth_ == 1) key_.clear();
    return true;
  }
};

}  // namespace

std::optional<CallHead> recover_call_head(std::string_view text) {
  CallHeadReader reader;
  // The parse result is ignored, since whatever was read before the fault is what matters. The
  // final false lets text follow the first JSON value.
  json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, false);
  if (!reader.id || !reader.command) return std::nullopt;
  return CallHead{*reader.id, *reader.command, reader.reason};
}

std::string unreadable_call_text(const CallHead& head) {
  return "invalid args for command `" + head.command + "`: the call's text cannot be read (" + head.reason + ")";
}

}  // namespace kolve::platform
