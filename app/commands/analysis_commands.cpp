#include "commands/analysis_commands.hpp"

#include <kolve/analyze.hpp>
#if __has_include(<kolve/process.hpp>)
#include <kolve/process.hpp>
#define KOLVE_HAVE_PROCESS_VIEW 1
#endif

#include "commands/analysis_run.hpp"

namespace kolve::commands {

namespace {

#ifdef KOLVE_HAVE_PROCESS_VIEW
// The engine's writers give JSON text; a writer that gives a JSON value is
// written compactly in its own key order.
std::string as_json_text(std::string text) { return text; }
template <class Json>
std::string as_json_text(const Json& value)
  requires requires { value.dump(); }
{
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
#endif

auto write_errors = [](const kolve::ValidationErrors& errors) { return kolve::write_validation_errors(errors); };

Reply run_tree(kolve::Tree tree) {
  return run_engine_on_thread(
      "analyze", [tree = std::move(tree)] { return kolve::analyze_tree_engine(tree); },
      [](const kolve::TreeAnalysis& a) { return kolve::write_tree_analysis(a); }, write_errors);
}

Reply run_curve(kolve::Tree tree, std::uint64_t num_points) {
  return run_engine_on_thread(
      "analyze_curve", [tree = std::move(tree), num_points] { return kolve::analyze_curve_engine(tree, num_points); },
      [](const std::vector<kolve::CurvePoint>& points) { return kolve::write_curve_points(points); }, write_errors);
}

Reply run_process(kolve::Tree tree) {
#ifdef KOLVE_HAVE_PROCESS_VIEW
  return run_engine_on_thread(
      "analyze_process", [tree = std::move(tree)] { return kolve::analyze_process_engine(tree); },
      [](const kolve::ProcessView& view) { return as_json_text(kolve::write_process_view(view)); }, write_errors);
#else
  (void)tree;
  return Reply::reject_text("analyze_process is not available in this build");
#endif
}

}  // namespace

Reply run_analysis_call(AnalysisCall call) {
  const std::string_view prefix = analysis_failure_prefix(call.command);
  try {
    switch (call.command) {
      case AnalysisCommand::tree: return run_tree(std::move(call.tree));
      case AnalysisCommand::curve: return run_curve(std::move(call.tree), call.num_points);
      case AnalysisCommand::process: return run_process(std::move(call.tree));
    }
    return Reply::reject_text(blocking_task_panicked_text(prefix));
  } catch (...) {
    return Reply::reject_text(blocking_task_panicked_text(prefix));
  }
}

Reply analysis_command(AnalysisCommand command, const nlohmann::json& args) {
  try {
    auto decoded = decode_analysis_call(command, args);
    if (auto* reply = std::get_if<Reply>(&decoded)) return std::move(*reply);
    return run_analysis_call(std::get<AnalysisCall>(std::move(decoded)));
  } catch (...) {
    return Reply::reject_text(blocking_task_panicked_text(analysis_failure_prefix(command)));
  }
}

Reply analyze_tree_command(const nlohmann::json& args) { return analysis_command(AnalysisCommand::tree, args); }
Reply analyze_curve_command(const nlohmann::json& args) { return analysis_command(AnalysisCommand::curve, args); }
Reply analyze_process_command(const nlohmann::json& args) {
  return analysis_command(AnalysisCommand::process, args);
}

}  // namespace kolve::commands
