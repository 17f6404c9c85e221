/*
 * Turns the JSON arguments of an analysis command into one typed AnalysisCall, or into the error
 * of the first argument that fails. decode_analysis_call looks up the command's name for the error
 * texts, then decodes the tree, the option belonging to that command and the document id, in this
 * order. The smaller decoders pass their errors up through Result.
 */
#include "commands/analysis_arguments.hpp"

namespace kolve::commands {

using nlohmann::json;

std::string_view analysis_command_name(AnalysisCommand command) {
  switch (command) {
    case AnalysisCommand::tree: return "analyze_tree";
    case AnalysisCommand::curve: return "analyze_curve";
    case AnalysisCommand::process: return "analyze_process";
  }
  // Reached only when the value is none of the enumerators.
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

Result<kolve::Tree> decode_tree(const json& args, std::string_view command) {
  const ArgReader in(command, args);
  const json* v = in.find("tree");
  if (!v) return err(in.missing("tree"));
  // Only the outer shape is checked here. read_tree judges the contents and returns either a tree
  // or a message, which is wrapped as an error for `tree`.
  if (!v->is_object() && !v->is_array()) return err(in.wrong_type("tree", *v, "a Tree (object or array)"));
  kolve::TreeReadResult read = kolve::read_tree(*v);
  if (auto* message = std::get_if<std::string>(&read)) return err(in.invalid("tree", *message));
  return std::get<kolve::Tree>(std::move(read));
}

Result<std::uint64_t> decode_num_points(const json& args, std::string_view command) {
  const ArgReader in(command, args);
  auto count = in.count("numPoints");
  // The limit itself is allowed: 1000000 passes and 1000001 is an error. A count that could not be
  // read skips this test and is returned below with its own error.
  if (count && *count > kMaxCurvePoints) {
    return err(in.invalid("numPoints", "invalid value: integer `" + std::to_string(*count) + "`, expected at most " +
                                           std::to_string(kMaxCurvePoints)));
  }
  return count;
}

Result<std::optional<std::string>> decode_doc_id(const json& args, std::string_view command) {
  return ArgReader(command, args).optional_string("docId");
}

Result<AnalysisCall> decode_analysis_call(AnalysisCommand command, const json& args) {
  const std::string_view name = analysis_command_name(command);
  AnalysisCall call;
  call.command = command;
  auto tree = decode_tree(args, name);
  if (!tree) return err(tree.error());
  call.tree = std::move(*tree);
  // Options of the other commands are not looked at, so a malformed `packedSets` in a curve call
  // raises no error and the unused fields keep their defaults.
  if (command == AnalysisCommand::curve) {
    auto points = decode_num_points(args, name);
    if (!points) return err(points.error());
    call.num_points = *points;
  }
  if (command == AnalysisCommand::tree) {
    auto flag = ArgReader(name, args).optional_boolean("packedSets");
    if (!flag) return err(flag.error());
    // Two layers are opened here: the Result has been checked above, and the optional inside it is
    // empty when the flag was not given.
    call.packed_sets = flag->value_or(false);
  }
  if (command == AnalysisCommand::process) {
    auto flag = ArgReader(name, args).optional_boolean("withoutCutSets");
    if (!flag) return err(flag.error());
    call.without_cut_sets = flag->value_or(false);
  }
  // Decoded last, so a bad `docId` is reported only when the other arguments are in order.
  auto doc_id = decode_doc_id(args, name);
  if (!doc_id) return err(doc_id.error());
  call.doc_id = std::move(*doc_id);
  return call;
}

}  // namespace kolve::commands
