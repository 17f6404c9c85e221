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

// The node an id names in a tree's graph (event or gate).
GraphNode node(const Tree& tree, const std::string& id) {
  for (std::uint32_t i = 0; i < tree.events.size(); ++i)
    if (tree.events[i].id == id) return i;
  for (std::uint32_t j = 0; j < tree.gates.size(); ++j)
    if (tree.gates[j].id == id) return static_cast<GraphNode>(tree.events.size()) + j;
  ADD_FAILURE() << "no node " << id;
  return kGraphFalse;
}

std::vector<GraphNode> inputs_of(const CompiledTree& g, std::uint32_t gate) {
  return {g.inputs.begin() + g.first_input[gate], g.inputs.begin() + g.first_input[gate + 1]};
}

// The gates made after the tree's own whose first input is `dependent`.
std::vector<std::uint32_t> made_for(const CompiledTree& s, const Tree& tree, GraphNode dependent) {
  std::vector<std::uint32_t> made;
  for (std::uint32_t j = static_cast<std::uint32_t>(tree.gates.size()); j < s.gates; ++j)
    if (s.first_input[j] < s.first_input[j + 1] && s.inputs[s.first_input[j]] == dependent) made.push_back(j);
  return made;
}

// No gate reaches itself through its inputs.
bool acyclic(const CompiledTree& g) {
  std::vector<std::uint8_t> state(g.gates, 0);  // 0 new, 1 on the path, 2 done
  for (std::uint32_t root = 0; root < g.gates; ++root) {
    if (state[root]) continue;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{root, g.first_input[root]}};
    state[root] = 1;
    while (!stack.empty()) {
      auto& [j, next] = stack.back();
      if (next == g.first_input[j + 1]) {
        state[j] = 2;
        stack.pop_back();
        continue;
      }
      const GraphNode in = g.inputs[next++];
      if (!g.is_gate(in)) continue;
      if (state[g.gate_of(in)] == 1) return false;
      if (state[g.gate_of(in)] == 0) {
        state[g.gate_of(in)] = 1;
        stack.emplace_back(g.gate_of(in), g.first_input[g.gate_of(in)]);
      }
    }
  }
  return true;
}

TEST(Skeleton, WithoutFdepsOnlyTheDynamicKindsChange) {
  const Tree tree = make_tree(
      "T",
      {gate("T", K::Or, {"P", "S", "V"}), gate("P", K::Pand, {"a", "b"}), gate("S", K::Spare, {"c", "d", "e"}),
       gate("V", K::Vote, {"a", "c", "Q", "h"}, 2), gate("Q", K::Seq, {"d", "e"})},
      {ev("a"), ev("b"), ev("c"), ev("d"), ev("e")}, {HouseEvent{"h", true}}, 2.0);
  const CompiledTree g = compile_tree(tree);
  const CompiledTree s = skeleton_graph(g);
  EXPECT_EQ(s.events, g.events);
  EXPECT_EQ(s.gates, g.gates);
  EXPECT_EQ(s.inputs, g.inputs);
  EXPECT_EQ(s.first_input, g.first_input);
  EXPECT_EQ(s.top, g.top);
  EXPECT_EQ(s.kind, (std::vector<GateKind>{K::Or, K::And, K::And, K::Vote, K::And}));
  EXPECT_EQ(s.k[3], 2u);
  EXPECT_TRUE(acyclic(s));
}

TEST(Skeleton, OneOrGatePerDependentOfItAndItsTriggers) {
  // D has the triggers x (gate F) and y (gate G), D_ the trigger x; the uses
  // of D and D_ read their or gates, those of other events stay.
  const Tree tree = make_tree(
      "T", {gate("T", K::Or, {"D", "D_", "E"}), gate("F", K::Fdep, {"x", "D_", "D"}), gate("G", K::Fdep, {"y", "D"})},
      {ev("D"), ev("D_"), ev("E"), ev("x"), ev("y")}, {}, 1.0);
  const CompiledTree s = skeleton_graph(compile_tree(tree));
  const auto d = made_for(s, tree, node(tree, "D"));
  const auto d_ = made_for(s, tree, node(tree, "D_"));
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d_.size(), 1u);
  EXPECT_EQ(s.gates, 5u);
  EXPECT_EQ(s.kind[d[0]], K::Or);
  EXPECT_EQ(inputs_of(s, d[0]), (std::vector<GraphNode>{node(tree, "D"), node(tree, "x"), node(tree, "y")}));
  EXPECT_EQ(inputs_of(s, d_[0]), (std::vector<GraphNode>{node(tree, "D_"), node(tree, "x")}));
  EXPECT_EQ(inputs_of(s, 0), (std::vector<GraphNode>{s.events + d[0], s.events + d_[0], node(tree, "E")}));
  // The fdep gates are left without inputs, and nothing names them.
  EXPECT_TRUE(inputs_of(s, 1).empty());
  EXPECT_TRUE(inputs_of(s, 2).empty());
  EXPECT_TRUE(acyclic(s));
  EXPECT_EQ(dynamic_path_sets(tree), (Sets{{"D", "D_", "E", "x", "y"}}));
}

TEST(Skeleton, DependentHousesKeepTheirOwnTriggers) {
  // Two houses of one state fold to one constant of the graph; only the
  // uses of the dependent one read its or gate.
  const Tree tree = make_tree("T",
                              {gate("T", K::Or, {"A", "B"}), gate("A", K::And, {"a", "h1"}),
                               gate("B", K::And, {"b", "h2"}), gate("F", K::Fdep, {"t", "h1"})},
                              {ev("a"), ev("b"), ev("t")}, {{"h1", false}, {"h2", false}}, 1.0);
  EXPECT_EQ(dynamic_path_sets(tree), (Sets{{"a"}, {"t"}}));
  Tree both = tree;
  both.gates.push_back(gate("G", K::Fdep, {"a", "h2"}));
  EXPECT_EQ(dynamic_path_sets(both), (Sets{{"a"}, {"b", "t"}}));
}

TEST(Skeleton, TopDependentKeepsItsPlainId) {
  const Tree tree = make_tree("A", {gate("A", K::And, {"a", "b"}), gate("F", K::Fdep, {"t", "A"})},
                              {ev("a"), ev("b"), ev("t")}, {}, 1.0);
  const CompiledTree s = skeleton_graph(compile_tree(tree));
  EXPECT_EQ(s.top, node(tree, "A"));
  const auto made = made_for(s, tree, node(tree, "A"));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(inputs_of(s, made[0]), (std::vector<GraphNode>{node(tree, "A"), node(tree, "t")}));
  // The plain top: {a, b} is the only cut set, so the path sets are {a}, {b}.
  EXPECT_EQ(dynamic_path_sets(tree), (Sets{{"a"}, {"b"}}));
}

TEST(Skeleton, FdepGateIdReadsAsNeverFailed) {
  // T = OR(a, F) with F an fdep gate: only {a} is a cut set; a path set must
  // hold a only. As the top, an fdep gate gives no path set to cut (the top
  // never fails): the one empty path set.
  const Tree tree = make_tree("T", {gate("T", K::Or, {"a", "F"}), gate("F", K::Fdep, {"t", "b"})},
                              {ev("a"), ev("b"), ev("t")}, {}, 1.0);
  const CompiledTree s = skeleton_graph(compile_tree(tree));
  EXPECT_EQ(inputs_of(s, 0), (std::vector<GraphNode>{node(tree, "a"), kGraphFalse}));
  EXPECT_TRUE(acyclic(s));
  EXPECT_EQ(dynamic_path_sets(tree), (Sets{{"a"}}));
  Tree top_fdep = tree;
  top_fdep.top = "F";
  EXPECT_EQ(skeleton_graph(compile_tree(top_fdep)).top, kGraphFalse);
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
  const CompiledTree s = skeleton_graph(compile_tree(chain));
  const auto d = made_for(s, chain, node(chain, "d"));
  const auto t2 = made_for(s, chain, node(chain, "t2"));
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(t2.size(), 1u);
  EXPECT_EQ(inputs_of(s, d[0]), (std::vector<GraphNode>{node(chain, "d"), s.events + t2[0]}));
  EXPECT_EQ(dynamic_path_sets(chain), (Sets{{"d", "t1", "t2"}}));

  // A trigger gate whose subtree holds its own dependent: the loop is
  // unrolled, the skeleton stays acyclic.
  const Tree loop = make_tree("T",
                              {gate("T", K::Or, {"G"}), gate("G", K::And, {"x", "y"}), gate("F", K::Fdep, {"G", "y"}),
                               gate("H", K::Fdep, {"y", "x"})},
                              {ev("x"), ev("y")}, {}, 1.0);
  const CompiledTree ls = skeleton_graph(compile_tree(loop));
  EXPECT_TRUE(acyclic(ls));
  EXPECT_GT(ls.gates, loop.gates.size() + 2);  // rounds were added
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
  EXPECT_TRUE(acyclic(skeleton_graph(compile_tree(tree))));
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
    const CompiledTree skeleton = skeleton_graph(compile_tree(tree));
    ASSERT_TRUE(acyclic(skeleton));
    loops += skeleton.gates > tree.gates.size() + static_cast<std::size_t>(fdeps) + 3;  // rounds were added
    const Bdd bdd = build_bdd(tree, skeleton);
    const double expected = probability(bdd, bdd.root, event_probabilities(tree.events, tree.task_time));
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
