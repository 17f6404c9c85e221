// The memory of one Monte Carlo curve at a large trial count: the peak RSS
// and the time of monte_carlo_curve (failure times held as counts) beside the
// same trajectories kept as a list of failure times, sorted and copied for
// the density (the way the curve was built before).
//
//   bench_mc_curve_memory counts|list TRIALS [TREE]
//
// TREE: pand (default; pand(A, B) or pand(B, A) with rates 5 and 2 at
// T = 100, so every trial fails) or spread (an and of four events of rate 1
// at T = 1.5, a quarter of the trials failing late). Prints one line: mode,
// tree, trials, failures, seconds, peak RSS in MB, F(T) and the density at
// T/2. Run each mode in its own process: the peak RSS is the process's.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../kolve-engine/src/montecarlo_internal.hpp"
#include "kolve/curve.hpp"
#include "kolve/montecarlo.hpp"

namespace {

using namespace kolve;

Tree pand_tree() {
  Tree tree;
  tree.top = "T";
  tree.gates = {Gate{"T", GateType::of(GateKind::Or), {"P", "Q"}}, Gate{"P", GateType::of(GateKind::Pand), {"A", "B"}},
                Gate{"Q", GateType::of(GateKind::Pand), {"B", "A"}}};
  tree.events = {BasicEvent{"A", std::nullopt, 5.0, std::nullopt}, BasicEvent{"B", std::nullopt, 2.0, std::nullopt}};
  tree.task_time = 100.0;
  return tree;
}

Tree spread_tree() {
  Tree tree;
  tree.top = "T";
  tree.gates = {Gate{"T", GateType::of(GateKind::And), {"A", "B", "C", "D"}}};
  for (const char* id : {"A", "B", "C", "D"}) tree.events.push_back(BasicEvent{id, std::nullopt, 1.0, std::nullopt});
  tree.task_time = 1.5;
  return tree;
}

CurveSeries listed_curve(const Tree& tree, std::uint32_t trials, const std::vector<double>& times) {
  std::vector<double> failures;
  run_trajectories(tree, compile_tree(tree), *tree.task_time, trials, kMonteCarloSeed, WalkerChoice::Automatic,
                   [&](const TrajectoryOutcome& o) {
                     if (o.failed) failures.push_back(o.time);
                   });
  std::vector<double> sorted = failures;
  std::sort(sorted.begin(), sorted.end());
  CurveSeries series;
  for (double g : times) {
    const auto count = std::upper_bound(sorted.begin(), sorted.end(), g) - sorted.begin();
    series.unreliability.push_back(static_cast<double>(count) / static_cast<double>(trials));
  }
  series.density = monte_carlo_density(times, failures, trials);
  return series;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "counts") != 0 && std::strcmp(argv[1], "list") != 0)) {
    std::fprintf(stderr, "usage: %s counts|list TRIALS [pand|spread]\n", argv[0]);
    return 2;
  }
  const bool counts = std::strcmp(argv[1], "counts") == 0;
  const auto trials = static_cast<std::uint32_t>(std::strtoull(argv[2], nullptr, 10));
  const std::string shape = argc > 3 ? argv[3] : "pand";
  const Tree tree = shape == "spread" ? spread_tree() : pand_tree();
  const std::vector<double> times = time_grid(*tree.task_time, 60);
  const auto start = std::chrono::steady_clock::now();
  CurveSeries series;
  if (counts) {
    auto result = monte_carlo_curve(tree, trials, kMonteCarloSeed, times);
    if (!result.has_value()) {
      std::fprintf(stderr, "the curve was refused\n");
      return 1;
    }
    series = result.value();
  } else {
    series = listed_curve(tree, trials, times);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s %s trials=%u seconds=%.1f peak_rss_mb=%.1f F(T)=%.6f f(T/2)=%.6g\n", argv[1], shape.c_str(), trials,
              seconds, static_cast<double>(usage.ru_maxrss) / 1024.0, series.unreliability.back(),
              (*series.density)[30]);
  return 0;
}
