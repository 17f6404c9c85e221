/*
 * Keeps one shared atomic flag per conversation id behind a mutex. A chat registers its id and
 * then polls the returned flag without the lock; a cancel from another thread stores into the same
 * atomic. Registering clears the flag, so a cancel counts only after that call.
 */
#include "kolve/ai/cancel.hpp"

namespace kolve::ai {

CancelRegistry& CancelRegistry::instance() {
  static CancelRegistry* registry = new CancelRegistry();  // lives as long as the process
  return *registry;
}

CancelFlag CancelRegistry::register_flag(const std::string& doc_id) {
  std::lock_guard lock(mutex_);
  CancelFlag& flag = flags_[doc_id];
  if (!flag) flag = std::make_shared<std::atomic<bool>>(false);
  flag->store(false);
  return flag;
}

void CancelRegistry::set_flag(const std::string& doc_id) {
  std::lock_guard lock(mutex_);
  auto it = flags_.find(doc_id);
  if (it != flags_.end()) it->second->store(true);
}

bool CancelRegistry::contains(const std::string& doc_id) const {
  std::lock_guard lock(mutex_);
  return flags_.count(doc_id) != 0;
}

CancelFlag register_cancel_flag(const std::string& doc_id) { return CancelRegistry::instance().register_flag(doc_id); }
void set_cancel_flag(const std::string& doc_id) { CancelRegistry::instance().set_flag(doc_id); }

}  // namespace kolve::ai
