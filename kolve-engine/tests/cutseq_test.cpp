// Minimal cut sequences against hand-derived orders and probabilities.
#include <gtest/gtest.h>

#include <cmath>

#include "kolve/analyze.hpp"
#include "kolve/cutseq.hpp"
#include "markov_test_support.hpp"
#include "tree_builders.hpp"
#include "tree_roads.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;
using K = GateKind;
using Ids = std::vector<std::string>;

std::vector<CutSequence> sequences_of(const Tree& tree) {
  auto r = find_cut_sequences(tree);
  if (!r.has_value() || !r.value()) {
    ADD_FAILURE() << "no list of cut sequences";
    return {};
  }
  return *r.value();
}

// P(A fails before B, both by T) for independent exponentials.
double in_order(double a, double b, double t) {
  return a / (a + b) * (1.0 - std::exp(-(a + b) * t)) - std::exp(-b * t) * (1.0 - std::exp(-a * t));
}

TEST(CutSequences, PandOfTwoEventsIsOneOrderedRow) {
  const Tree tree = make_tree("P", {gate("P", K::Pand, {"A", "B"})}, {rated("A", 1.0), rated("B", 2.0)}, {}, 1.0);
  const auto rows = sequences_of(tree);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].events, (Ids{"A", "B"}));
  EXPECT_TRUE(rows[0].ordered);
  EXPECT_TRUE(near_relative(*rows[0].probability, in_order(1.0, 2.0, 1.0), 1e-12));

  const auto fixture = sequences_of(load_dft("pand"));
  ASSERT_EQ(fixture.size(), 1u);
  EXPECT_EQ(fixture[0].events, (Ids{"B", "C"}));
  EXPECT_TRUE(near_relative(*fixture[0].probability, 0.05434443602, 1e-9));
}

TEST(CutSequences, SpareGates) {
  // Warm standby: both orders fail the spare gate, so one unordered row with
  // the probability that both have failed (the published F of the fixture).
  const auto warm = sequences_of(load_dft("spare"));
  ASSERT_EQ(warm.size(), 1u);
  EXPECT_EQ(warm[0].events, (Ids{"I", "M"}));
  EXPECT_FALSE(warm[0].ordered);
  EXPECT_TRUE(near_relative(*warm[0].probability, 0.1118530638, 1e-9));

  // Cold standby Q cannot fail while dormant: only P then Q, one ordered row.
  const Tree cold = make_tree("S", {gate("S", K::Spare, {"P", "Q"})}, {rated("P", 1.0), rated("Q", 2.0, 0.0)}, {}, 1.0);
  const auto rows = sequences_of(cold);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].events, (Ids{"P", "Q"}));
  EXPECT_TRUE(rows[0].ordered);
  const double expected = (1.0 - std::exp(-1.0)) - std::exp(-2.0) * (std::exp(1.0) - 1.0);
  EXPECT_TRUE(near_relative(*rows[0].probability, expected, 1e-12));
}

TEST(CutSequences, SeqAllowsOneOrder) {
  const auto rows = sequences_of(load_dft("seq"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].events, (Ids{"B", "C"}));
  EXPECT_TRUE(rows[0].ordered);
  EXPECT_TRUE(near_relative(*rows[0].probability, 0.09020401043, 1e-9));
}

TEST(CutSequences, SetsAwayFromDynamicGatesAreUnorderedAndRowsAreSorted) {
  // {x, y} and {c, d} lie under no dynamic gate; {a} alone has the greatest
  // probability; {c, d} and {x, y} tie and sort by their ids.
  const Tree tree = make_tree("T",
                              {gate("T", K::Or, {"a", "X", "C", "P"}), gate("X", K::And, {"x", "y"}),
                               gate("C", K::And, {"c", "d"}), gate("P", K::Pand, {"p", "q"})},
                              {rated("a", 2.0), rated("x", 1.0), rated("y", 1.0), rated("c", 1.0), rated("d", 1.0),
                               rated("p", 0.1), rated("q", 0.1)},
                              {}, 1.0);
  const auto rows = sequences_of(tree);
  ASSERT_EQ(rows.size(), 4u);
  const double both = (1.0 - std::exp(-1.0)) * (1.0 - std::exp(-1.0));
  EXPECT_EQ(rows[0].events, (Ids{"a"}));
  EXPECT_TRUE(near_relative(*rows[0].probability, 1.0 - std::exp(-2.0), 1e-12));
  EXPECT_EQ(rows[1].events, (Ids{"c", "d"}));
  EXPECT_EQ(rows[2].events, (Ids{"x", "y"}));
  EXPECT_FALSE(rows[1].ordered);
  EXPECT_TRUE(near_relative(*rows[1].probability, both, 1e-12));
  EXPECT_EQ(*rows[1].probability, *rows[2].probability);
  EXPECT_EQ(rows[3].events, (Ids{"p", "q"}));
  EXPECT_TRUE(rows[3].ordered);
}

TEST(CutSequences, SetsThatFailTheTopWithoutTheirPandGates) {
  // p and q also meet in an and gate: {p, q} fails the top in either order,
  // so it is one unordered row, the product; {p, r} needs p before r. With
  // p under a seq gate instead, the order rules decide again.
  const Tree tree = make_tree("T",
                              {gate("T", K::Or, {"A", "P", "R"}), gate("A", K::And, {"p", "q"}),
                               gate("P", K::Pand, {"q", "p"}), gate("R", K::Pand, {"p", "r"})},
                              {rated("p", 1.0), rated("q", 2.0), rated("r", 0.5)}, {}, 1.0);
  const auto rows = sequences_of(tree);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].events, (Ids{"p", "q"}));
  EXPECT_FALSE(rows[0].ordered);
  EXPECT_TRUE(near_relative(*rows[0].probability, (1.0 - std::exp(-1.0)) * (1.0 - std::exp(-2.0)), 1e-12));
  EXPECT_EQ(rows[1].events, (Ids{"p", "r"}));
  EXPECT_TRUE(rows[1].ordered);
  EXPECT_TRUE(near_relative(*rows[1].probability, in_order(1.0, 0.5, 1.0), 1e-12));

  Tree seq = tree;
  seq.gates.push_back(gate("S", K::Seq, {"q", "p"}));
  seq.gates[0].inputs.push_back("S");
  const auto seq_rows = sequences_of(seq);
  ASSERT_FALSE(seq_rows.empty());
  for (const CutSequence& row : seq_rows) {
    if (row.events.size() == 2 && row.events[0] != "r" && row.events[1] != "r") {
      EXPECT_TRUE(row.ordered);
    }
  }
}

TEST(CutSequences, EventsFailedFromTheStartAndHouses) {
  // a has failed from the start: the set {a, b} needs only b, which is one
  // order of one event: unordered.
  const Tree start = make_tree("T", {gate("T", K::And, {"a", "b"}), gate("P", K::Pand, {"a", "b"})},
                               {ev("a", 1.0), rated("b", 1.0)}, {}, 1.0);
  auto rows = sequences_of(start);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].events, (Ids{"a", "b"}));
  EXPECT_FALSE(rows[0].ordered);
  EXPECT_TRUE(near_relative(*rows[0].probability, 1.0 - std::exp(-1.0), 1e-12));

  // The top is failed before anything fails: one row without events.
  const Tree house = make_tree("T", {gate("T", K::Or, {"h", "P"}), gate("P", K::Pand, {"a", "b"})},
                               {rated("a", 1.0), rated("b", 1.0)}, {HouseEvent{"h", true}}, 1.0);
  rows = sequences_of(house);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].events.empty());
  EXPECT_FALSE(rows[0].ordered);
  EXPECT_EQ(*rows[0].probability, 1.0);

  // An event that can never fail completes no order: no row.
  const Tree never = make_tree("P", {gate("P", K::Pand, {"a", "b"})}, {rated("a", 1.0), rated("b", 0.0)}, {}, 1.0);
  EXPECT_TRUE(sequences_of(never).empty());
  // A top that can never fail: no candidate set.
  const Tree none = make_tree("T", {gate("T", K::And, {"h", "P"}), gate("P", K::Pand, {"a", "b"})},
                              {rated("a", 1.0), rated("b", 1.0)}, {HouseEvent{"h", false}}, 1.0);
  EXPECT_TRUE(sequences_of(none).empty());
}

TEST(CutSequences, MissingTaskTime) {
  Tree tree = make_tree("P", {gate("P", K::Pand, {"A", "B"})}, {rated("A", 1.0), rated("B", 2.0)});
  for (std::optional<double> t : {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{-1.0},
                                  std::optional<double>{std::nan("")}}) {
    tree.task_time = t;
    auto r = find_cut_sequences(tree);
    ASSERT_TRUE(r.has_validation_errors());
    EXPECT_EQ(r.validation_errors(), ValidationErrors{ValidationError::missing_task_time()});
  }
}

TEST(CutSequences, LargeSets) {
  // Eight events under a pand: the bounded enumeration finds the one order,
  // and its probability is the top probability of the chain.
  Ids ids;
  std::vector<BasicEvent> events;
  for (int i = 0; i < 8; ++i) {
    ids.push_back(numbered("e", i));
    events.push_back(rated(ids.back(), 1.0 + 0.25 * i));
  }
  const Tree pand = make_tree("P", {gate("P", K::Pand, ids)}, events, {}, 4.0);
  auto rows = sequences_of(pand);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].events, ids);
  EXPECT_TRUE(rows[0].ordered);
  auto exact = ctmc_top_probability(pand);
  ASSERT_TRUE(exact.has_value());
  EXPECT_TRUE(near_relative(*rows[0].probability, exact.value(), 1e-9));

  // Eight events away from dynamic gates: the product rule.
  Tree product = make_tree("T", {gate("T", K::Or, {"A", "P"}), gate("A", K::And, ids), gate("P", K::Pand, {"p", "q"})},
                           events, {}, 4.0);
  product.events.push_back(rated("p", 1.0));
  product.events.push_back(rated("q", 1.0));
  rows = sequences_of(product);
  ASSERT_EQ(rows.size(), 2u);
  double expected = 1.0;
  for (const BasicEvent& e : events) expected = expected * (1.0 - std::exp(-(*e.rate * 4.0)));
  const CutSequence& all = rows[0].events.size() == 8 ? rows[0] : rows[1];
  EXPECT_FALSE(all.ordered);
  EXPECT_EQ(*all.probability, expected);

  // Eight events all failing before z under a pand: 8! top-failing orders,
  // past the limits: no list at all. Their direct parent is an and gate; the
  // pand above it still rules out the product rule.
  Tree many = make_tree("P", {gate("P", K::Pand, {"A", "z"}), gate("A", K::And, ids)}, events, {}, 4.0);
  many.events.push_back(rated("z", 1.0));
  auto r = find_cut_sequences(many);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r.value().has_value());
  // The tree analysis then reports the list as given up.
  auto analysis = analyze_tree_engine(many);
  ASSERT_TRUE(analysis.has_value());
  EXPECT_TRUE(analysis.value().min_cut_sequences.empty());
  EXPECT_TRUE(analysis.value().cut_sequences_approximate);
}

TEST(CutSequences, ExhaustiveRowsAddUpToTheTopOfSingleSetTrees) {
  for (const char* name : {"pand", "spare", "spare2", "seq", "seq2", "and"}) {
    SCOPED_TRACE(name);
    const Tree tree = load_dft(name, 1.0);
    auto top = ctmc_top_probability(tree);
    ASSERT_TRUE(top.has_value());
    const auto rows = sequences_of(tree);
    double sum = 0.0;
    for (const CutSequence& row : rows) sum += *row.probability;
    if (rows.size() == 1 || name == std::string("pand")) {
      EXPECT_TRUE(near_relative(sum, top.value(), 1e-9));
    }
  }
}

}  // namespace
}  // namespace kolve
