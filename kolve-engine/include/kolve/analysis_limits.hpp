// What stops a running analysis from outside its tree: a cancel flag that
// the long loops poll, and the memory that all running analyses share.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace kolve {

// Set by the caller (from any thread) to ask a running analysis to stop.
using CancelFlag = std::atomic<bool>;

// Thrown by a poll once the analysis' flag is set; the entries answer with
// a failure of code cancelled and its text, "计算已取消".
struct AnalysisCancelled : std::runtime_error {
  AnalysisCancelled();
};

// Makes `flag` the cancel flag of the analysis on the calling thread for the
// scope's lifetime (the engine entries open one; every analysis runs on one
// thread, but for the order race's builds, which run under flags of their
// own that the race sets once the analysis' flag is). A null flag means the
// analysis cannot be cancelled.
class CancelScope {
 public:
  explicit CancelScope(const CancelFlag* flag);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  const CancelFlag* previous_;
};

// Whether the analysis on this thread has been asked to stop.
bool cancel_requested();
// Throws AnalysisCancelled when it has.
inline void throw_if_cancelled() {
  if (cancel_requested()) throw AnalysisCancelled();
}

// The memory of the diagrams' tables (the bulk of an analysis' memory),
// counted over every analysis of the process. A table that would take the
// total past the budget is refused with std::bad_alloc, which the entries
// answer with the out-of-memory text; the other analyses go on.
namespace analysis_memory {
// Half of the machine's physical memory (4 GiB where it cannot be read).
std::uint64_t default_budget();
std::uint64_t budget();
// Replaces the budget (0 restores the default). For tests and benchmarks.
void set_budget(std::uint64_t bytes);
// Bytes held now, and the most held at once since the last reset_peak.
std::uint64_t in_use();
std::uint64_t peak();
void reset_peak();
// Takes `bytes` from the budget or throws std::bad_alloc, taking nothing.
void charge(std::size_t bytes);
void refund(std::size_t bytes) noexcept;
}  // namespace analysis_memory

}  // namespace kolve
