#include "commands/analysis_arguments.hpp"

namespace kolve::commands {

using nlohmann::json;

std::string_view analysis_command_name(AnalysisCommand command) {
  switch (command) {
    case AnalysisCommand::tree: return "analyze_tree";
    case AnalysisCommand::curve: return "analyze_curve";
    case AnalysisCommand::process: return "analyze_process";
  }
  return "analyze_tree";
}

std::string_view analysis_failure_prefix(AnalysisCommand command) {
  switch (command) {
    case AnalysisCommand::tree: return "analyze";
    case AnalysisCommand::curve: return "analyze_curve";
    case AnalysisCommand::process: return "analyze_process";
  }
  return "analyze";
}

Decoded<kolve::Tree> decode_tree(const json& args, std::string_view command) {
  const json* v = find_argument(args, "tree");
  if (!v) return ArgumentError{argument_error_text(command, "tree", missing_key_cause(command, "tree"))};
  if (!v->is_object() && !v->is_array()) {
    return ArgumentError{argument_error_text(command, "tree", invalid_type_cause(*v, "a Tree (object or array)"))};
  }
  kolve::TreeReadResult read = kolve::read_tree(*v);
  if (auto* message = std::get_if<std::string>(&read)) {
    return ArgumentError{argument_error_text(command, "tree", *message)};
  }
  return std::get<kolve::Tree>(std::move(read));
}

Decoded<std::uint64_t> decode_num_points(const json& args, std::string_view command) {
  auto count = decode_count(args, command, "numPoints");
  if (!failed(count) && value_of(count) > kMaxCurvePoints) {
    return ArgumentError{argument_error_text(command, "numPoints",
                                             "invalid value: integer `" + std::to_string(value_of(count)) +
                                                 "`, expected at most " + std::to_string(kMaxCurvePoints))};
  }
  return count;
}

Decoded<std::optional<std::string>> decode_doc_id(const json& args, std::string_view command) {
  return decode_optional_string(args, command, "docId");
}

std::variant<AnalysisCall, Reply> decode_analysis_call(AnalysisCommand command, const json& args) {
  const std::string_view name = analysis_command_name(command);
  AnalysisCall call;
  call.command = command;
  auto tree = decode_tree(args, name);
  if (failed(tree)) return Reply::reject_text(error_text(tree));
  call.tree = std::move(value_of(tree));
  if (command == AnalysisCommand::curve) {
    auto points = decode_num_points(args, name);
    if (failed(points)) return Reply::reject_text(error_text(points));
    call.num_points = value_of(points);
  }
  if (command == AnalysisCommand::tree) {
    if (const json* packed = find_argument(args, "packedSets"); packed && !packed->is_null()) {
      auto flag = decode_bool(args, name, "packedSets");
      if (failed(flag)) return Reply::reject_text(error_text(flag));
      call.packed_sets = value_of(flag);
    }
  }
  if (command == AnalysisCommand::process) {
    if (const json* omit = find_argument(args, "withoutCutSets"); omit && !omit->is_null()) {
      auto flag = decode_bool(args, name, "withoutCutSets");
      if (failed(flag)) return Reply::reject_text(error_text(flag));
      call.without_cut_sets = value_of(flag);
    }
  }
  auto doc_id = decode_doc_id(args, name);
  if (failed(doc_id)) return Reply::reject_text(error_text(doc_id));
  call.doc_id = std::move(value_of(doc_id));
  return call;
}

}  // namespace kolve::commands
