// The failure logic and transition rule of the Markov model, including the
// inclusive priority-AND, gate triggers of fdep gates and seq unions.
#include <gtest/gtest.h>

#include <cmath>

#include "markov_test_support.hpp"
#include "tree_builders.hpp"
#include "tree_roads.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;

BasicEvent rated(std::string id, double rate, std::optional<double> dormancy = {}) {
  return ev(std::move(id), std::nullopt, rate, dormancy);
}

double top_probability(const Tree& tree) { return value_or_fail(ctmc_top_probability(tree)); }
Mttf mttf_of(const Tree& tree) { return value_or_fail(ctmc_mttf(tree)); }

double pand_closed_form(double a, double b, double t) {
  return a / (a + b) * (1.0 - std::exp(-(a + b) * t)) - std::exp(-b * t) * (1.0 - std::exp(-a * t));
}

TEST(MarkovPand, InOrderFailsOutOfOrderNever) {
  const Tree tree =
      make_tree("P", {gate("P", GateKind::Pand, {"A", "B"})}, {rated("A", 0.7), rated("B", 1.3)}, {}, 1.5);
  EXPECT_TRUE(near_relative(top_probability(tree), pand_closed_form(0.7, 1.3, 1.5), 1e-12));
  const MarkovModel model = markov_model(tree);
  const StateSpace space = explore_or_fail(model, 1.5, true);
  // start, A, B (out of order), A+B in order (failed), B then A (order lost).
  ASSERT_EQ(space.states.size(), 5u);
  int failed_both = 0;
  for (std::size_t i = 0; i < space.states.size(); ++i)
    if (space.states[i].failed == 3u) {
      ++failed_both;
      EXPECT_EQ(space.top_failed[i], (space.states[i].pand_order & 1u) != 0);
    }
  EXPECT_EQ(failed_both, 2);
}

// A gate input that fails before an earlier input breaks the order as a
// basic event does: PAND(A, OR(B)) is PAND(A, B).
TEST(MarkovPand, GateInputFailingFirstBreaksTheOrder) {
  const Tree tree = make_tree("P", {gate("P", GateKind::Pand, {"A", "G"}), gate("G", GateKind::Or, {"B"})},
                              {rated("A", 1.0), rated("B", 1.0)}, {}, 1.0);
  EXPECT_TRUE(near_relative(top_probability(tree), 0.19978820044686, 1e-12));
  const MarkovModel model = markov_model(tree);
  const MarkovState start = initial_state(model);
  const MarkovState b_first = complete_transition(model, start, 0b10);
  EXPECT_EQ(b_first.pand_order & 1u, 0u);
  EXPECT_FALSE(is_failed(model, "P", 0b11, b_first.pand_order, 0));
  EXPECT_EQ(mttf_of(tree).kind, MttfKind::Infinite);
}

// Inputs that fail together through one fdep trigger keep the order; an
// input pulled down by an fdep before an earlier input breaks it.
TEST(MarkovPand, FdepFailuresAreSeenByTheOrder) {
  const Tree together =
      make_tree("P", {gate("P", GateKind::Pand, {"A", "B"}), gate("F", GateKind::Fdep, {"T", "A", "B"})},
                {rated("A", 0.0), rated("B", 0.0), rated("T", 0.8)}, {}, 2.0);
  EXPECT_TRUE(near_relative(top_probability(together), 1.0 - std::exp(-1.6), 1e-12));

  const Tree pulled = make_tree("P", {gate("P", GateKind::Pand, {"A", "B"}), gate("F", GateKind::Fdep, {"T", "B"})},
                                {rated("A", 1.0), rated("B", 0.0), rated("T", 1.0)}, {}, 1.0);
  // Fails only when A fails before T: P(A < T <= t).
  const double expected = (1.0 - std::exp(-1.0)) - (1.0 - std::exp(-2.0)) / 2.0;
  EXPECT_TRUE(near_relative(top_probability(pulled), expected, 1e-12));
}

TEST(MarkovPand, NestedGatesAreSettledBottomUp) {
  // PAND(PAND(A, B), C): A before B before C, probability 1/6 in the end.
  const Tree tree = make_tree("O", {gate("O", GateKind::Pand, {"I", "C"}), gate("I", GateKind::Pand, {"A", "B"})},
                              {rated("A", 1.0), rated("B", 1.0), rated("C", 1.0)}, {}, 60.0);
  EXPECT_NEAR(top_probability(tree), 1.0 / 6.0, 1e-12);
  // C first, then A and B in order: the inner gate fails, the outer never.
  const Tree late = make_tree("O", {gate("O", GateKind::Pand, {"I", "C"}), gate("I", GateKind::Pand, {"A", "B"})},
                              {rated("A", 1.0), rated("B", 1.0), rated("C", 1.0)}, {}, 1.0);
  const MarkovModel model = markov_model(late);
  MarkovState s = initial_state(model);
  s = complete_transition(model, s, 0b100);
  s = complete_transition(model, s, 0b101);
  bool top = true;
  s = complete_transition(model, s, 0b111, &top);
  EXPECT_FALSE(top);
  EXPECT_TRUE(is_failed(model, "I", s.failed, s.pand_order, s.spare_slots));
}

// Events failed from the start fail at time 0, together: a later input failed
// from the start while an earlier one works breaks the order.
TEST(MarkovPand, FailuresAtTheStartCountAsOneTransition) {
  const Tree late_first =
      make_tree("P", {gate("P", GateKind::Pand, {"A", "B"})}, {rated("A", 1.0), ev("B", 1.0)}, {}, 5.0);
  EXPECT_EQ(initial_state(markov_model(late_first)).pand_order & 1u, 0u);
  EXPECT_EQ(top_probability(late_first), 0.0);
  const Tree both = make_tree("P", {gate("P", GateKind::Pand, {"A", "B"})}, {ev("A", 1.0), ev("B", 1.0)}, {}, 5.0);
  bool top = false;
  initial_state(markov_model(both), &top);
  EXPECT_TRUE(top);
  const Tree early_first =
      make_tree("P", {gate("P", GateKind::Pand, {"A", "B"})}, {ev("A", 1.0), rated("B", 2.0)}, {}, 1.0);
  EXPECT_TRUE(near_relative(top_probability(early_first), 1.0 - std::exp(-2.0), 1e-12));
}

TEST(MarkovFdep, AnyNodeTriggers) {
  // The trigger is a gate over D; a house trigger fails its dependent from the start.
  const Tree gate_trigger = make_tree("T",
                                      {gate("T", GateKind::And, {"B", "C"}), gate("F", GateKind::Fdep, {"G", "B", "C"}),
                                       gate("G", GateKind::Or, {"D"})},
                                      {rated("B", 0.0), rated("C", 0.0), rated("D", 1.0)}, {}, 1.0);
  EXPECT_TRUE(near_relative(top_probability(gate_trigger), 1.0 - std::exp(-1.0), 1e-12));

  const Tree house_trigger = make_tree("T", {gate("T", GateKind::Or, {"B"}), gate("F", GateKind::Fdep, {"H", "B"})},
                                       {rated("B", 1.0)}, {HouseEvent{"H", true}}, 1.0);
  const MarkovModel model = markov_model(house_trigger);
  bool top = false;
  EXPECT_EQ(initial_state(model, &top).failed, 1u);
  EXPECT_TRUE(top);
  EXPECT_EQ(mttf_of(house_trigger), Mttf::finite(0.0));
}

TEST(MarkovFdep, ChainsCloseInOneTransitionAndOverrideSeqAndDormancy) {
  // T -> U -> V; V is a cold standby and waits in a seq for W.
  const Tree tree =
      make_tree("TOP",
                {gate("TOP", GateKind::And, {"U", "V"}), gate("F1", GateKind::Fdep, {"T", "U"}),
                 gate("F2", GateKind::Fdep, {"U", "V"}), gate("S", GateKind::Spare, {"P", "V"}),
                 gate("Q", GateKind::Seq, {"W", "V"})},
                {rated("T", 1.0), rated("U", 1.0), rated("V", 1.0), rated("P", 1.0), rated("W", 1.0)}, {}, 1.0);
  const MarkovModel model = markov_model(tree);
  EXPECT_EQ(close_fdeps(model, 0b1, ~0ULL, 0), 0b111u);
  const MarkovState start = initial_state(model);
  bool top = false;
  const MarkovState after = complete_transition(model, start, 0b1, &top);
  EXPECT_EQ(after.failed, 0b111u);
  EXPECT_TRUE(top);
  EXPECT_EQ(effective_rate(model, 2, 1.0, start.spare_slots), 0.0);  // cold while dormant
}

TEST(MarkovSeq, PredecessorsAreTheUnionWithoutTheEventItself) {
  // C may fail only after A and B (two seq gates); A lists itself.
  const Tree tree = make_tree("T",
                              {gate("T", GateKind::Or, {"C"}), gate("S1", GateKind::Seq, {"A", "C"}),
                               gate("S2", GateKind::Seq, {"B", "C"}), gate("S3", GateKind::Seq, {"A", "A"})},
                              {rated("A", 1.0), rated("B", 1.0), rated("C", 1.0)}, {}, 1.0);
  const MarkovModel model = markov_model(tree);
  EXPECT_EQ(model.seq_predecessors[2], 0b11u);
  EXPECT_EQ(model.seq_predecessors[0], 0u);
  const Mttf mttf = mttf_of(tree);
  ASSERT_EQ(mttf.kind, MttfKind::Finite);
  EXPECT_TRUE(near_relative(mttf.value, 1.5 + 1.0, 1e-12));  // E[max(A, B)] + 1

  // Gates and house events in a seq gate are no predecessors.
  const Tree skipped = make_tree("T", {gate("T", GateKind::Or, {"A"}), gate("S", GateKind::Seq, {"T", "H", "A"})},
                                 {rated("A", 1.0)}, {HouseEvent{"H", true}}, 1.0);
  EXPECT_EQ(markov_model(skipped).seq_predecessors[0], 0u);

  const Tree self = make_tree("T", {gate("T", GateKind::Or, {"A"}), gate("S", GateKind::Seq, {"A", "A"})},
                              {rated("A", 2.0)}, {}, 1.0);
  EXPECT_TRUE(near_relative(mttf_of(self).value, 0.5, 1e-12));
}

TEST(MarkovSpare, SwitchingRules) {
  // G1(P1, S), G2(P2, S, R): one shared standby S.
  const Tree tree =
      make_tree("T",
                {gate("T", GateKind::Or, {"G1", "G2"}), gate("G1", GateKind::Spare, {"P1", "S"}),
                 gate("G2", GateKind::Spare, {"P2", "S", "R"})},
                {rated("P1", 1.0), rated("P2", 1.0), rated("S", 1.0, 0.5), rated("R", 1.0, 1.0)}, {}, 1.0);
  const MarkovModel model = markov_model(tree);
  // Both primaries fail together: the earlier gate takes S, the other R.
  EXPECT_EQ(settle_spares(model, 0b0011, 0), 0x21u);
  // S already in use by G2: G1 has nothing left.
  EXPECT_EQ(settle_spares(model, 0b0011, 0x10), 0x1fu);
  // Every standby failed: slot 15, the gate is failed.
  const std::uint64_t slots = settle_spares(model, 0b1110, 0);
  EXPECT_EQ(slots, 0xf0u);
  EXPECT_TRUE(is_failed(model, "G2", 0b1110, ~0ULL, slots));
  EXPECT_EQ(effective_rate(model, 2, 1.0, 0), 0.5);    // dormant warm standby
  EXPECT_EQ(effective_rate(model, 2, 1.0, 0x1), 1.0);  // active in G1
  EXPECT_EQ(effective_rate(model, 3, 1.0, 0), 1.0);    // dormancy 1
}

TEST(MarkovModel, RatesFromProbabilitiesAndInitialFailures) {
  const std::vector<BasicEvent> events{ev("a", 0.5, 0.0), ev("b", 1.0), ev("c", 0.0), ev("d", 0.3),
                                       ev("e", std::nullopt, 2.0)};
  const std::vector<EventRate> rates = failure_rates(events, 4.0);
  ASSERT_EQ(rates.size(), 2u);
  EXPECT_EQ(rates[0].event, 3u);
  EXPECT_EQ(rates[0].rate, -std::log(1.0 - 0.3) / 4.0);
  EXPECT_EQ(rates[1].event, 4u);
  const Tree tree = make_tree(
      "T", {gate("T", GateKind::Vote, {"a", "b", "d"}, 2), gate("F", GateKind::Fdep, {"a", "c"})}, events, {}, 4.0);
  const MarkovModel model = markov_model(tree);
  EXPECT_EQ(initial_failed_set(model), 0b10u);
  EXPECT_FALSE(is_failed(model, "T", 0b10, ~0ULL, 0));
  EXPECT_TRUE(is_failed(model, "T", 0b1010, ~0ULL, 0));
  EXPECT_FALSE(is_failed(model, "F", ~0ULL, ~0ULL, 0));
  EXPECT_FALSE(is_failed(model, "nothing", ~0ULL, ~0ULL, 0));
  EXPECT_EQ(count_failed_inputs(model, {"a", "b", "d", "T"}, 0b1010, ~0ULL, 0), 3u);
}

// Gates shared at every level: evaluated once each per state, not once per path.
TEST(MarkovModel, SharedSubtreesEvaluateOnce) {
  std::vector<Gate> gates;
  gates.push_back(gate("g0", GateKind::Or, {"a", "b"}));
  for (int i = 1; i <= 90; ++i) {
    const std::string below = numbered("g", i - 1);
    gates.push_back(gate(numbered("g", i), i % 2 ? GateKind::And : GateKind::Or, {below, below}));
  }
  gates.push_back(gate("T", GateKind::Pand, {"g90", "c"}));
  const Tree tree = make_tree("T", gates, {rated("a", 1.0), rated("b", 1.0), rated("c", 1.0)}, {}, 1.0);
  EXPECT_TRUE(near_relative(top_probability(tree), pand_closed_form(2.0, 1.0, 1.0), 1e-12));
}

}  // namespace
}  // namespace kolve
