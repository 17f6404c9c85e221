// The Monte Carlo curve from counts against the same trajectories kept as a
// list of failure times: the unreliability is equal, the density within one
// standard error of the list's kernel estimate, on trees whose failure times
// spread, bunch near 0 or come late.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../src/failure_time_counts.hpp"
#include "../src/montecarlo_internal.hpp"
#include "kolve/analysis_limits.hpp"
#include "kolve/curve.hpp"
#include "kolve/montecarlo.hpp"
#include "tree_builders.hpp"
#include "tree_roads.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;
using K = GateKind;

BasicEvent rated(std::string id, double rate, std::optional<double> dormancy = {}) {
  return BasicEvent{std::move(id), std::nullopt, rate, dormancy};
}

std::vector<double> failure_times_of(const Tree& tree, std::uint32_t trials) {
  std::vector<double> times;
  auto refusal = run_trajectories(tree, *tree.task_time, trials, kMonteCarloSeed, WalkerChoice::Automatic,
                                  [&](const TrajectoryOutcome& o) {
                                    if (o.failed) times.push_back(o.time);
                                  });
  EXPECT_FALSE(refusal.has_value());
  return times;
}

// The bandwidth the list of failure times gives.
double bandwidth_of(const std::vector<double>& failures) {
  const double m = static_cast<double>(failures.size());
  double total = -0.0;
  for (double x : failures) total += x;
  const double mean = total / m;
  double ss = -0.0;
  for (double x : failures) ss += (x - mean) * (x - mean);
  const double sd = std::sqrt(ss / (m - 1.0));
  std::vector<double> sorted = failures;
  std::sort(sorted.begin(), sorted.end());
  const auto at = [&](double f) { return sorted[static_cast<std::size_t>(std::round(f * (m - 1.0)))]; };
  const double iqr = at(0.75) - at(0.25);
  const double spread = iqr > 0.0 ? std::fmin(sd, iqr / 1.34) : sd;
  return std::pow(m, -0.2) * (0.9 * spread);
}

// The standard error of the kernel estimate at g: the spread of the trials'
// own kernel terms (0 for a trial that did not fail) over sqrt(N).
double density_std_error(const std::vector<double>& failures, double h, double g, double trials) {
  const double scale = 1.0 / (h * 2.5066282746310002);
  double sum = 0.0;
  double squares = 0.0;
  for (double t : failures) {
    const double z1 = (g - t) / h;
    const double z2 = (t + g) / h;
    const double c = scale * (std::exp(-0.5 * z1 * z1) + std::exp(-0.5 * z2 * z2));
    sum += c;
    squares += c * c;
  }
  const double mean = sum / trials;
  return std::sqrt(std::max(0.0, squares / trials - mean * mean) / trials);
}

struct CurveCase {
  const char* name;
  Tree tree;
  std::uint32_t trials;
};

TEST(MonteCarloCounts, CurveMatchesTheListOfFailureTimesWithinItsStandardError) {
  std::vector<CurveCase> cases;
  cases.push_back({"one rated event", make_tree("T", {gate("T", K::Or, {"A"})}, {rated("A", 1.0)}, {}, 2.0), 40000});
  // Every trial fails: both events always fail before the horizon, in order
  // or not, and the top is an or of the two orders.
  cases.push_back(
      {"pand that always fails",
       make_tree("T", {gate("T", K::Or, {"P", "Q"}), gate("P", K::Pand, {"A", "B"}), gate("Q", K::Pand, {"B", "A"})},
                 {rated("A", 3.0), rated("B", 0.5)}, {}, 60.0),
       40000});
  cases.push_back(
      {"failures bunched near 0", make_tree("T", {gate("T", K::Or, {"A"})}, {rated("A", 400.0)}, {}, 1.0), 40000});
  cases.push_back({"constant rates from probabilities",
                   make_tree("T", {gate("T", K::And, {"A", "B"})}, {ev("A", 0.6), ev("B", 0.7)}, {}, 5.0), 40000});
  cases.push_back({"spare with a warm standby",
                   make_tree("T", {gate("T", K::Spare, {"P", "S"})}, {rated("P", 2.0), rated("S", 1.0, 0.3)}, {}, 3.0),
                   30000});
  cases.push_back({"late failures of a long chain",
                   make_tree("T", {gate("T", K::And, {"A", "B", "C", "D"})},
                             {rated("A", 1.0), rated("B", 1.0), rated("C", 1.0), rated("D", 1.0)}, {}, 1.5),
                   40000});

  for (const CurveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const double horizon = *c.tree.task_time;
    std::vector<double> times = time_grid(horizon, 40);
    // Points out of order and repeated count like any other.
    times.push_back(horizon / 3.0);
    times.push_back(0.0);
    auto series = monte_carlo_curve(c.tree, c.trials, kMonteCarloSeed, times);
    ASSERT_TRUE(series.has_value());

    const std::vector<double> failures = failure_times_of(c.tree, c.trials);
    ASSERT_GE(failures.size(), 100u);
    std::vector<double> sorted = failures;
    std::sort(sorted.begin(), sorted.end());
    const double n = static_cast<double>(c.trials);
    const std::vector<double> listed = monte_carlo_density(times, failures, c.trials);
    const double h = bandwidth_of(failures);
    for (std::size_t i = 0; i < times.size(); ++i) {
      const double g = times[i];
      const auto below = std::upper_bound(sorted.begin(), sorted.end(), g) - sorted.begin();
      EXPECT_EQ(series.value().unreliability[i], static_cast<double>(below) / n) << g;
      const double error = density_std_error(failures, h, g, n);
      EXPECT_NEAR((*series.value().density)[i], listed[i], error + 1e-12) << g;
    }
    // The same request gives the same numbers.
    EXPECT_EQ(monte_carlo_curve(c.tree, c.trials, kMonteCarloSeed, times).value(), series.value());
  }
}

TEST(MonteCarloCounts, MemoryIsChargedToTheBudgetAndDoesNotGrowWithTrials) {
  const std::vector<double> grid = time_grid(10.0, 200);
  std::size_t small = 0;
  std::size_t large = 0;
  {
    FailureTimeCounts counts(grid, 10.0);
    small = counts.bytes();
    EXPECT_GE(analysis_memory::in_use(), small);
    for (int i = 0; i < 100000; ++i) counts.add(10.0 * (i % 997) / 997.0);
    large = counts.bytes();
  }
  EXPECT_EQ(small, large);
  // Bounded by the bins of the horizon (2^-12 wide over 40 octaves) and the
  // points, about 0.7 MB.
  EXPECT_LT(small, std::size_t{1} << 20);

  // A budget below the counts refuses the curve with the out-of-memory error
  // instead of taking the memory.
  Tree tree = make_tree("T", {gate("T", K::Or, {"A"})}, {rated("A", 1.0)}, {}, 10.0);
  const std::uint64_t before = analysis_memory::in_use();
  analysis_memory::set_budget(before + small / 2);
  EXPECT_THROW((void)monte_carlo_curve(tree, 1000, kMonteCarloSeed, grid), std::bad_alloc);
  analysis_memory::set_budget(0);
  EXPECT_EQ(analysis_memory::in_use(), before);
}

}  // namespace
}  // namespace kolve
