#pragma once
// Runs one analysis on a thread of its own with a 256 MiB stack and waits for
// it. The engine recurses deeply on large trees; the runtime's own threads
// keep their ordinary stacks.
#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace kolve::commands {

inline constexpr std::size_t ANALYSIS_THREAD_STACK = 256u * 1024u * 1024u;

enum class ThreadEnd { finished, spawn_failed, panicked };

// Starts one unnamed thread with the given stack size, runs `body` on it and
// joins it. An exception leaving `body` is caught on that thread (panicked).
ThreadEnd run_on_own_thread(const std::function<void()>& body, std::size_t stack_size = ANALYSIS_THREAD_STACK);

template <class R>
struct ThreadResult {
  ThreadEnd end = ThreadEnd::panicked;
  std::optional<R> value;  // set when finished
};

// Moves `work` onto the thread; its result comes back by value.
namespace detail {
// Builds the result in place from the call (no temporary to move from).
template <class F>
struct CallResult {
  F& call;
  operator std::invoke_result_t<F&>() const { return call(); }
};
}  // namespace detail

template <class F>
auto run_analysis_thread(F work, std::size_t stack_size = ANALYSIS_THREAD_STACK)
    -> ThreadResult<std::invoke_result_t<F&>> {
  ThreadResult<std::invoke_result_t<F&>> out;
  out.end = run_on_own_thread(
      [&] {
        F owned = std::move(work);  // the thread owns the arguments and drops them when it ends
        out.value.emplace(detail::CallResult<F>{owned});
      },
      stack_size);
  if (out.end != ThreadEnd::finished) out.value.reset();
  return out;
}

}  // namespace kolve::commands
