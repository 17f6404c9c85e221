#pragma once
// The analysis commands analyze_tree, analyze_curve and analyze_process.
// Each is a blocking function for a worker of the host's async runtime (its
// blocking pool): it decodes the arguments, runs the engine on a thread of its
// own with a 256 MiB stack, waits for it and returns the reply. Every failure
// is answered; none ends the process.
#include <nlohmann/json.hpp>

#include "commands/analysis_arguments.hpp"
#include "commands/command_result.hpp"

namespace kolve::commands {

// Decoding and running in one.
CommandResult analysis_command(AnalysisCommand command, const nlohmann::json& args);
CommandResult analyze_tree_command(const nlohmann::json& args);
CommandResult analyze_curve_command(const nlohmann::json& args);
CommandResult analyze_process_command(const nlohmann::json& args);

// The second half alone, for a host that decodes in its command task and
// hands the call to a blocking job.
CommandResult run_analysis_call(AnalysisCall call);

}  // namespace kolve::commands
