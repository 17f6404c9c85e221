// Monte Carlo estimates of the top probability and of the unreliability curve:
// trajectories of the tree's Markov model, drawn from a SplitMix64 generator
// with a fixed seed, so a repeated request gives the same numbers.
#pragma once

#include <cstdint>
#include <vector>

#include "kolve/analyze.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/markov.hpp"
#include "kolve/model.hpp"
#include "kolve/results.hpp"

namespace kolve {

inline constexpr std::uint64_t kMonteCarloSeed = 0x123456789abcdef0ULL;
inline constexpr std::uint32_t kDefaultMonteCarloTrials = 200000;

// mc_trials when present and not 0, else 200000.
std::uint32_t monte_carlo_trials(const Tree& tree);

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // A double in (0, 1], never 0.
  double next_unit();
  std::uint64_t state() const { return state_; }

 private:
  std::uint64_t state_;
};

struct TrajectoryOutcome {
  bool failed = false;
  double time = 0.0;  // meaningful when failed
};

struct MonteCarloEstimate {
  double p = 0.0;
  double std_error = 0.0;
  friend bool operator==(const MonteCarloEstimate&, const MonteCarloEstimate&) = default;
};

// Both validate the tree first; missing_task_time without a usable task
// time; too_many_states past 16 spare gates (count = spare gates), 64 pand
// gates or 14 standbys of one spare gate. Any number of events is simulated:
// on the Markov model's 64-bit words when they hold the events, else on
// multi-word failed sets with the same draws and the same rules.
EngineResult<MonteCarloEstimate> monte_carlo_top_probability(const Tree& tree, std::uint32_t trials,
                                                             std::uint64_t seed);
EngineResult<CurveSeries> monte_carlo_curve(const Tree& tree, std::uint32_t trials, std::uint64_t seed,
                                            const std::vector<double>& times);

// On a validated tree and its graph, with the tree's trial count and the
// fixed seed: the estimate as a Quantitative (five empty lists, mttf
// not_applicable), and the curve (monte_carlo_series is declared in
// curve.hpp). missing_task_time without a usable task time.
EngineResult<Quantitative> monte_carlo_quantitative(const Tree& tree, const CompiledTree& graph);

// Reflected Gaussian kernel sum at each time: factor * sum over the failure
// times (trial order) of exp(-z2^2/2) + exp(-z1^2/2).
std::vector<double> kernel_density(const std::vector<double>& times, const std::vector<double>& failure_times,
                                   double bandwidth, double factor);

// The density estimate of the curve from the failure times of `trials`
// trials (0 everywhere with fewer than two failures or no usable bandwidth).
std::vector<double> monte_carlo_density(const std::vector<double>& times, const std::vector<double>& failure_times,
                                        std::uint32_t trials);

}  // namespace kolve
