// The one ordered queue of messages from the native side to one page.
// Replies, channel messages and events share it, so a call is never answered
// before the channel messages sent ahead of its answer have arrived.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kolve::platform {

class OutboundQueue {
 public:
  // `wake` runs (on the pushing thread) whenever the queue turns non-empty;
  // the owner then arranges one drain on its own thread.
  explicit OutboundQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  // Appends one message (a JSON text); false once the queue is closed.
  bool push(std::string message);
  // Everything queued so far as one JSON array text, in push order; "" when empty.
  std::string take_batch();
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::string pending_;  // messages joined by ","
  bool closed_ = false;
  std::function<void()> wake_;
};

// Message texts of the page protocol (see bridge.hpp).
std::string reply_message(std::uint64_t call_id, bool ok, std::string_view value_json);
std::string channel_message(std::uint64_t channel_id, std::string_view value_json);
std::string event_message(std::string_view event, std::string_view payload_json);

}  // namespace kolve::platform
