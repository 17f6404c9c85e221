#pragma once
// The process-wide map from conversation id to a shared cancel flag.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kolve::ai {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class CancelRegistry {
 public:
  // Created on first use, never destroyed.
  static CancelRegistry& instance();

  // The flag of the id (inserted when new), cleared.
  CancelFlag register_flag(const std::string& doc_id);
  // Sets the flag of a known id; an unknown id changes nothing.
  void set_flag(const std::string& doc_id);

  bool contains(const std::string& doc_id) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, CancelFlag> flags_;
};

CancelFlag register_cancel_flag(const std::string& doc_id);
void set_cancel_flag(const std::string& doc_id);

}  // namespace kolve::ai
