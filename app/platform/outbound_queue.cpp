#include "platform/outbound_queue.hpp"

#include <nlohmann/json.hpp>

namespace kolve::platform {

bool OutboundQueue::push(std::string message) {
  bool was_empty;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    was_empty = pending_.empty();
    pending_.push_back(std::move(message));
  }
  if (was_empty && wake_) wake_();
  return true;
}

std::string OutboundQueue::take_batch(std::size_t max_bytes) {
  std::deque<std::string> taken;
  std::size_t bytes = 2;  // the brackets, then each message and the commas between
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return {};
    while (!pending_.empty()) {
      const std::size_t more = pending_.front().size() + (taken.empty() ? 0 : 1);
      if (!taken.empty() && bytes + more > max_bytes) break;
      bytes += more;
      taken.push_back(std::move(pending_.front()));
      pending_.pop_front();
    }
  }
  std::string batch;
  batch.reserve(bytes);
  batch += '[';
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (i > 0) batch += ',';
    batch += taken[i];
  }
  batch += ']';
  return batch;
}

bool OutboundQueue::empty() const {
  std::lock_guard lock(mutex_);
  return pending_.empty();
}

void OutboundQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  pending_.clear();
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
