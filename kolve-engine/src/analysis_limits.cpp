// The cancel flag of the analysis on each thread, and the memory budget
// shared by all running analyses.
#include "kolve/analysis_limits.hpp"

#include <new>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace kolve {

namespace {
// Null makes cancel_requested answer false. Each new thread starts with null, so a worker sees its
// caller's flag only after opening a CancelScope of its own.
thread_local const CancelFlag* current_cancel = nullptr;
}  // namespace

AnalysisCancelled::AnalysisCancelled() : std::runtime_error("计算已取消") {}

// Keeps the flag in force until now, so scopes nest; they must end in reverse order on the same
// thread.
CancelScope::CancelScope(const CancelFlag* flag) : previous_(current_cancel) { current_cancel = flag; }

CancelScope::~CancelScope() { current_cancel = previous_; }

bool cancel_requested() {
  const CancelFlag* flag = current_cancel;
  return flag != nullptr && flag->load(std::memory_order_relaxed);
}

namespace analysis_memory {

namespace {
std::atomic<std::uint64_t> budget_bytes{0};  // 0 until first read or set
std::atomic<std::uint64_t> held{0};
std::atomic<std::uint64_t> most_held{0};
}  // namespace

std::uint64_t default_budget() {
#if defined(__linux__)
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 2;
#endif
  return std::uint64_t{4} << 30;
}

std::uint64_t budget() {
  std::uint64_t b = budget_bytes.load(std::memory_order_relaxed);
  if (b == 0) {
    std::uint64_t expected = 0;
    const std::uint64_t fresh = default_budget();
    // Only a value still 0 is replaced, so a budget set meanwhile by another thread survives, and
    // the reload picks it up.
    budget_bytes.compare_exchange_strong(expected, fresh, std::memory_order_relaxed);
    b = budget_bytes.load(std::memory_order_relaxed);
  }
  return b;
}

// Zero restores the default. A budget below what is held throws nothing here; later charges fail
// until enough is refunded.
void set_budget(std::uint64_t bytes) { budget_bytes.store(bytes == 0 ? default_budget() : bytes); }

std::uint64_t in_use() { return held.load(); }
std::uint64_t peak() { return most_held.load(); }
void reset_peak() { most_held.store(held.load()); }

void charge(std::size_t bytes) {
  const std::uint64_t limit = budget();
  std::uint64_t now = held.load(std::memory_order_relaxed);
  for (;;) {
    // Subtracting avoids overflow in now + bytes, and the first test keeps limit - bytes from
    // wrapping. With limit 100 and now 70, 30 passes and 31 throws, leaving held unchanged.
    if (bytes > limit || now > limit - bytes) throw std::bad_alloc();
    // A failed exchange reloads now, so the limit is tested again.
    if (held.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed)) break;
  }
  const std::uint64_t total = now + bytes;
  std::uint64_t seen = most_held.load(std::memory_order_relaxed);
  while (seen < total && !most_held.compare_exchange_weak(seen, total, std::memory_order_relaxed)) {
  }
}

// Must match an earlier charge, or the unsigned count wraps.
void refund(std::size_t bytes) noexcept { held.fetch_sub(bytes, std::memory_order_relaxed); }

}  // namespace analysis_memory

}  // namespace kolve
