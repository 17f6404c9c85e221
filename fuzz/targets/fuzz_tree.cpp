// The tree reader, validation and the three engine entries on any text.
// The analyses run with a small node budget and a bounded Monte Carlo trial
// count so one input costs milliseconds; libFuzzer's -timeout and
// -rss_limit_mb turn a hang or a blow-up past those bounds into a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "kolve/analyze.hpp"
#include "kolve/model.hpp"
#include "kolve/results.hpp"
#include "kolve/process.hpp"

namespace {
// About 10 MiB of BDD nodes: large enough for every seed, small enough that
// an exploding tree ends on the budget rather than on the memory limit.
constexpr std::uint64_t kFuzzBddNodes = std::uint64_t{1} << 18;
constexpr std::uint32_t kFuzzTrials = 2000;
constexpr std::uint64_t kFuzzCurvePoints = 4;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kolve::TreeReadResult read = kolve::read_tree_text(text);
  // The text reader reads straight from the parser's events: whatever the
  // text, it gives what reading the parsed document gives.
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_discarded() && !(kolve::read_tree(document) == read)) __builtin_trap();
  auto* tree = std::get_if<kolve::Tree>(&read);
  if (!tree) return 0;
  kolve::ValidationErrors errors = kolve::validate(*tree);
  for (const auto& e : errors) (void)kolve::write_validation_error(e);
  (void)kolve::tree_to_json(*tree);
  // The trial count is the user's to choose; only its size is bounded here
  // (none and 0 stand for the engine's default count, which is larger).
  if (!tree->mc_trials || *tree->mc_trials == 0 || *tree->mc_trials > kFuzzTrials) tree->mc_trials = kFuzzTrials;

  kolve::EngineSettings settings;
  settings.max_bdd_nodes = kFuzzBddNodes;
  auto analysis = kolve::analyze_tree_engine(*tree, settings);
  // A tree that validate() rejects must not be analysed. (One it accepts may
  // still be refused by its road: missing_task_time, too_many_states, ...)
  if (!errors.empty()) {
    if (!analysis.has_validation_errors()) __builtin_trap();
    return 0;
  }
  if (analysis.has_value()) {
    // The streaming writer gives the very text of the JSON value, whole or
    // in pieces.
    const std::string dumped = kolve::tree_analysis_json(analysis.value()).dump();
    if (kolve::write_tree_analysis(analysis.value()) != dumped) __builtin_trap();
    std::string streamed;
    kolve::write_tree_analysis(analysis.value(), [&](std::string_view piece) { streamed.append(piece); });
    if (streamed != dumped) __builtin_trap();
  }
  {
    auto curve = kolve::analyze_curve_engine(*tree, kFuzzCurvePoints, settings);
    if (curve.has_value()) (void)kolve::curve_points_json(curve.value()).dump();
    auto process = kolve::analyze_process_engine(*tree, settings);
    if (process.has_value()) (void)kolve::write_process_view(process.value());
  }
  return 0;
}
