// The static skeleton of dynamic trees and the path sets taken from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kolve/analyze.hpp"
#include "kolve/build.hpp"
#include "kolve/prob.hpp"
#include "kolve/skeleton.hpp"
#include "markov_test_support.hpp"
#include "random_trees.hpp"
#include "tree_builders.hpp"
#include "tree_roads.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;
using K = GateKind;
using Sets = CutSetList;

const Gate* find_gate(const Tree& t, const std::string& id) {
  for (const Gate& g : t.gates)
    if (g.id == id) return &g;
  return nullptr;
}

TEST(Skeleton, WithoutFdepsOnlyTheDynamicKindsChange) {
  const Tree tree = make_tree(
      "T",
      {gate("T", K::Or, {"P", "S", "V"}), gate("P", K::Pand, {"a", "b"}), gate("S", K::Spare, {"c", "d", "e"}),
       gate("V", K::Vote, {"a", "c", "Q"}, 2), gate("Q", K::Seq, {"d", "e"})},
      {ev("a"), ev("b"), ev("c"), ev("d"), ev("e")}, {HouseEvent{"h", true}}, 2.0);
  const Tree s = static_skeleton(tree);
  ASSERT_EQ(s.gates.size(), tree.gates.size());
  for (std::size_t i = 0; i < s.gates.size(); ++i) {
    EXPECT_EQ(s.gates[i].id, tree.gates[i].id);
    EXPECT_EQ(s.gates[i].inputs, tree.gates[i].inputs);
  }
  EXPECT_EQ(s.gates[0].gate, GateType::of(K::Or));
  EXPECT_EQ(s.gates[1].gate, GateType::of(K::And));
  EXPECT_EQ(s.gates[2].gate, GateType::of(K::And));
  EXPECT_EQ(s.gates[3].gate, GateType::of(K::Vote, 2));
  EXPECT_EQ(s.gates[4].gate, GateType::of(K::And));
  EXPECT_EQ(s.events, tree.events);
  EXPECT_EQ(s.houses, tree.houses);
  EXPECT_EQ(s.task_time, tree.task_time);
  EXPECT_FALSE(is_dynamic(s));
  EXPECT_TRUE(validate(s).empty());
}

TEST(Skeleton, MadeGateNamesAvoidTakenAndMadeNames) {
  // "__fdep_D" is taken by an event; D's gate gets "__fdep_D_", which is the
  // first name of the dependent "D_", so that one gets "__fdep_D__".
  const Tree tree = make_tree(
      "T",
      {gate("T", K::Or, {"D", "D_", "__fdep_D"}), gate("F", K::Fdep, {"x", "D_", "D"}), gate("G", K::Fdep, {"y", "D"})},
      {ev("D"), ev("D_"), ev("__fdep_D"), ev("x"), ev("y")}, {}, 1.0);
  const Tree s = static_skeleton(tree);
  const Gate* d = find_gate(s, "__fdep_D_");
  const Gate* d_ = find_gate(s, "__fdep_D__");
  ASSERT_TRUE(d && d_);
  EXPECT_EQ(d->inputs, (std::vector<std::string>{"D", "x", "y"}));
  EXPECT_EQ(d_->inputs, (std::vector<std::string>{"D_", "x"}));
  EXPECT_EQ(find_gate(s, "T")->inputs, (std::vector<std::string>{"__fdep_D_", "__fdep_D__", "__fdep_D"}));
  EXPECT_EQ(find_gate(s, "F"), nullptr);
  // Made gates come last, in the dependents' bytewise order.
  EXPECT_EQ(s.gates[s.gates.size() - 2].id, "__fdep_D_");
  EXPECT_EQ(s.gates.back().id, "__fdep_D__");
  EXPECT_TRUE(validate(s).empty());
}

TEST(Skeleton, TopDependentKeepsItsPlainId) {
  const Tree tree = make_tree("A", {gate("A", K::And, {"a", "b"}), gate("F", K::Fdep, {"t", "A"})},
                              {ev("a"), ev("b"), ev("t")}, {}, 1.0);
  const Tree s = static_skeleton(tree);
  EXPECT_EQ(s.top, "A");
  EXPECT_EQ(find_gate(s, "__fdep_A")->inputs, (std::vector<std::string>{"A", "t"}));
  // The plain top: {a, b} is the only cut set, so the path sets are {a}, {b}.
  EXPECT_EQ(dynamic_path_sets(tree), (Sets{{"a"}, {"b"}}));
}

TEST(Skeleton, FdepGateIdReadsAsNeverFailed) {
  // T = OR(a, F) with F an fdep gate: only {a} is a cut set; a path set must
  // hold a only. As the top, an fdep gate gives no path set to cut (the top
  // never fails): the one empty path set.
  const Tree tree = make_tree("T", {gate("T", K::Or, {"a", "F"}), gate("F", K::Fdep, {"t", "b"})},
                              {ev("a"), ev("b"), ev("t")}, {}, 1.0);
  const Tree s = static_skeleton(tree);
  EXPECT_TRUE(validate(s).empty());
  EXPECT_EQ(dynamic_path_sets(tree), (Sets{{"a"}}));
  Tree top_fdep = tree;
  top_fdep.top = "F";
  EXPECT_EQ(dynamic_path_sets(top_fdep), (Sets{{}}));
  auto analysis = analyze_tree_engine(top_fdep);
  ASSERT_TRUE(analysis.has_value());
  EXPECT_EQ(analysis.value().quantitative->top_probability, 0.0);
  EXPECT_TRUE(analysis.value().min_cut_sequences.empty());
}

TEST(Skeleton, FdepsChainAndLoopsAreCut) {
  // t1 triggers t2, t2 triggers d: d fails with t1 alone.
  const Tree chain =
      make_tree("T", {gate("T", K::Or, {"d"}), gate("F1", K::Fdep, {"t1", "t2"}), gate("F2", K::Fdep, {"t2", "d"})},
                {ev("d"), ev("t1"), ev("t2")}, {}, 1.0);
  const Tree s = static_skeleton(chain);
  EXPECT_EQ(find_gate(s, "__fdep_d")->inputs, (std::vector<std::string>{"d", "__fdep_t2"}));
  EXPECT_EQ(dynamic_path_sets(chain), (Sets{{"d", "t1", "t2"}}));

  // A trigger gate whose subtree holds its own dependent: the loop is
  // unrolled, the skeleton stays a valid tree.
  const Tree loop = make_tree("T",
                              {gate("T", K::Or, {"G"}), gate("G", K::And, {"x", "y"}), gate("F", K::Fdep, {"G", "y"}),
                               gate("H", K::Fdep, {"y", "x"})},
                              {ev("x"), ev("y")}, {}, 1.0);
  const Tree ls = static_skeleton(loop);
  EXPECT_TRUE(validate(ls).empty());
  auto analysis = analyze_tree_engine(loop);
  ASSERT_TRUE(analysis.has_value());
  // y takes x with it (H), so {y} fails G; x alone fails neither.
  EXPECT_EQ(analysis.value().min_path_sets, (Sets{{"y"}}));
}

TEST(Skeleton, ATriggerHoldingItsDependentKeepsTheDependency) {
  // G = a or c triggers a and b: the top and(a, b) fails exactly when a or
  // c fails (the chain: 1 - e^-1.5 with rates 1 and 0.5 at T = 1).
  Tree tree =
      make_tree("T", {gate("T", K::And, {"a", "b"}), gate("G", K::Or, {"a", "c"}), gate("F", K::Fdep, {"G", "a", "b"})},
                {rated("a", 1.0), rated("b", 1.0), rated("c", 0.5)}, {}, 1.0);
  EXPECT_TRUE(validate(static_skeleton(tree)).empty());
  EXPECT_EQ(dynamic_path_sets(tree), (Sets{{"a", "c"}}));
  EXPECT_TRUE(near_relative(value_or_fail(ctmc_top_probability(tree)), 1.0 - std::exp(-1.5), 1e-12));
  const TreeAnalysis a = analyze_tree_engine(tree).value();
  EXPECT_EQ(a.min_path_sets, (Sets{{"a", "c"}}));
  std::vector<std::vector<std::string>> sequences;
  for (const CutSequence& row : a.min_cut_sequences) sequences.push_back(row.events);
  std::sort(sequences.begin(), sequences.end());
  EXPECT_EQ(sequences, (std::vector<std::vector<std::string>>{{"a"}, {"c"}}));
}

TEST(Skeleton, LoopsThroughTriggersAgreeWithTheChain) {
  // Random static trees with fdeps whose triggers are gates that hold some
  // of their own dependents (loops, chains of them, several per trigger):
  // the skeleton's function is the chain's, so their top probabilities
  // agree.
  RandomTreeShape shape;
  shape.events = 7;
  shape.gates = 6;
  shape.houses = 0;
  int loops = 0;
  for (std::uint64_t seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE(seed);
    Tree tree = random_static_tree(seed, shape);
    std::mt19937_64 rng(seed * 7919);
    for (BasicEvent& e : tree.events) {
      e.rate = -std::log(1.0 - *e.prob);
      e.prob.reset();
    }
    tree.task_time = 1.0;
    const int fdeps = 1 + static_cast<int>(rng() % 3);
    for (int f = 0; f < fdeps; ++f) {
      Gate g = gate(numbered("F", f), K::Fdep, {numbered("G", 1 + static_cast<int>(rng() % (shape.gates - 1)))});
      const int dependents = 1 + static_cast<int>(rng() % 2);
      for (int d = 0; d < dependents; ++d) g.inputs.push_back(numbered("E", static_cast<int>(rng() % shape.events)));
      tree.gates.push_back(g);
    }
    if (!validate(tree).empty()) continue;
    const Tree skeleton = static_skeleton(tree);
    ASSERT_TRUE(validate(skeleton).empty());
    loops += skeleton.gates.size() > tree.gates.size() + 3;  // rounds were added
    const Bdd bdd = build_bdd(skeleton);
    const double expected = probability(bdd, bdd.root, event_probabilities(skeleton.events, skeleton.task_time));
    EXPECT_TRUE(near_relative(value_or_fail(ctmc_top_probability(tree)), expected, 1e-12));
  }
  EXPECT_GT(loops, 10);
}

TEST(Skeleton, TooManyPathSetsGiveAnEmptyList) {
  // OR of 17 two-event ANDs has 2^17 minimal path sets.
  std::vector<Gate> gates{gate("T", K::Or, {}), gate("P", K::Pand, {"a0", "b0"})};
  std::vector<BasicEvent> events;
  for (int i = 0; i < 17; ++i) {
    gates.push_back(gate(numbered("G", i), K::And, {numbered("a", i), numbered("b", i)}));
    gates[0].inputs.push_back(numbered("G", i));
    events.push_back(ev(numbered("a", i)));
    events.push_back(ev(numbered("b", i)));
  }
  Tree tree = make_tree("T", gates, events, {}, 1.0);
  EXPECT_TRUE(dynamic_path_sets(tree).empty());
  tree.gates[0].inputs.pop_back();  // 2^16 = 65536 sets
  EXPECT_EQ(dynamic_path_sets(tree).size(), 65536u);
}

}  // namespace
}  // namespace kolve
