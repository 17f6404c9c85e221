/*
 * Takes an analysis request from its JSON arguments to its reply. analysis_command decodes the
 * arguments into an AnalysisCall, and run_analysis_call registers the call for cancelling and
 * picks the runner for its command. Each runner hands run_engine_on_thread an engine entry and the
 * writers for its results. Both stages turn exceptions into an internal error under the command's
 * failure prefix.
 */
#include "commands/analysis_commands.hpp"

#include <kolve/analyze.hpp>
#include <kolve/process.hpp>

#include <variant>

#include "commands/analysis_run.hpp"
#include "commands/packed_analysis.hpp"

namespace kolve::commands {

namespace {

// The text must be valid JSON: run_engine_on_thread parses it again to build the invalid-tree
// error.
auto write_errors = [](const kolve::ValidationErrors& errors) { return kolve::write_validation_errors(errors); };

// The tree is moved into the entry closure, which then moves to the analysis thread. The writer
// closure stays behind and runs on the calling thread once the engine has ended.
CommandResult run_tree(kolve::Tree tree, bool packed_sets, kolve::EngineSettings settings) {
  return run_engine_on_thread(
      "analyze", [tree = std::move(tree), settings] { return kolve::analyze_tree_engine(tree, settings); },
      [packed_sets](const kolve::TreeAnalysis& a) {
        return packed_sets ? write_packed_tree_analysis(a) : kolve::write_tree_analysis(a);
      },
      write_errors);
}

CommandResult run_curve(kolve::Tree tree, std::uint64_t num_points, kolve::EngineSettings settings) {
  return run_engine_on_thread(
      "analyze_curve",
      [tree = std::move(tree), num_points, settings] {
        return kolve::analyze_curve_engine(tree, num_points, settings);
      },
      [](const std::vector<kolve::CurvePoint>& points) { return kolve::write_curve_points(points); }, write_errors);
}

CommandResult run_process(kolve::Tree tree, bool without_cut_sets, kolve::EngineSettings settings) {
  return run_engine_on_thread(
      "analyze_process", [tree = std::move(tree), settings] { return kolve::analyze_process_engine(tree, settings); },
      [without_cut_sets](const kolve::ProcessView& view) {
        // Only a StaticProcessView has its cut sets left out; any other kind of view is written
        // whole, even when without_cut_sets is set.
        const auto* rows = std::get_if<kolve::StaticProcessView>(&view.view);
        if (!without_cut_sets || rows == nullptr) return kolve::write_process_view(view);
        // The view arrives const, so the cut sets are cleared in a copy and the remaining fields
        // are written unchanged.
        kolve::StaticProcessView totals = *rows;
        totals.cut_sets.clear();
        return kolve::write_process_view(kolve::ProcessView{std::move(totals)});
      },
      write_errors);
}

}  // namespace

CommandResult run_analysis_call(AnalysisCall call) {
  const std::string_view prefix = analysis_failure_prefix(call.command);
  try {
    // Registered for as long as the engine runs (the reply is made after the
    // analysis thread has been joined).
    if (!call.running && call.doc_id) call.running = std::make_shared<RunningAnalysis>(*call.doc_id);
    // An entry the caller has already made is kept, so a cancel that arrived before this point
    // still counts. The local owner matters because settings.cancel is a bare pointer into it: it
    // must live until the runner returns, and the runner joins its thread first.
    const std::shared_ptr<RunningAnalysis> running = std::move(call.running);
    kolve::EngineSettings settings;
    if (running) settings.cancel = running->flag();
    switch (call.command) {
      case AnalysisCommand::tree: return run_tree(std::move(call.tree), call.packed_sets, settings);
      case AnalysisCommand::curve: return run_curve(std::move(call.tree), call.num_points, settings);
      case AnalysisCommand::process: return run_process(std::move(call.tree), call.without_cut_sets, settings);
    }
    // Reached only when the command matches none of the cases above.
    return err_internal(blocking_task_panicked_text(prefix));
  } catch (...) {
    return err_internal(blocking_task_panicked_text(prefix));
  }
}

CommandResult analysis_command(AnalysisCommand command, const nlohmann::json& args) {
  try {
    auto decoded = decode_analysis_call(command, args);
    if (!decoded) return err(std::move(decoded).error());
    return run_analysis_call(std::move(decoded).value());
  } catch (...) {
    // Covers what decoding throws; the engine run has a handler of its own in run_analysis_call.
    return err_internal(blocking_task_panicked_text(analysis_failure_prefix(command)));
  }
}

CommandResult analyze_tree_command(const nlohmann::json& args) { return analysis_command(AnalysisCommand::tree, args); }
CommandResult analyze_curve_command(const nlohmann::json& args) {
  return analysis_command(AnalysisCommand::curve, args);
}
CommandResult analyze_process_command(const nlohmann::json& args) {
  return analysis_command(AnalysisCommand::process, args);
}

}  // namespace kolve::commands
