#pragma once
// Decoding of the analysis commands' arguments: `tree` (object or array form),
// for analyze_curve `numPoints`, and for analyze_tree the optional boolean
// `packedSets` (missing or null: false), for analyze_process the optional
// boolean `withoutCutSets` (missing or null: false).
#include <kolve/model.hpp>
#include <nlohmann/json.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/analysis_cancel.hpp"

#include "commands/command_result.hpp"

namespace kolve::commands {

enum class AnalysisCommand { tree, curve, process };

// "analyze_tree", "analyze_curve", "analyze_process".
std::string_view analysis_command_name(AnalysisCommand command);

// The word that the failure texts of the command begin with: "analyze",
// "analyze_curve", "analyze_process".
std::string_view analysis_failure_prefix(AnalysisCommand command);

// The largest point count analyze_curve accepts; larger counts would make the
// engine allocate the points (and the reply) without bound.
inline constexpr std::uint64_t kMaxCurvePoints = 1'000'000;

// Decoded arguments of one call, owned by the call and moved into its thread.
struct AnalysisCall {
  AnalysisCommand command = AnalysisCommand::tree;
  kolve::Tree tree;
  std::uint64_t num_points = 0;  // analyze_curve only
  bool packed_sets = false;      // analyze_tree only: the packed reply (packed_analysis.hpp)
  // analyze_process only: a static view's reply without its per-set rows (a
  // caller that shows only the event table and the totals need not receive
  // and parse 100,000 of them).
  bool without_cut_sets = false;
  // The document tab the call computes for (optional `docId`): its calls
  // can be cancelled together.
  std::optional<std::string> doc_id;
  // The call's entry among the running analyses, once registered.
  std::shared_ptr<RunningAnalysis> running;
};

Result<kolve::Tree> decode_tree(const nlohmann::json& args, std::string_view command);
Result<std::uint64_t> decode_num_points(const nlohmann::json& args, std::string_view command);
// The optional `docId`: missing or null is none; anything but a string is
// an argument error.
Result<std::optional<std::string>> decode_doc_id(const nlohmann::json& args, std::string_view command);

// Decodes in the command's order; the argument error of the first failure.
Result<AnalysisCall> decode_analysis_call(AnalysisCommand command, const nlohmann::json& args);

}  // namespace kolve::commands
