#include "commands/analysis_cancel.hpp"

#include <mutex>
#include <unordered_map>

#include "commands/arguments.hpp"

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

Reply cancel_analysis_command(const nlohmann::json& args) {
  auto doc_id = decode_string(args, "cancel_analysis", "docId");
  if (failed(doc_id)) return Reply::reject_text(error_text(doc_id));
  cancel_analyses(value_of(doc_id));
  return Reply::resolve_json_text("null");
}

}  // namespace kolve::commands
