// The one ordered queue of messages from the native side to one page.
// Replies, channel messages and events share it, so a call is never answered
// before the channel messages sent ahead of its answer have arrived.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kolve::platform {

class OutboundQueue {
 public:
  // `wake` runs (on the pushing thread) whenever the queue turns non-empty;
  // the owner then arranges one drain on its own thread.
  explicit OutboundQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  // Appends one message (a JSON text); false once the queue is closed.
  bool push(std::string message);
  // Appends one message once the queue holds less than `room` bytes, waiting
  // for the drain up to `patience` (a stream then reads no faster than the
  // page takes it); false when closed or still full after that. Never waits
  // on the thread that drains the queue.
  bool push_when_room(std::string message, std::size_t room, std::chrono::milliseconds patience);
  // The oldest messages queued, as one JSON array text in push order: all of
  // them, or as many as fit in `max_bytes` (at least one, however long);
  // "" when empty. Messages left over wait for the next call (no new wake).
  std::string take_batch(std::size_t max_bytes = std::numeric_limits<std::size_t>::max());
  bool empty() const;
  // Bytes of the messages waiting, and the most they came to at once.
  std::size_t pending_bytes() const;
  std::size_t peak_bytes() const;
  void close();
  bool closed() const;

  // What a channel may keep waiting before its sender waits, and how long
  // the sender waits for the page before its message is refused.
  static constexpr std::size_t kChannelRoom = 4 * 1024 * 1024;
  static constexpr std::chrono::milliseconds kChannelPatience{30000};

 private:
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::deque<std::string> pending_;
  std::size_t bytes_ = 0;
  std::size_t peak_ = 0;
  std::size_t since_trim_ = 0;  // most bytes held since memory was last given back
  std::thread::id drainer_;
  bool closed_ = false;
  std::function<void()> wake_;
};

// Message texts of the page protocol (see bridge.hpp).
std::string reply_message(std::uint64_t call_id, bool ok, std::string_view value_json);
std::string channel_message(std::uint64_t channel_id, std::string_view value_json);
std::string event_message(std::string_view event, std::string_view payload_json);

}  // namespace kolve::platform
