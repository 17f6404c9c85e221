// analyze_curve_engine: grid, errors, the static road and the choice of solver.
#include <gtest/gtest.h>

#include <cmath>

#include "kolve/analyze.hpp"
#include "kolve/build.hpp"
#include "kolve/curve.hpp"
#include "kolve/markov.hpp"
#include "markov_test_support.hpp"
#include "tree_builders.hpp"
#include "tree_roads.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;

TEST(AnalyzeCurve, GridAndPointCount) {
  const Tree tree = make_tree("T", {gate("T", GateKind::Or, {"a"})}, {rated("a", 0.4)}, {}, 3.0);
  auto two = analyze_curve_engine(tree, 0);
  ASSERT_TRUE(two.has_value());
  ASSERT_EQ(two.value().size(), 2u);
  EXPECT_EQ(two.value()[0].t, 0.0);
  EXPECT_EQ(two.value()[1].t, 3.0);
  auto many = analyze_curve_engine(tree, 60);
  ASSERT_TRUE(many.has_value());
  ASSERT_EQ(many.value().size(), 61u);
  const std::vector<double> grid = time_grid(3.0, 60);
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const CurvePoint& p = many.value()[i];
    EXPECT_EQ(p.t, (static_cast<double>(i) * 3.0) / 60.0);
    EXPECT_NEAR(p.unreliability, 1.0 - std::exp(-0.4 * p.t), 1e-15);
    ASSERT_TRUE(p.density);
    EXPECT_NEAR(*p.density, 0.4 * std::exp(-0.4 * p.t), 1e-15);
  }
  EXPECT_TRUE(analyze_curve_engine(tree, kMaxCurveIntervals + 1).has_failure());
}

TEST(AnalyzeCurve, TaskTimeAndMissingProbabilities) {
  Tree tree = make_tree("T", {gate("T", GateKind::And, {"a", "b"})}, {ev("a", 0.2), ev("b", 0.5)});
  const ValidationErrors missing{ValidationError::missing_task_time()};
  for (std::optional<double> t : {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{-1.0}}) {
    tree.task_time = t;
    auto r = analyze_curve_engine(tree, 10);
    ASSERT_TRUE(r.has_validation_errors());
    EXPECT_EQ(r.validation_errors(), missing);
  }
  tree.task_time = 2.0;
  auto constant = analyze_curve_engine(tree, 4);
  ASSERT_TRUE(constant.has_value());
  for (const CurvePoint& p : constant.value()) {
    EXPECT_DOUBLE_EQ(p.unreliability, 0.1);
    EXPECT_EQ(p.density, 0.0);
  }
  tree.events[1].prob.reset();
  auto empty = analyze_curve_engine(tree, 4);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty.value().empty());
  // Validation comes first.
  tree.top = "nothing";
  EXPECT_TRUE(analyze_curve_engine(tree, 4).has_validation_errors());
}

TEST(AnalyzeCurve, StaticRoadMatchesTheChain) {
  // The same static tree on the BDD and on the Markov chain.
  Tree tree = make_tree("T", {gate("T", GateKind::Or, {"G", "c"}), gate("G", GateKind::Vote, {"a", "b", "d"}, 2)},
                        {rated("a", 0.5), rated("b", 1.0), rated("c", 0.05), rated("d", 0.25)}, {}, 2.0);
  auto curve = analyze_curve_engine(tree, 8);
  ASSERT_TRUE(curve.has_value());
  const std::vector<double> times = time_grid(2.0, 8);
  const CurveSeries markov = ctmc_curve(tree, times).value();
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_NEAR(curve.value()[i].unreliability, markov.unreliability[i], 1e-13);
    EXPECT_NEAR(*curve.value()[i].density, (*markov.density)[i], 1e-12);
  }
  // A prob-only event: constant on the BDD road, so F(0) is its probability.
  // The chain lets it reach that probability at the task time, where the two agree.
  tree.events[2] = ev("c", 0.05);
  curve = analyze_curve_engine(tree, 8);
  ASSERT_TRUE(curve.has_value());
  EXPECT_DOUBLE_EQ(curve.value()[0].unreliability, 0.05);
  const CurveSeries at_t = ctmc_curve(tree, {2.0}).value();
  EXPECT_NEAR(curve.value()[8].unreliability, at_t.unreliability[0], 1e-13);
}

// One BDD evaluated in its compact form for every point gives what
// probability and conditional_probabilities give at each point, bit for bit.
TEST(AnalyzeCurve, StaticCurveIsCurvePointValuesBitForBit) {
  Tree tree = load_dft("symmetry6", 1.5);
  tree.events[3] = ev(tree.events[3].id, 0.2);  // one prob-only event
  tree.houses.push_back(HouseEvent{"H", false});
  tree.gates[0].inputs.push_back("H");
  const std::vector<double> times = time_grid(1.5, 12);
  const CurveSeries series = static_curve(tree, times);
  const Bdd bdd = build_bdd(tree);
  ASSERT_TRUE(series.density);
  for (std::size_t i = 0; i < times.size(); ++i) {
    const CurveValue v = curve_point_values(tree, bdd, times[i]);
    EXPECT_EQ(series.unreliability[i], v.unreliability) << i;
    EXPECT_EQ((*series.density)[i], v.density) << i;
  }
}

TEST(AnalyzeCurve, SolverChoiceOnTooLargeChains) {
  std::vector<std::string> ids;
  std::vector<BasicEvent> events;
  for (int i = 0; i < 13; ++i) {
    ids.push_back(numbered("e", i));
    events.push_back(rated(ids.back(), 1.0));
  }
  Tree tree = make_tree("T", {gate("T", GateKind::And, ids), gate("F", GateKind::Fdep, {"e0", "e1"})}, events, {}, 1.0);
  tree.solve_method = SolveMethod::Exact;
  auto exact = analyze_curve_engine(tree, 60);
  ASSERT_TRUE(exact.has_validation_errors());
  EXPECT_EQ(exact.validation_errors(), ValidationErrors{ValidationError::too_many_states(StateLimit::States, 4096)});
  // auto falls back to Monte Carlo, which gives the curve of solve_method
  // monte_carlo bit for bit.
  tree.mc_trials = 2000;
  tree.solve_method.reset();
  auto fallback = analyze_curve_engine(tree, 60);
  ASSERT_TRUE(fallback.has_value());
  ASSERT_EQ(fallback.value().size(), 61u);
  EXPECT_GT(fallback.value().back().unreliability, 0.0);
  tree.solve_method = SolveMethod::MonteCarlo;
  auto mc = analyze_curve_engine(tree, 60);
  ASSERT_TRUE(mc.has_value());
  EXPECT_EQ(mc.value(), fallback.value());
}

TEST(AnalyzeCurve, UniformizationLimitIsAnErrorTextUnderExactOnly) {
  Tree tree = make_tree("P", {gate("P", GateKind::Pand, {"A", "B"})}, {rated("A", 1e300), rated("B", 1e300)}, {}, 1e10);
  tree.solve_method = SolveMethod::Exact;
  auto curve = analyze_curve_engine(tree, 60);
  ASSERT_TRUE(curve.has_failure());
  EXPECT_NE(curve.failure().message.find("均匀化"), std::string::npos);
  // auto turns to Monte Carlo, as for a chain with too many states.
  tree.mc_trials = 2000;
  tree.solve_method.reset();
  auto fallback = analyze_curve_engine(tree, 60);
  ASSERT_TRUE(fallback.has_value());
  tree.solve_method = SolveMethod::MonteCarlo;
  auto mc = analyze_curve_engine(tree, 60);
  ASSERT_TRUE(mc.has_value());
  EXPECT_EQ(mc.value(), fallback.value());
}

}  // namespace
}  // namespace kolve
