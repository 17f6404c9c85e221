#include "platform/outbound_queue.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kolve::platform {

namespace {

// A queue that held this much gives the freed memory back to the system
// once it has drained: the allocator would otherwise keep the pages.
constexpr std::size_t kGiveBackFrom = 1024 * 1024;

void give_back_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

bool OutboundQueue::push(std::string message) {
  bool was_empty;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    was_empty = pending_.empty();
    bytes_ += message.size();
    peak_ = std::max(peak_, bytes_);
    since_trim_ = std::max(since_trim_, bytes_);
    pending_.push_back(std::move(message));
  }
  if (was_empty && wake_) wake_();
  return true;
}

bool OutboundQueue::push_when_room(std::string message, std::size_t room, std::chrono::milliseconds patience) {
  {
    std::unique_lock lock(mutex_);
    if (std::this_thread::get_id() != drainer_) {
      const bool roomy = room_.wait_for(lock, patience, [&] { return closed_ || pending_.empty() || bytes_ < room; });
      if (!roomy) return false;
    }
  }
  return push(std::move(message));
}

std::string OutboundQueue::take_batch(std::size_t max_bytes) {
  std::deque<std::string> taken;
  std::size_t bytes = 2;  // the brackets, then each message and the commas between
  bool drained_large = false;
  {
    std::lock_guard lock(mutex_);
    drainer_ = std::this_thread::get_id();
    if (pending_.empty()) return {};
    while (!pending_.empty()) {
      const std::size_t more = pending_.front().size() + (taken.empty() ? 0 : 1);
      if (!taken.empty() && bytes + more > max_bytes) break;
      bytes += more;
      bytes_ -= pending_.front().size();
      taken.push_back(std::move(pending_.front()));
      pending_.pop_front();
    }
    if (pending_.empty() && since_trim_ >= kGiveBackFrom) {
      drained_large = true;
      since_trim_ = 0;
    }
  }
  room_.notify_all();
  std::string batch;
  batch.reserve(bytes);
  batch += '[';
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (i > 0) batch += ',';
    batch += taken[i];
  }
  batch += ']';
  if (drained_large) {
    taken.clear();
    taken.shrink_to_fit();
    give_back_memory();
  }
  return batch;
}

bool OutboundQueue::empty() const {
  std::lock_guard lock(mutex_);
  return pending_.empty();
}

std::size_t OutboundQueue::pending_bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t OutboundQueue::peak_bytes() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

void OutboundQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    pending_.clear();
    bytes_ = 0;
  }
  room_.notify_all();
}

bool OutboundQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::string reply_message(std::uint64_t call_id, bool ok, std::string_view value_json) {
  std::string m = ok ? "{\"k\":\"ok\",\"id\":" : "{\"k\":\"err\",\"id\":";
  m += std::to_string(call_id);
  m += ",\"v\":";
  m += value_json;
  m += '}';
  return m;
}

std::string channel_message(std::uint64_t channel_id, std::string_view value_json) {
  std::string m = "{\"k\":\"ch\",\"ch\":";
  m += std::to_string(channel_id);
  m += ",\"v\":";
  m += value_json;
  m += '}';
  return m;
}

std::string event_message(std::string_view event, std::string_view payload_json) {
  std::string m = "{\"k\":\"ev\",\"event\":";
  m += nlohmann::json(std::string(event)).dump();
  m += ",\"payload\":";
  m += payload_json;
  m += '}';
  return m;
}

}  // namespace kolve::platform
