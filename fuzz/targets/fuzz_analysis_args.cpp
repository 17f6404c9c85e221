// The analysis commands' argument decoding (the tree in object or array form
// and the point count) on any JSON text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/analysis_arguments.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
  if (args.is_discarded()) return 0;
  using kolve::commands::AnalysisCommand;
  for (AnalysisCommand command : {AnalysisCommand::tree, AnalysisCommand::curve, AnalysisCommand::process}) {
    auto call = kolve::commands::decode_analysis_call(command, args);
    if (call.ok()) {
      if (call->num_points > kolve::commands::kMaxCurvePoints) __builtin_trap();
    } else if (call.error().code != "invalid_arguments") {
      __builtin_trap();  // a refusal of the arguments always says so by its code
    }
  }
  return 0;
}
