#pragma once
// The cancel flags of the analyses running now, by document id. Each call of
// analyze_tree, analyze_curve or analyze_process that names its document
// registers a fresh flag of its own for as long as it runs; cancel_analysis
// sets the flags of every call of that document running at that moment. A
// call started later gets a fresh flag, untouched by earlier cancels.
#include <kolve/analysis_limits.hpp>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <string>

#include "commands/command_result.hpp"

namespace kolve::commands {

// One running call's entry in the process-wide registry; destroying it
// removes the entry.
class RunningAnalysis {
 public:
  explicit RunningAnalysis(std::string doc_id);
  ~RunningAnalysis();
  RunningAnalysis(const RunningAnalysis&) = delete;
  RunningAnalysis& operator=(const RunningAnalysis&) = delete;

  const kolve::CancelFlag* flag() const { return flag_.get(); }

 private:
  std::string doc_id_;
  std::shared_ptr<kolve::CancelFlag> flag_;
};

// Sets the flag of every call of `doc_id` running now.
void cancel_analyses(const std::string& doc_id);
// How many calls of `doc_id` are registered now (for tests).
std::size_t running_analyses(const std::string& doc_id);

// The command body: argument `docId` (string); resolves with null, also
// when nothing of that document runs.
CommandResult cancel_analysis_command(const nlohmann::json& args);

}  // namespace kolve::commands
