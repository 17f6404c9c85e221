// The heap a Monte Carlo curve takes, counted by this program's own
// operator new: it stays within the counts charged to the analyses' budget
// however many trials fail (a list of failure times would take 8 bytes a
// failure, 32 MB here, and copies of it on top).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "kolve/analysis_limits.hpp"
#include "kolve/curve.hpp"
#include "kolve/montecarlo.hpp"

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> highest{0};

void* counted(std::size_t size) {
  void* p = std::malloc(size + sizeof(std::max_align_t));
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = size;
  const std::size_t now = live.fetch_add(size) + size;
  std::size_t seen = highest.load();
  while (now > seen && !highest.compare_exchange_weak(seen, now)) {
  }
  return static_cast<char*>(p) + sizeof(std::max_align_t);
}

void uncounted(void* p) noexcept {
  if (p == nullptr) return;
  char* start = static_cast<char*>(p) - sizeof(std::max_align_t);
  live.fetch_sub(*reinterpret_cast<std::size_t*>(start));
  std::free(start);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace kolve {
namespace {

TEST(MonteCarloCurveHeap, StaysWithinTheChargedCountsWhenEveryTrialFails) {
  // pand(A, B) or pand(B, A): both events fail long before the horizon, so
  // every one of the four million trials is a failure time.
  Tree tree;
  tree.top = "T";
  tree.gates = {Gate{"T", GateType::of(GateKind::Or), {"P", "Q"}}, Gate{"P", GateType::of(GateKind::Pand), {"A", "B"}},
                Gate{"Q", GateType::of(GateKind::Pand), {"B", "A"}}};
  tree.events = {BasicEvent{"A", std::nullopt, 5.0, std::nullopt}, BasicEvent{"B", std::nullopt, 2.0, std::nullopt}};
  tree.task_time = 100.0;
  const std::vector<double> grid = time_grid(100.0, 200);

  analysis_memory::reset_peak();
  const std::size_t before = live.load();
  highest.store(before);
  auto series = monte_carlo_curve(tree, 4000000, kMonteCarloSeed, grid);
  ASSERT_TRUE(series.has_value());
  EXPECT_EQ(series.value().unreliability.back(), 1.0);
  const std::size_t taken = highest.load() - before;
  const std::uint64_t charged = analysis_memory::peak();
  ASSERT_GT(charged, 0u);
  // The charged counts, the model and the two answer lists; nothing that
  // grows with the trials.
  EXPECT_LT(taken, charged + (std::size_t{256} << 10)) << "heap " << taken << " charged " << charged;
}

}  // namespace
}  // namespace kolve
