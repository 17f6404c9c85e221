#pragma once
// Runs one analysis on a thread of its own with a 256 MiB stack and waits for
// it. The engine recurses deeply on large trees; the runtime's own threads
// keep their ordinary stacks.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "commands/command_result.hpp"

namespace kolve::commands {

inline constexpr std::size_t ANALYSIS_THREAD_STACK = 256u * 1024u * 1024u;

enum class ThreadEnd { finished, spawn_failed, panicked };

// Starts one unnamed thread with the given stack size, runs `body` on it and
// joins it. An exception leaving `body` is caught on that thread (panicked).
ThreadEnd run_on_own_thread(const std::function<void()>& body, std::size_t stack_size = ANALYSIS_THREAD_STACK);

// The refusals of a thread that did not finish; `name` is "analyze",
// "analyze_curve" or "analyze_process".
inline std::string spawn_failed_text(std::string_view name) {
  return "failed to spawn " + std::string(name) + " thread";
}
inline std::string thread_panicked_text(std::string_view name) { return std::string(name) + " thread panicked"; }

// Moves `work` onto the thread; its result comes back by value, or the
// internal error of a thread that could not start or did not finish.
template <class F>
auto run_analysis_thread(std::string_view name, F work, std::size_t stack_size = ANALYSIS_THREAD_STACK)
    -> Result<std::invoke_result_t<F&>> {
  std::optional<std::invoke_result_t<F&>> value;
  const ThreadEnd end = run_on_own_thread(
      [&] {
        F owned = std::move(work);  // the thread owns the arguments and drops them when it ends
        value.emplace(owned());
      },
      stack_size);
  if (end == ThreadEnd::spawn_failed) return err(Error::coded(codes::kInternal, spawn_failed_text(name)));
  if (end != ThreadEnd::finished || !value) return err(Error::coded(codes::kInternal, thread_panicked_text(name)));
  return std::move(*value);
}

}  // namespace kolve::commands
