// Monte Carlo: the generator, reproducibility, the edge cases of trajectories
// and of the curve, and estimates within three standard errors of the exact
// values on the reference trees.
#include <gtest/gtest.h>

#include <cmath>

#include "../src/montecarlo_internal.hpp"
#include "kolve/analyze.hpp"
#include "kolve/curve.hpp"
#include "kolve/montecarlo.hpp"
#include "markov_test_support.hpp"
#include "mef_reader.hpp"
#include "tree_builders.hpp"
#include "tree_roads.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;
using K = GateKind;

BasicEvent rated(std::string id, double rate, std::optional<double> dormancy = {}) {
  return BasicEvent{std::move(id), std::nullopt, rate, dormancy};
}

MonteCarloEstimate estimate_of(const Tree& tree, std::uint32_t trials) {
  auto r = monte_carlo_top_probability(tree, trials, kMonteCarloSeed);
  if (!r.has_value()) {
    ADD_FAILURE() << "Monte Carlo refused the tree";
    return {};
  }
  return r.value();
}

::testing::AssertionResult within_three_errors(const MonteCarloEstimate& e, double exact) {
  if (std::fabs(e.p - exact) <= 3.0 * e.std_error + 1e-15) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "estimate " << e.p << " +- " << e.std_error << ", exact " << exact;
}

TEST(SplitMix64, KnownSequenceAndUnitRange) {
  // The reference sequence of SplitMix64 from seed 0.
  SplitMix64 g(0);
  EXPECT_EQ(g.next(), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(g.next(), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(g.next(), 0x06c45d188009454fULL);
  SplitMix64 u(kMonteCarloSeed);
  for (int i = 0; i < 10000; ++i) {
    const double x = u.next_unit();
    ASSERT_GT(x, 0.0);
    ASSERT_LE(x, 1.0);
  }
}

TEST(MonteCarlo, RepeatedRequestsAreIdenticalAndDefaultTrialsAre200000) {
  Tree tree = make_tree("T", {gate("T", K::Or, {"A"})}, {ev("A", 0.3)}, {}, 2.0);
  auto first = monte_carlo_quantitative(tree);
  auto second = monte_carlo_quantitative(tree);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first.value(), second.value());
  tree.mc_trials = 0;
  EXPECT_EQ(monte_carlo_quantitative(tree).value(), first.value());
  EXPECT_EQ(monte_carlo_trials(tree), 200000u);
  const MonteCarloEstimate explicit_default = estimate_of(tree, 200000);
  EXPECT_EQ(first.value().top_probability, explicit_default.p);
  EXPECT_EQ(first.value().top_probability_std_error, explicit_default.std_error);
  EXPECT_TRUE(within_three_errors(explicit_default, 0.3));
  EXPECT_EQ(first.value().mttf, Mttf::not_applicable());
  EXPECT_TRUE(first.value().birnbaum.empty());
  EXPECT_TRUE(first.value().cut_set_probability.empty());

  // The curve of the same event: F(t) is about 1 - 0.7^(t/T).
  auto curve = analyze_curve_engine(
      [&] {
        Tree mc = tree;
        mc.solve_method = SolveMethod::MonteCarlo;
        return mc;
      }(),
      4);
  ASSERT_TRUE(curve.has_value());
  ASSERT_EQ(curve.value().size(), 5u);
  for (const CurvePoint& p : curve.value()) {
    EXPECT_NEAR(p.unreliability, 1.0 - std::pow(0.7, p.t / 2.0), 0.005) << p.t;
    ASSERT_TRUE(p.density);
  }
}

TEST(MonteCarlo, OneTrialAndCertainEvents) {
  Tree tree = make_tree("T", {gate("T", K::Or, {"A", "B"})}, {ev("A", 0.5), ev("B", 0.5)}, {}, 1.0);
  const MonteCarloEstimate one = estimate_of(tree, 1);
  EXPECT_TRUE(one.p == 0.0 || one.p == 1.0);
  EXPECT_EQ(one.std_error, 0.0);

  // A prob of 1 fails at time 0 in every trial.
  tree.events[0].prob = 1.0;
  const MonteCarloEstimate sure = estimate_of(tree, 500);
  EXPECT_EQ(sure.p, 1.0);
  EXPECT_EQ(sure.std_error, 0.0);
  auto series = monte_carlo_curve(tree, 500, kMonteCarloSeed, time_grid(1.0, 3));
  ASSERT_TRUE(series.has_value());
  for (double f : series.value().unreliability) EXPECT_EQ(f, 1.0);
  for (double d : *series.value().density) EXPECT_EQ(d, 0.0);

  // Rate 0 never fails, whatever its prob; nor does a cold standby no spare
  // gate uses.
  Tree never = make_tree("T", {gate("T", K::Or, {"A", "S"}), gate("G", K::Spare, {"P", "S"}), gate("H", K::Or, {"P"})},
                         {BasicEvent{"A", 0.9, 0.0, {}}, rated("P", 0.0), rated("S", 5.0, 0.0)}, {}, 1.0);
  EXPECT_EQ(estimate_of(never, 1000).p, 0.0);
  auto flat = monte_carlo_curve(never, 1000, kMonteCarloSeed, time_grid(1.0, 2));
  ASSERT_TRUE(flat.has_value());
  EXPECT_EQ(flat.value().unreliability, std::vector<double>(3, 0.0));
  EXPECT_EQ(*flat.value().density, std::vector<double>(3, 0.0));

  // An empty list of times gives two empty lists.
  auto empty = monte_carlo_curve(tree, 10, kMonteCarloSeed, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty.value().unreliability.empty());
  EXPECT_TRUE(empty.value().density->empty());
}

TEST(MonteCarlo, DensityFollowsTheCurve) {
  // One event of rate 1: f(t) = e^-t; the reflected kernel keeps the mass
  // near 0, so the estimate is close at both ends.
  Tree tree = make_tree("T", {gate("T", K::Or, {"A"})}, {rated("A", 1.0)}, {}, 2.0);
  auto series = monte_carlo_curve(tree, 50000, kMonteCarloSeed, time_grid(2.0, 8));
  ASSERT_TRUE(series.has_value());
  const std::vector<double> times = time_grid(2.0, 8);
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_NEAR(series.value().unreliability[i], 1.0 - std::exp(-times[i]), 0.01) << times[i];
    if (i > 0 && i + 1 < times.size()) {
      EXPECT_NEAR((*series.value().density)[i], std::exp(-times[i]), 0.08) << times[i];
    }
  }
  // One failed trial only: density 0.
  EXPECT_EQ(monte_carlo_density({0.0, 1.0}, {0.5}, 10), std::vector<double>(2, 0.0));
  // Equal failure times: no bandwidth, density 0.
  EXPECT_EQ(monte_carlo_density({0.0, 1.0}, {0.5, 0.5, 0.5}, 10), std::vector<double>(2, 0.0));
}

TEST(MonteCarlo, Refusals) {
  Tree tree = make_tree("T", {gate("T", K::Or, {"A"})}, {rated("A", 1.0)});
  auto r = monte_carlo_top_probability(tree, 10, kMonteCarloSeed);
  ASSERT_TRUE(r.has_validation_errors());
  EXPECT_EQ(r.validation_errors()[0].kind, ValidationErrorKind::MissingTaskTime);

  // 17 spare gates: too_many_states with their count.
  std::vector<Gate> gates{gate("T", K::Or, {})};
  std::vector<BasicEvent> events;
  for (int i = 0; i < 17; ++i) {
    gates.push_back(gate(numbered("S", i), K::Spare, {numbered("p", i), numbered("q", i)}));
    gates[0].inputs.push_back(numbered("S", i));
    events.push_back(rated(numbered("p", i), 1.0));
    events.push_back(rated(numbered("q", i), 1.0, 0.5));
  }
  Tree spares = make_tree("T", gates, events, {}, 1.0);
  auto s = monte_carlo_top_probability(spares, 10, kMonteCarloSeed);
  ASSERT_TRUE(s.has_validation_errors());
  EXPECT_EQ(s.validation_errors(), ValidationErrors{ValidationError::too_many_states(StateLimit::Spares, 17)});
  EXPECT_TRUE(monte_carlo_curve(spares, 10, kMonteCarloSeed, {0.0}).has_validation_errors());
}

TEST(MonteCarlo, WideAndWordWalkersDrawTheSameTrajectories) {
  // A static tree that fits the words: the multi-word walker must give the
  // same outcome in every trial.
  std::vector<std::string> ids;
  std::vector<BasicEvent> events;
  for (int i = 0; i < 12; ++i) {
    ids.push_back(numbered("e", i));
    events.push_back(i % 3 == 0 ? ev(ids.back(), 0.2) : rated(ids.back(), 0.1 + 0.05 * i));
  }
  events[5].prob = 1.0;
  events[5].rate.reset();
  Tree tree = make_tree("T",
                        {gate("T", K::Or, {"V", "A"}), gate("V", K::Vote, {"e0", "e1", "e2", "e3", "e4"}, 3),
                         gate("A", K::And, {"e5", "e6", "I"}), gate("I", K::Inhibit, {"e7", "O"}),
                         gate("O", K::Or, {"e8", "e9", "e10", "e11"})},
                        events, {}, 3.0);
  std::vector<TrajectoryOutcome> words, wide;
  ASSERT_FALSE(run_trajectories(tree, 3.0, 3000, kMonteCarloSeed, WalkerChoice::Words,
                                [&](const TrajectoryOutcome& o) { words.push_back(o); }));
  ASSERT_FALSE(run_trajectories(tree, 3.0, 3000, kMonteCarloSeed, WalkerChoice::Wide,
                                [&](const TrajectoryOutcome& o) { wide.push_back(o); }));
  ASSERT_EQ(words.size(), wide.size());
  std::size_t failed = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    ASSERT_EQ(words[i].failed, wide[i].failed) << i;
    if (words[i].failed) {
      ++failed;
      ASSERT_EQ(words[i].time, wide[i].time) << i;
    }
  }
  EXPECT_GT(failed, 100u);
  EXPECT_LT(failed, 2900u);
}

std::vector<TrajectoryOutcome> outcomes(const Tree& tree, WalkerChoice choice, std::uint32_t trials) {
  std::vector<TrajectoryOutcome> out;
  auto refusal = run_trajectories(tree, *tree.task_time, trials, kMonteCarloSeed, choice,
                                  [&](const TrajectoryOutcome& o) { out.push_back(o); });
  EXPECT_FALSE(refusal);
  return out;
}

void expect_same_trajectories(const std::vector<TrajectoryOutcome>& a, const std::vector<TrajectoryOutcome>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].failed, b[i].failed) << "trial " << i;
    if (a[i].failed) {
      ASSERT_EQ(a[i].time, b[i].time) << "trial " << i;
    }
  }
}

// The multi-word walker of dynamic trees follows the words' step rule draw
// for draw on every reference tree that fits one word.
TEST(MonteCarlo, WideDynamicWalkerMatchesTheWordsOnReferenceTrees) {
  for (const char* name :
       {"and",    "or",     "voting", "voting4", "pand", "fdep", "fdep2", "fdep3", "fdep5", "fdep6",     "spare",
        "spare2", "spare3", "spare6", "spare7",  "seq",  "seq2", "seq4",  "seq5",  "mutex", "symmetry6", "mcs"}) {
    SCOPED_TRACE(name);
    const Tree tree = load_dft(name, 1.5);
    const auto words = outcomes(tree, WalkerChoice::Words, 2000);
    expect_same_trajectories(words, outcomes(tree, WalkerChoice::WideDynamic, 2000));
  }
  // Prob-only events, one failed from the start, house events and a gate
  // trigger.
  Tree mixed = make_tree("T",
                         {gate("T", K::Or, {"P", "S"}), gate("P", K::Pand, {"a", "G"}), gate("G", K::And, {"b", "h"}),
                          gate("S", K::Spare, {"c", "d"}), gate("F", K::Fdep, {"G", "c"})},
                         {ev("a", 0.4), rated("b", 0.7), rated("c", 0.2), rated("d", 0.5, 0.3), ev("z", 1.0)},
                         {HouseEvent{"h", true}}, 2.0);
  expect_same_trajectories(outcomes(mixed, WalkerChoice::Words, 3000),
                           outcomes(mixed, WalkerChoice::WideDynamic, 3000));
}

TEST(MonteCarlo, DynamicTreesOfMoreThan64Events) {
  // pand(A, B) or an and of 68 events that practically never all fail.
  std::vector<std::string> ids;
  std::vector<BasicEvent> events{rated("A", 1.0), rated("B", 2.0)};
  for (int i = 0; i < 68; ++i) {
    ids.push_back(numbered("x", i));
    events.push_back(rated(ids.back(), 0.01));
  }
  Tree tree = make_tree("T", {gate("T", K::Or, {"P", "X"}), gate("P", K::Pand, {"A", "B"}), gate("X", K::And, ids)},
                        events, {}, 1.0);
  const double exact = 1.0 / 3.0 * (1.0 - std::exp(-3.0)) - std::exp(-2.0) * (1.0 - std::exp(-1.0));
  const MonteCarloEstimate e = estimate_of(tree, 20000);
  EXPECT_TRUE(within_three_errors(e, exact));
  EXPECT_EQ(estimate_of(tree, 20000), e);
  // The whole analysis: the chain refuses, auto answers by Monte Carlo.
  tree.mc_trials = 20000;
  auto analysis = analyze_tree_engine(tree);
  ASSERT_TRUE(analysis.has_value());
  ASSERT_TRUE(analysis.value().quantitative);
  EXPECT_EQ(analysis.value().quantitative->top_probability, e.p);
  EXPECT_TRUE(analysis.value().cut_sequences_approximate);
  // The words refuse the tree when asked to walk it.
  EXPECT_TRUE(run_trajectories(tree, 1.0, 10, kMonteCarloSeed, WalkerChoice::Words, [](const TrajectoryOutcome&) {}));
}

// Static reference trees (p = 0.01 for every event), including trees of
// more than 64 events that only the multi-word walker can simulate.
TEST(MonteCarlo, AraliaTreesWithinThreeStandardErrors) {
  struct Row {
    const char* name;
    double exact;
  };
  const Row rows[] = {{"chinese", 1.17058e-03}, {"baobab2", 7.13018e-04}, {"das9201", 1.34237e-02},
                      {"das9206", 2.29687e-01}, {"ftr10", 4.48677e-01},   {"isp9606", 5.43174e-02}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Tree tree = read_mef_file(std::string(KOLVE_FIXTURES_DIR) + "/aralia/" + row.name + ".xml");
    tree.task_time = 1.0;
    const MonteCarloEstimate e = estimate_of(tree, 20000);
    EXPECT_GT(e.p, 0.0);
    EXPECT_TRUE(within_three_errors(e, row.exact));
    EXPECT_EQ(estimate_of(tree, 20000), e);
  }
}

// Dynamic reference trees (and the static ones of that folder) against
// their exact values.
TEST(MonteCarlo, GalileoTreesWithinThreeStandardErrors) {
  const char* names[] = {"and",   "or",    "voting", "voting2", "voting4", "pand",   "fdep",      "fdep2",
                         "fdep3", "fdep5", "fdep6",  "spare",   "spare2",  "spare3", "spare6",    "spare7",
                         "seq",   "seq2",  "seq3",   "seq4",    "seq5",    "mutex",  "symmetry6", "mcs"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const Tree tree = load_dft(name, 1.0);
    auto curve = analyze_curve_engine(tree, 1);
    ASSERT_TRUE(curve.has_value());
    const double exact = curve.value().back().unreliability;
    const MonteCarloEstimate e = estimate_of(tree, 20000);
    EXPECT_TRUE(within_three_errors(e, exact));
    if (exact == 0.0) {
      EXPECT_EQ(e.p, 0.0);
    }
  }
}

}  // namespace
}  // namespace kolve
