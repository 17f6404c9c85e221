// The one ordered queue of messages from the native side to one page.
// Replies, channel messages and events share it, so a call is never answered
// before the channel messages sent ahead of its answer have arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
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
  // The oldest messages queued, as one JSON array text in push order: all of
  // them, or as many as fit in `max_bytes` (at least one, however long);
  // "" when empty. Messages left over wait for the next call (no new wake).
  std::string take_batch(std::size_t max_bytes = std::numeric_limits<std::size_t>::max());
  bool empty() const;
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> pending_;
  bool closed_ = false;
  std::function<void()> wake_;
};

// Message texts of the page protocol (see bridge.hpp).
std::string reply_message(std::uint64_t call_id, bool ok, std::string_view value_json);
std::string channel_message(std::uint64_t channel_id, std::string_view value_json);
std::string event_message(std::string_view event, std::string_view payload_json);

}  // namespace kolve::platform
