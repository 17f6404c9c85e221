/*
 * Keeps one process-wide multimap from document id to cancel flag, guarded by a single mutex.
 * Constructing a RunningAnalysis adds its flag, cancel_analyses stores true in the flags it finds
 * under an id, and the destructor takes the entry out again. Cancelling leaves the entries in
 * place, so a cancelled call still counts as running until its RunningAnalysis is destroyed.
 */
#include "commands/analysis_cancel.hpp"

#include <mutex>
#include <unordered_map>

namespace kolve::commands {

namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_multimap<std::string, std::shared_ptr<kolve::CancelFlag>> flags;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: calls may end after exit starts
  return *r;
}

}  // namespace

RunningAnalysis::RunningAnalysis(std::string doc_id)
    : doc_id_(std::move(doc_id)), flag_(std::make_shared<kolve::CancelFlag>(false)) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.flags.emplace(doc_id_, flag_);
}

RunningAnalysis::~RunningAnalysis() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto [first, last] = r.flags.equal_range(doc_id_);
  for (auto it = first; it != last; ++it) {
    // Calls of one document share a key, so the entry is told apart by its flag pointer; erasing
    // by key would unregister the others too. The loop must stop after the erase, which
    // invalidates `it`.
    if (it->second == flag_) {
      r.flags.erase(it);
      break;
    }
  }
}

void cancel_analyses(const std::string& doc_id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto [first, last] = r.flags.equal_range(doc_id);
  for (auto it = first; it != last; ++it) it->second->store(true);
}

std::size_t running_analyses(const std::string& doc_id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.flags.count(doc_id);
}

CommandResult cancel_analysis_command(const nlohmann::json& args) {
  auto doc_id = ArgReader("cancel_analysis", args).string("docId");
  if (!doc_id) return err(doc_id.error());
  cancel_analyses(*doc_id);
  return json(nullptr);
}

}  // namespace kolve::commands
