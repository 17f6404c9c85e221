// Monte Carlo estimates: the top probability with its standard error, and
// the empirical unreliability curve with a reflected kernel density.
#include "kolve/montecarlo.hpp"

#include <algorithm>
#include <cmath>

#include "kolve/analysis_limits.hpp"
#include "kolve/checked_tree.hpp"
#include "kolve/curve.hpp"
#include "failure_time_counts.hpp"
#include "montecarlo_internal.hpp"

namespace kolve {

namespace {

// Both estimators call this before they dereference the task time. The negated comparison also
// turns away NaN, which a plain test for values at or below zero would let through.
std::optional<ValidationErrors> missing_task_time(const Tree& tree) {
  if (!tree.task_time || !(*tree.task_time > 0.0)) return ValidationErrors{ValidationError::missing_task_time()};
  return std::nullopt;
}

EngineResult<MonteCarloEstimate> estimate(const Tree& tree, const CompiledTree& graph, std::uint32_t trials,
                                          std::uint64_t seed) {
  if (auto errors = missing_task_time(tree)) return *errors;
  std::uint64_t hits = 0;
  auto refusal = run_trajectories(tree, graph, *tree.task_time, trials, seed, WalkerChoice::Automatic,
                                  [&](const TrajectoryOutcome& o) { hits += o.failed ? 1 : 0; });
  if (refusal) return ValidationErrors{*refusal};
  // With zero trials the divisor becomes one, so the result is p = 0 with error 0 instead of 0/0.
  const double n = static_cast<double>(std::max<std::uint32_t>(trials, 1));
  MonteCarloEstimate estimate;
  estimate.p = static_cast<double>(hits) / n;
  // Binomial standard error: 100 hits in 1000 trials give p = 0.1 and an error of about 0.0095. It
  // comes out as zero when no trial failed or all of them did.
  estimate.std_error = std::sqrt(((1.0 - estimate.p) * estimate.p) / n);
  return estimate;
}

EngineResult<CurveSeries> curve(const Tree& tree, const CompiledTree& graph, std::uint32_t trials, std::uint64_t seed,
                                const std::vector<double>& times) {
  if (auto errors = missing_task_time(tree)) return *errors;
  // Counts, not a list of times: the memory stays bounded by the points and
  // the horizon's bins whatever the trial count.
  FailureTimeCounts counts(times, *tree.task_time);
  auto refusal = run_trajectories(tree, graph, *tree.task_time, trials, seed, WalkerChoice::Automatic,
                                  [&](const TrajectoryOutcome& o) {
                                    // Surviving trajectories carry 0.0 as their time, so adding
                                    // them would put false failures at the origin. They enter only
                                    // through the trial total passed to the two calls below.
                                    if (o.failed) counts.add(o.time);
                                  });
  if (refusal) return ValidationErrors{*refusal};
  CurveSeries series;
  series.unreliability = counts.unreliability(trials);
  series.density = counts.density(trials);
  return series;
}

}  // namespace

std::uint32_t monte_carlo_trials(const Tree& tree) {
  // A stored count of zero is treated like an absent one.
  return tree.mc_trials && *tree.mc_trials != 0 ? *tree.mc_trials : kDefaultMonteCarloTrials;
}

EngineResult<MonteCarloEstimate> monte_carlo_top_probability(const Tree& tree, std::uint32_t trials,
                                                             std::uint64_t seed) {
  CheckedTree checked = check_tree(tree);
  if (!checked.errors.empty()) return std::move(checked.errors);
  return estimate(tree, checked.graph, trials, seed);
}

// Each sample adds a Gaussian bump at its own time and a mirrored one at minus that time, which
// folds back the mass that would fall below zero; at g = 0 the two terms are equal. All scaling
// comes in through the factor, and the bandwidth must not be zero.
std::vector<double> kernel_density(const std::vector<double>& times, const std::vector<double>& failure_times,
                                   double bandwidth, double factor) {
  std::vector<double> density;
  density.reserve(times.size());
  for (double g : times) {
    throw_if_cancelled();
    double sum = -0.0;
    for (double time : failure_times) {
      const double z1 = (g - time) / bandwidth;
      const double z2 = (time + g) / bandwidth;
      sum = sum + (std::exp((z2 * -0.5) * z2) + std::exp((z1 * -0.5) * z1));
    }
    density.push_back(factor * sum);
  }
  return density;
}

std::vector<double> monte_carlo_density(const std::vector<double>& times, const std::vector<double>& failure_times,
                                        std::uint32_t trials) {
  const std::size_t m = failure_times.size();
  // The sample deviation below divides by m - 1, and the quartiles index into the sorted samples,
  // so fewer than two failures give a flat zero density.
  if (m <= 1) return std::vector<double>(times.size(), 0.0);
  const double md = static_cast<double>(m);
  double total = -0.0;
  for (double x : failure_times) total = total + x;
  const double mean = total / md;
  double ss = -0.0;
  for (double x : failure_times) ss = ss + (x - mean) * (x - mean);
  const double sd = std::sqrt(ss / (md - 1.0));

  std::vector<double> sorted = failure_times;
  std::sort(sorted.begin(), sorted.end());
  // Nearest rank without interpolation: with 6 samples, 0.75 * 5 = 3.75 picks index 4 and 0.25 * 5
  // = 1.25 picks index 1.
  const auto at = [&](double fraction) { return sorted[static_cast<std::size_t>(std::round(fraction * (md - 1.0)))]; };
  const double iqr = at(0.75) - at(0.25);
  // If the middle half of the samples coincides, the interquartile range is zero and would
  // collapse the bandwidth, so the deviation is used alone.
  const double spread = iqr > 0.0 ? std::fmin(sd, iqr / 1.34) : sd;
  // 32 samples give 32^-0.2 = 0.5, so a spread of 2 yields h = 0.5 * 1.8 = 0.9.
  const double h = std::pow(md, -0.2) * (0.9 * spread);
  // Identical failure times leave no spread and h = 0, which kernel_density would divide by.
  if (!(std::isfinite(h) && h > 0.0)) return std::vector<double>(times.size(), 0.0);
  const double n = static_cast<double>(std::max<std::uint32_t>(trials, 1));
  // Dividing by the trials, not by the failures, scales the area under the curve to the failed
  // share: about 0.2 for 200 failures in 1000 trials.
  const double factor = 1.0 / ((h * 2.5066282746310002) * n);
  return kernel_density(times, failure_times, h, factor);
}

EngineResult<CurveSeries> monte_carlo_curve(const Tree& tree, std::uint32_t trials, std::uint64_t seed,
                                            const std::vector<double>& times) {
  CheckedTree checked = check_tree(tree);
  if (!checked.errors.empty()) return std::move(checked.errors);
  return curve(tree, checked.graph, trials, seed, times);
}

EngineResult<Quantitative> monte_carlo_quantitative(const Tree& tree, const CompiledTree& graph) {
  EngineResult<MonteCarloEstimate> found = estimate(tree, graph, monte_carlo_trials(tree), kMonteCarloSeed);
  if (found.has_validation_errors()) return found.validation_errors();
  if (found.has_failure()) return found.failure();
  Quantitative quantitative;
  quantitative.top_probability = found.value().p;
  quantitative.top_probability_std_error = found.value().std_error;
  // Trajectories stop at the task time, so later failures are unseen and a mean lifetime cannot be
  // taken from them.
  quantitative.mttf = Mttf::not_applicable();
  return quantitative;
}

// Uses the same trial count and seed as monte_carlo_quantitative, so for one tree and graph the
// curve and the top probability rest on the same trajectories.
EngineResult<CurveSeries> monte_carlo_series(const Tree& tree, const CompiledTree& graph,
                                             const std::vector<double>& times) {
  return curve(tree, graph, monte_carlo_trials(tree), kMonteCarloSeed, times);
}

}  // namespace kolve
