#include "platform/outbound_queue.hpp"

#include <nlohmann/json.hpp>

namespace kolve::platform {

bool OutboundQueue::push(std::string message) {
  bool was_empty;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    was_empty = pending_.empty();
    if (!was_empty) pending_ += ',';
    pending_ += message;
  }
  if (was_empty && wake_) wake_();
  return true;
}

std::string OutboundQueue::take_batch() {
  std::string batch;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return {};
    batch.swap(pending_);
  }
  return "[" + batch + "]";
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
