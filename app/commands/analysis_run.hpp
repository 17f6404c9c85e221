#pragma once
// The road of one analysis after decoding: the engine entry on its own
// thread, then the reply from what it returned. Generic over the entry and
// the writer so each command (and a test) supplies its own.
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include <kolve/analyze.hpp>

#include "commands/analysis_thread.hpp"
#include "commands/command_result.hpp"

namespace kolve::commands {

// The refusal of a blocking task that failed around the analysis thread.
inline std::string blocking_task_panicked_text(std::string_view prefix) {
  return std::string(prefix) + " blocking task panicked";
}

// The engine's failure as the page receives it: with its code when it has one.
inline Error engine_failure_error(const kolve::EngineFailure& failure) {
  if (failure.code == kolve::FailureCode::none) return Error::shown(failure.message);
  return Error::coded(kolve::failure_code_name(failure.code), failure.message);
}

// `entry()` returns an EngineResult-like outcome (has_value,
// has_validation_errors, value, validation_errors, failure); `write_value`
// and `write_errors` turn its parts into JSON text. The failure is the
// engine's, with the engine's code.
template <class Entry, class WriteValue, class WriteErrors>
CommandResult run_engine_on_thread(std::string_view prefix, Entry entry, WriteValue write_value,
                                   WriteErrors write_errors, std::size_t stack_size = ANALYSIS_THREAD_STACK) {
  auto ran = run_analysis_thread(prefix, std::move(entry), stack_size);
  if (!ran) return err(std::move(ran).error());
  auto& outcome = *ran;
  try {
    if (outcome.has_value()) return JsonText::written(write_value(outcome.value()));
    if (outcome.has_validation_errors())
      return err(Error::invalid_tree(nlohmann::json::parse(write_errors(outcome.validation_errors()))));
    return err(engine_failure_error(outcome.failure()));
  } catch (const std::exception& e) {
    return err(Error::coded(codes::kInternal, e.what()));  // the JSON writer's error text
  }
}

}  // namespace kolve::commands
