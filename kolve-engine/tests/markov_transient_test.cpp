// Poisson weights and the uniformization solvers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kolve/markov_chain.hpp"

namespace kolve {
namespace {

// The weights are relative, not normalised: the largest is scaled to 1 and weight_sum carries the
// divisor. For q = 0.5 the terms q^k/k! are 1, 0.5 and 0.125.
TEST(FoxGlynn, TruncationPointsAndMode) {
  const PoissonWeights half = fox_glynn_weights(0.5, kPoissonEpsilon);
  EXPECT_EQ(half.left, 0u);
  EXPECT_EQ(half.right(), 13u);
  EXPECT_EQ(half.weights[0], 1.0);
  EXPECT_EQ(half.weights[1], 0.5);
  EXPECT_EQ(half.weights[2], 0.125);

  const PoissonWeights one = fox_glynn_weights(1.0, kPoissonEpsilon);
  EXPECT_EQ(one.left, 0u);
  EXPECT_EQ(one.right(), 16u);
  // With q = 1 the weights are 1/k!, so their sum approaches e and the first weight divided by it
  // is e^-1.
  EXPECT_NEAR(one.weight_sum, std::exp(1.0), 1e-13);
  EXPECT_NEAR(one.weights[0] / one.weight_sum, std::exp(-1.0), 1e-15);

  const PoissonWeights hundred = fox_glynn_weights(100.0, kPoissonEpsilon);
  EXPECT_EQ(hundred.left, 31u);
  EXPECT_EQ(hundred.right(), 189u);
  EXPECT_EQ(hundred.weights.size(), 159u);
  // Index 0 of weights stands for the count left, so the mode 100 sits at 100 - 31 = 69; 189 - 31
  // + 1 gives the 159 entries.
  EXPECT_EQ(hundred.weights[100 - 31], 1.0);

  for (double q : {0.0, -3.0}) {
    const PoissonWeights none = fox_glynn_weights(q, kPoissonEpsilon);
    EXPECT_EQ(none.weights, std::vector<double>{1.0});
    EXPECT_EQ(none.left, 0u);
    EXPECT_EQ(none.weight_sum, 1.0);
  }
}

// State 0 works, state 1 has failed and has no way out, so the chance of still being in state 0 at
// time t is exp(-rate * t).
StateSpace two_state_chain(double rate) {
  StateSpace s;
  s.states.resize(2);
  s.top_failed = {false, true};
  s.transitions = {{0, 1, rate}};
  s.transition_events = {0};
  return s;
}

TEST(Uniformization, TwoStateChainIsExponential) {
  const StateSpace s = two_state_chain(0.7);
  for (double t : {0.0, 0.3, 1.0, 25.0}) {
    const std::vector<double> p = transient_probabilities(s, t);
    EXPECT_NEAR(p[0], std::exp(-0.7 * t), 1e-14) << t;
    EXPECT_NEAR(p[1], 1.0 - std::exp(-0.7 * t), 1e-14) << t;
  }
}

TEST(Uniformization, SeriesMatchesOneSolvePerTime) {
  // A small chain with a branch: 0 -> 1 -> 3, 0 -> 2 -> 3.
  StateSpace s;
  s.states.resize(4);
  s.top_failed = {false, false, false, true};
  s.transitions = {{0, 1, 1.0}, {0, 2, 2.5}, {1, 3, 0.4}, {2, 3, 3.0}};
  s.transition_events = {0, 1, 1, 0};
  // The times are out of order on purpose of the check: results must come back in the order given,
  // equal to the last bit to a separate solve for each time.
  const std::vector<double> times{0.0, 0.25, 1.0, 4.0, 2.0};
  std::uint64_t steps = 0;
  const auto series = transient_series(s, times, &steps);
  ASSERT_EQ(series.size(), times.size());
  for (std::size_t k = 0; k < times.size(); ++k) EXPECT_EQ(series[k], transient_probabilities(s, times[k]));
  // One run serves the whole series, so the steps are those of the largest time, 4.0, with the
  // largest exit rate, 1.0 + 2.5 = 3.5 out of state 0.
  EXPECT_EQ(steps, fox_glynn_weights(4.0 * 3.5, kPoissonEpsilon).right());
}

// With no transitions the distribution stays on the initial state, also when that is not state 0.
TEST(Uniformization, DegenerateChains) {
  StateSpace single;
  single.states.resize(1);
  single.top_failed = {false};
  EXPECT_EQ(transient_probabilities(single, 3.0), std::vector<double>{1.0});
  StateSpace still;
  still.states.resize(3);
  still.top_failed = {false, false, false};
  still.initial = 1;
  EXPECT_EQ(transient_probabilities(still, 3.0), (std::vector<double>{0.0, 1.0, 0.0}));
}

TEST(Uniformization, RefusesUnboundedStepCounts) {
  const double inf = std::numeric_limits<double>::infinity();
  // The product 1e310 is beyond a double and becomes infinite, so the limit has to catch infinity
  // as well as large finite counts such as the 2e7 of the series below.
  EXPECT_THROW(transient_probabilities(two_state_chain(1e300), 1e10), UniformizationLimitExceeded);
  EXPECT_THROW(transient_probabilities(two_state_chain(inf), 1.0), UniformizationLimitExceeded);
  EXPECT_THROW(transient_series(two_state_chain(2.0), {1.0, 1e7}), UniformizationLimitExceeded);
  EXPECT_NO_THROW(transient_probabilities(two_state_chain(1.0), 1000.0));
  try {
    transient_probabilities(two_state_chain(1e300), 1e10);
  } catch (const UniformizationLimitExceeded& e) {
    // find compares bytes, so this file and the thrown message must use the same encoding.
    EXPECT_NE(std::string(e.what()).find("均匀化"), std::string::npos);
  }
}

}  // namespace
}  // namespace kolve
