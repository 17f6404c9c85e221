// Poisson weights and the transient solution of a chain by uniformization.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "kolve/analysis_limits.hpp"
#include "kolve/markov_chain.hpp"

namespace kolve {

namespace {

// The product is printed to six significant digits, so 1000000.4 reads as 1e+06. The limit is
// spelled out in the text and not taken from kMaxUniformizationProduct, so both have to change
// together.
std::string limit_text(double product) {
  char number[64];
  std::snprintf(number, sizeof number, "%.6g", product);
  return std::string("马尔可夫链均匀化所需步数过多（均匀化速率 × 时间 = ") + number +
         "，上限 1e6），无法精确求解；请缩短任务时间或改用蒙特卡洛";
}

// Sparse one-step operator P = I + Q / rate_u, with the factors formed once.
struct StepOperator {
  std::vector<double> stay;  // 1 - exit[i] / rate_u
  // from, to and move are parallel arrays: entry k of each belongs to the k-th transition of the
  // state space.
  std::vector<std::uint32_t> from;
  std::vector<std::uint32_t> to;
  std::vector<double> move;  // rate / rate_u

  StepOperator(const StateSpace& space, const std::vector<double>& exit, double rate_u) {
    stay.resize(exit.size());
    // Dividing by the largest exit rate keeps every entry between 0 and 1. Exit rates 2 and 4 give
    // stay values 0.5 and 0.
    for (std::size_t i = 0; i < exit.size(); ++i) stay[i] = 1.0 - exit[i] / rate_u;
    from.reserve(space.transitions.size());
    to.reserve(space.transitions.size());
    move.reserve(space.transitions.size());
    for (const Transition& tr : space.transitions) {
      from.push_back(tr.from);
      to.push_back(tr.to);
      move.push_back(tr.rate / rate_u);
    }
  }

  // Computes the row vector product v * P. out must already have the size of v and must be another
  // vector, since the first loop overwrites out before the second has read all of v. Several
  // transitions between the same two states simply add up.
  void apply(const std::vector<double>& v, std::vector<double>& out) const {
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i) out[i] = stay[i] * v[i];
    const std::size_t m = move.size();
    for (std::size_t k = 0; k < m; ++k) out[to[k]] = out[to[k]] + move[k] * v[from[k]];
  }
};

std::vector<double> point_mass(std::size_t n, std::uint32_t at) {
  std::vector<double> v(n, 0.0);
  v[at] = 1.0;
  return v;
}

}  // namespace

UniformizationLimitExceeded::UniformizationLimitExceeded(double product)
    : std::runtime_error(limit_text(product)), product(product) {}

// A product equal to the limit passes. NaN needs the isfinite test, because it compares false with
// any limit.
void check_uniformization_product(double q) {
  if (!std::isfinite(q) || q > kMaxUniformizationProduct) throw UniformizationLimitExceeded(q);
}

// Weights are relative to the one at the mode m = floor(q), which is set to 1, so exp(-q) is never
// formed and cannot underflow. Callers divide by weight_sum. With q = 2 and epsilon = 0.1, m is 2,
// the weights for 0 to 5 are 0.5, 1, 1, 0.667, 0.333, 0.133, left is 0 and the sum is about 3.633.
PoissonWeights fox_glynn_weights(double q, double epsilon) {
  PoissonWeights pw;
  // A zero, negative or NaN product gives the single weight 1 at step 0, which leaves the initial
  // distribution as the answer.
  if (!(q > 0.0) || !std::isfinite(q)) {
    pw.weights = {1.0};
    pw.left = 0;
    pw.weight_sum = 1.0;
    return pw;
  }
  const double floor_q = std::floor(q);
  // Converting a double of 2^64 or more to 64 bits is undefined, so the mode saturates first; the
  // literal itself rounds to 2^64.
  const std::uint64_t m = floor_q >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                            : static_cast<std::uint64_t>(floor_q);

  std::vector<double> right{1.0};
  {
    double h = 1.0;
    std::uint64_t k = m;
    for (;;) {
      h = (q / (static_cast<double>(k) + 1.0)) * h;
      // epsilon must be above zero: h can sink to 0, but 0 < 0 is false and the loop would not
      // end.
      if (h < epsilon) break;
      right.push_back(h);
      ++k;
    }
  }
  std::vector<double> left_desc;  // weights of m-1, m-2, ...
  {
    double h = 1.0;
    for (std::uint64_t k = m; k >= 1; --k) {
      h = h * (static_cast<double>(k) / q);
      if (h < epsilon) break;
      left_desc.push_back(h);
    }
  }
  pw.weights.reserve(left_desc.size() + right.size());
  // The left weights were gathered walking down from the mode, so they go in reversed to make
  // index 0 the weight of step left.
  pw.weights.assign(left_desc.rbegin(), left_desc.rend());
  pw.weights.insert(pw.weights.end(), right.begin(), right.end());
  pw.left = m - left_desc.size();
  // Negative zero is the exact identity of floating-point addition, so the first term is taken
  // over unchanged, sign included.
  double sum = -0.0;
  for (double w : pw.weights) sum = sum + w;
  pw.weight_sum = sum;
  return pw;
}

std::vector<double> exit_rates(const StateSpace& space) {
  // A state with no outgoing transition keeps -0.0, which compares equal to zero and so never
  // raises the uniformization rate.
  std::vector<double> exit(space.states.size(), -0.0);
  for (const Transition& tr : space.transitions) exit[tr.from] = exit[tr.from] + tr.rate;
  return exit;
}

double uniformization_rate(const std::vector<double>& exit) {
  double rate_u = 0.0;
  for (double e : exit)
    if (e > rate_u) rate_u = e;
  return rate_u;
}

// Sums the vectors v * P^j, each times its normalized Poisson weight. Steps before pw.left only
// advance v, because their weights were cut off as negligible.
std::vector<double> transient_probabilities(const StateSpace& space, double t) {
  const std::size_t n = space.states.size();
  if (n == 1) return {1.0};
  const std::vector<double> exit = exit_rates(space);
  const double rate_u = uniformization_rate(exit);
  if (rate_u == 0.0) return point_mass(n, space.initial);

  const double q = t * rate_u;
  check_uniformization_product(q);
  const PoissonWeights pw = fox_glynn_weights(q, kPoissonEpsilon);
  const std::uint64_t right = pw.right();
  const StepOperator step(space, exit, rate_u);

  std::vector<double> v = point_mass(n, space.initial);
  std::vector<double> next(n, 0.0);
  std::vector<double> acc(n, 0.0);
  for (std::uint64_t j = 0; j <= right; ++j) {
    // Polls for cancellation at step 0 and then once in 256 steps.
    if ((j & 255) == 0) throw_if_cancelled();
    if (j >= pw.left) {
      const double w = pw.weights[j - pw.left] / pw.weight_sum;
      for (std::size_t i = 0; i < n; ++i) acc[i] = acc[i] + v[i] * w;
    }
    // The product after the last weight would go unused, so it is skipped.
    if (j < right) {
      step.apply(v, next);
      v.swap(next);
    }
  }
  return acc;
}

// All times share one walk of v, and each time adds in only the steps of its own window. Windows
// ending at 40 and 300 cost 300 operator steps, not 340. steps may be null; otherwise it receives
// the number of operator steps, and 0 on the early returns.
std::vector<std::vector<double>> transient_series(const StateSpace& space, const std::vector<double>& times,
                                                  std::uint64_t* steps) {
  if (steps) *steps = 0;
  const std::size_t n = space.states.size();
  if (n == 1) return std::vector<std::vector<double>>(times.size(), std::vector<double>{1.0});
  const std::vector<double> exit = exit_rates(space);
  const double rate_u = uniformization_rate(exit);
  if (rate_u == 0.0) return std::vector<std::vector<double>>(times.size(), point_mass(n, space.initial));

  // Check every time before any work, so a bad one fails fast.
  for (double t : times) check_uniformization_product(t * rate_u);
  std::vector<PoissonWeights> windows;
  windows.reserve(times.size());
  std::uint64_t right_max = 0;
  for (double t : times) {
    windows.push_back(fox_glynn_weights(t * rate_u, kPoissonEpsilon));
    if (windows.back().right() > right_max) right_max = windows.back().right();
  }
  const StepOperator step(space, exit, rate_u);

  std::vector<double> v = point_mass(n, space.initial);
  std::vector<double> next(n, 0.0);
  std::vector<std::vector<double>> acc(times.size(), std::vector<double>(n, 0.0));
  for (std::uint64_t j = 0; j <= right_max; ++j) {
    if ((j & 255) == 0) throw_if_cancelled();
    for (std::size_t k = 0; k < windows.size(); ++k) {
      const PoissonWeights& pw = windows[k];
      if (j < pw.left || j > pw.right()) continue;
      const double w = pw.weights[j - pw.left] / pw.weight_sum;
      std::vector<double>& a = acc[k];
      for (std::size_t i = 0; i < n; ++i) a[i] = a[i] + v[i] * w;
    }
    if (j < right_max) {
      step.apply(v, next);
      v.swap(next);
      if (steps) ++*steps;
    }
  }
  return acc;
}

}  // namespace kolve
