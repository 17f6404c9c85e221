// The Monte Carlo road of static trees and the road of dynamic trees in the
// tree analysis: which solver answers, and what the result then holds.
#include <gtest/gtest.h>

#include "kolve/analyze.hpp"
#include "kolve/montecarlo.hpp"
#include "kolve/skeleton.hpp"
#include "markov_test_support.hpp"
#include "tree_builders.hpp"
#include "tree_roads.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;
using K = GateKind;

TreeAnalysis analysis_of(const Tree& tree) { return value_or_fail(analyze_tree_engine(tree)); }

// 13 events under an and gate with an fdep: more than 4096 states.
Tree large_dynamic_tree() {
  std::vector<std::string> ids;
  std::vector<BasicEvent> events;
  for (int i = 0; i < 13; ++i) {
    ids.push_back(numbered("e", i));
    events.push_back(rated(ids.back(), 1.0));
  }
  Tree tree = make_tree("T", {gate("T", K::And, ids), gate("F", K::Fdep, {"e0", "e1"})}, events, {}, 1.0);
  tree.mc_trials = 5000;
  return tree;
}

void expect_only_quantitative(const TreeAnalysis& a) {
  EXPECT_TRUE(a.min_cut_sets.empty());
  EXPECT_TRUE(a.min_path_sets.empty());
  EXPECT_TRUE(a.structural_importance.empty());
  EXPECT_TRUE(a.missing_prob_events.empty());
  EXPECT_TRUE(a.node_probabilities.empty());
  EXPECT_TRUE(a.min_cut_sequences.empty());
  EXPECT_FALSE(a.cut_sequences_approximate);
}

TEST(StaticMonteCarloRoad, EstimateAndEmptyLists) {
  Tree tree = make_tree("T", {gate("T", K::Or, {"a", "G"}), gate("G", K::And, {"b", "c"})},
                        {ev("a", 0.1), rated("b", 0.5), rated("c", 0.5)}, {}, 1.0);
  tree.solve_method = SolveMethod::MonteCarlo;
  tree.mc_trials = 20000;
  const TreeAnalysis a = analysis_of(tree);
  expect_only_quantitative(a);
  ASSERT_TRUE(a.quantitative);
  const Quantitative& q = *a.quantitative;
  ASSERT_TRUE(q.top_probability_std_error);
  const double exact = 1.0 - 0.9 * (1.0 - (1.0 - std::exp(-0.5)) * (1.0 - std::exp(-0.5)));
  EXPECT_LE(std::fabs(q.top_probability - exact), 3.0 * *q.top_probability_std_error);
  EXPECT_EQ(q.mttf, Mttf::not_applicable());
  EXPECT_TRUE(q.cut_set_probability.empty() && q.birnbaum.empty() && q.fussell_vesely.empty() && q.raw.empty() &&
              q.rrw.empty());
  EXPECT_EQ(analysis_of(tree), a);

  // An event without a probability: nothing but the missing list.
  tree.events[0].prob.reset();
  const TreeAnalysis missing = analysis_of(tree);
  EXPECT_FALSE(missing.quantitative);
  EXPECT_EQ(missing.missing_prob_events, std::vector<std::string>{"a"});
  EXPECT_TRUE(missing.min_cut_sets.empty() && missing.min_path_sets.empty() && missing.node_probabilities.empty());
}

TEST(DynamicRoad, ExactAnswer) {
  const Tree tree = load_dft("spare", 1.0);
  const TreeAnalysis a = analysis_of(tree);
  ASSERT_TRUE(a.quantitative);
  EXPECT_TRUE(near_relative(a.quantitative->top_probability, 0.1118530638, 1e-9));
  EXPECT_FALSE(a.quantitative->top_probability_std_error);
  EXPECT_EQ(a.quantitative->mttf.kind, MttfKind::Finite);
  EXPECT_TRUE(a.quantitative->birnbaum.empty());
  EXPECT_FALSE(a.node_probabilities.empty());
  EXPECT_TRUE(a.min_cut_sets.empty());
  EXPECT_TRUE(a.structural_importance.empty());
  EXPECT_EQ(a.min_path_sets, dynamic_path_sets(tree));
  EXPECT_EQ(a.min_path_sets, (CutSetList{{"I"}, {"M"}}));
  ASSERT_EQ(a.min_cut_sequences.size(), 1u);
  EXPECT_FALSE(a.cut_sequences_approximate);
  EXPECT_FALSE(a.cut_sequences_limit);
}

TEST(DynamicRoad, TooManyStatesFallsBackOnlyUnderAuto) {
  Tree tree = large_dynamic_tree();
  tree.solve_method = SolveMethod::Exact;
  auto exact = analyze_tree_engine(tree);
  ASSERT_TRUE(exact.has_validation_errors());
  EXPECT_EQ(exact.validation_errors(), ValidationErrors{ValidationError::too_many_states(StateLimit::States, 4096)});

  for (std::optional<SolveMethod> method :
       {std::optional<SolveMethod>{}, std::optional<SolveMethod>{SolveMethod::Auto}}) {
    tree.solve_method = method;
    const TreeAnalysis a = analysis_of(tree);
    ASSERT_TRUE(a.quantitative);
    ASSERT_TRUE(a.quantitative->top_probability_std_error);
    EXPECT_EQ(a.quantitative->mttf, Mttf::not_applicable());
    EXPECT_TRUE(a.node_probabilities.empty());
    EXPECT_EQ(a.quantitative->monte_carlo_reason, MonteCarloReason::TooManyStates);
    // The same estimate as solve_method monte_carlo, which names the request as its reason.
    Tree mc = tree;
    mc.solve_method = SolveMethod::MonteCarlo;
    std::optional<Quantitative> asked = analysis_of(mc).quantitative;
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->monte_carlo_reason, MonteCarloReason::Requested);
    asked->monte_carlo_reason = MonteCarloReason::TooManyStates;
    EXPECT_EQ(asked, a.quantitative);
    // e1 fails with e0: the path sets are {e0}, {e2} .. {e12}; the one cut
    // set e0, e2..e12 has 12! failing orders, past the search limits.
    EXPECT_EQ(a.min_path_sets.size(), 12u);
    EXPECT_TRUE(a.min_cut_sequences.empty());
    EXPECT_TRUE(a.cut_sequences_approximate);
    EXPECT_EQ(a.cut_sequences_limit, CutSequenceLimit::SetTooLarge);
  }
}

TEST(DynamicRoad, MissingProbabilitiesAndOtherErrors) {
  Tree tree = load_dft("pand", 1.0);
  tree.events[1].rate.reset();
  tree.events[1].prob.reset();
  const TreeAnalysis a = analysis_of(tree);
  EXPECT_FALSE(a.quantitative);
  EXPECT_EQ(a.missing_prob_events, std::vector<std::string>{"C"});
  EXPECT_EQ(a.min_path_sets, (CutSetList{{"B"}, {"C"}}));
  EXPECT_TRUE(a.min_cut_sequences.empty());
  EXPECT_TRUE(a.node_probabilities.empty());

  // No task time: the Markov error is passed on, under every method.
  Tree timeless = load_dft("pand", 1.0);
  timeless.task_time.reset();
  for (SolveMethod m : {SolveMethod::Auto, SolveMethod::Exact, SolveMethod::MonteCarlo}) {
    timeless.solve_method = m;
    auto r = analyze_tree_engine(timeless);
    ASSERT_TRUE(r.has_validation_errors());
    EXPECT_EQ(r.validation_errors(), ValidationErrors{ValidationError::missing_task_time()});
  }
}

TEST(DynamicRoad, StiffChainsFallBackToMonteCarloUnderAuto) {
  // Rate x T far past the uniformization limit: exact keeps the chain's
  // error, auto answers with the Monte Carlo estimate, and the sequence
  // search gives up under both.
  Tree tree = make_tree("P", {gate("P", K::Pand, {"A", "B"})}, {rated("A", 1.0), rated("B", 2.0)}, {}, 1e7);
  tree.mc_trials = 2000;
  tree.solve_method = SolveMethod::Exact;
  auto exact = analyze_tree_engine(tree);
  ASSERT_TRUE(exact.has_failure());
  EXPECT_TRUE(exact.failure().stiff_chain);
  for (SolveMethod m : {SolveMethod::Auto, SolveMethod::MonteCarlo}) {
    tree.solve_method = m;
    const TreeAnalysis a = analysis_of(tree);
    ASSERT_TRUE(a.quantitative);
    // Both events fail long before T; A first in a third of the trials.
    EXPECT_NEAR(a.quantitative->top_probability, 1.0 / 3.0, 0.05);
    EXPECT_TRUE(a.min_cut_sequences.empty());
    EXPECT_TRUE(a.cut_sequences_approximate);
    EXPECT_EQ(a.cut_sequences_limit, CutSequenceLimit::StiffChain);
  }
  tree.solve_method = SolveMethod::Auto;
  const TreeAnalysis automatic = analysis_of(tree);
  ASSERT_TRUE(automatic.quantitative);
  EXPECT_EQ(automatic.quantitative->monte_carlo_reason, MonteCarloReason::StiffChain);
  tree.solve_method = SolveMethod::MonteCarlo;
  std::optional<Quantitative> asked = analysis_of(tree).quantitative;
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->monte_carlo_reason, MonteCarloReason::Requested);
  asked->monte_carlo_reason = MonteCarloReason::StiffChain;
  EXPECT_EQ(automatic.quantitative, asked);
  // An exact answer names no reason.
  tree.solve_method = SolveMethod::Auto;
  tree.task_time = 1.0;
  const TreeAnalysis exact_answer = analysis_of(tree);
  ASSERT_TRUE(exact_answer.quantitative);
  EXPECT_FALSE(exact_answer.quantitative->monte_carlo_reason);
}

TEST(DynamicRoad, SeventeenSpareGatesUnderAuto) {
  // The chain and the cut-sequence search both refuse: Monte Carlo refuses
  // too (17 spare gates), so the error is passed on.
  std::vector<Gate> gates{gate("T", K::Or, {})};
  std::vector<BasicEvent> events;
  for (int i = 0; i < 17; ++i) {
    gates.push_back(gate(numbered("S", i), K::Spare, {numbered("p", i), numbered("q", i)}));
    gates[0].inputs.push_back(numbered("S", i));
    events.push_back(rated(numbered("p", i), 1.0));
    events.push_back(rated(numbered("q", i), 1.0, 0.5));
  }
  const Tree tree = make_tree("T", gates, events, {}, 1.0);
  auto r = analyze_tree_engine(tree);
  ASSERT_TRUE(r.has_validation_errors());
  EXPECT_EQ(r.validation_errors(), ValidationErrors{ValidationError::too_many_states(StateLimit::Spares, 17)});
}

}  // namespace
}  // namespace kolve
