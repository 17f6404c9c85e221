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
#include "commands/reply.hpp"

namespace kolve::commands {

// The texts of the failures that are no answer of the engine; `prefix` is
// "analyze", "analyze_curve" or "analyze_process".
inline std::string spawn_failed_text(std::string_view prefix) {
  return "failed to spawn " + std::string(prefix) + " thread";
}
inline std::string thread_panicked_text(std::string_view prefix) { return std::string(prefix) + " thread panicked"; }
inline std::string blocking_task_panicked_text(std::string_view prefix) {
  return std::string(prefix) + " blocking task panicked";
}

// `entry()` returns an EngineResult-like outcome (has_value,
// has_validation_errors, value, validation_errors, failure); `write_value`
// and `write_errors` turn its parts into JSON text. The failure is the
// engine's, answered in the engine's rejection form (a cancel with its code).
template <class Entry, class WriteValue, class WriteErrors>
Reply run_engine_on_thread(std::string_view prefix, Entry entry, WriteValue write_value, WriteErrors write_errors,
                           std::size_t stack_size = ANALYSIS_THREAD_STACK) {
  auto ran = run_analysis_thread(std::move(entry), stack_size);
  if (ran.end == ThreadEnd::spawn_failed) return Reply::reject_text(spawn_failed_text(prefix));
  if (ran.end == ThreadEnd::panicked || !ran.value) return Reply::reject_text(thread_panicked_text(prefix));
  auto& outcome = *ran.value;
  try {
    if (outcome.has_value()) return Reply::resolve_json_text(write_value(outcome.value()));
    if (outcome.has_validation_errors()) return Reply::reject_json_text(write_errors(outcome.validation_errors()));
    return Reply::reject_json_text(kolve::write_engine_rejection(outcome.failure()));
  } catch (const std::exception& e) {
    return Reply::reject_text(e.what());  // the JSON writer's error text
  }
}

}  // namespace kolve::commands
