// The builder's collection of its store: the diagrams still to be read are
// kept, in their order, and every gate's probability is the one a store
// that keeps everything gives.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "kolve/build.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/prob.hpp"
#include "random_trees.hpp"
#include "tree_builders.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;
using K = GateKind;

struct Built {
  std::vector<BddNode> top_nodes;  // the top's diagram alone, in store order
  NodeId top = kFalse;
  std::vector<double> gate_probabilities;
  std::size_t collections = 0;
  std::uint64_t steps = 0;
};

// Every gate built as the analysis builds them (the top first, then the
// rest in the gates' order), then the top's diagram kept alone.
Built build_every_gate(const Tree& tree, BuildCollection collection) {
  const CompiledTree graph = compile_tree(tree);
  const ProbabilityVector q = event_probabilities(tree.events, tree.task_time);
  NodeBudget budget{std::uint64_t{1} << 30};
  BddManager manager(&budget);
  BddBuilder builder(graph, manager, &q, collection);
  builder.build_top();
  for (std::uint32_t j = 0; j < graph.gates; ++j) builder.ensure_built(graph.events + j);
  Built out;
  for (std::uint32_t j = 0; j < graph.gates; ++j) out.gate_probabilities.push_back(builder.gate_probability(j));
  out.top = manager.keep_only(2, builder.build_top());
  for (NodeId id = 0; id < manager.size(); ++id) out.top_nodes.push_back(manager.node(id));
  out.collections = builder.collections();
  out.steps = budget.steps;
  return out;
}

void expect_same(const Built& kept, const Built& collected) {
  ASSERT_EQ(kept.gate_probabilities.size(), collected.gate_probabilities.size());
  for (std::size_t j = 0; j < kept.gate_probabilities.size(); ++j)  // the same bits
    EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.gate_probabilities[j]),
              std::bit_cast<std::uint64_t>(collected.gate_probabilities[j]))
        << "gate " << j << ": " << kept.gate_probabilities[j] << " vs " << collected.gate_probabilities[j];
  // The same diagram: the same nodes, children before parents. Their order
  // is the same unless a node that went was made again later (it then comes
  // after the nodes made before it), so the diagrams are matched node by
  // node from the root.
  ASSERT_EQ(kept.top_nodes.size(), collected.top_nodes.size());
  std::vector<NodeId> image(kept.top_nodes.size(), BddManager::kDropped);
  image[kFalse] = kFalse;
  image[kTrue] = kTrue;
  std::vector<std::pair<NodeId, NodeId>> stack{{kept.top, collected.top}};
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    ASSERT_LT(b, collected.top_nodes.size());
    if (image[a] != BddManager::kDropped) {
      ASSERT_EQ(image[a], b) << "node " << a;
      continue;
    }
    image[a] = b;
    const BddNode& x = kept.top_nodes[a];
    const BddNode& y = collected.top_nodes[b];
    ASSERT_EQ(x.var, y.var) << "node " << a;
    ASSERT_TRUE(y.lo < b && y.hi < b) << "node " << b << " before its children";
    stack.push_back({x.lo, y.lo});
    stack.push_back({x.hi, y.hi});
  }
}

constexpr BuildCollection kEveryGate{true, 1, true};

TEST(StoreCollection, KeepsASharedGateUntilItsLastReaderIsBuilt) {
  // S is read by A (built first) and by B (built after A's diagram and the
  // part of the top made from it could go); B is an input of the top too.
  // Each tree is built with a collection after every gate.
  const std::vector<Tree> trees = {
      make_tree("T",
                {gate("T", K::Or, {"A", "B"}), gate("A", K::And, {"S", "c"}), gate("B", K::And, {"S", "d", "C"}),
                 gate("C", K::Or, {"e", "f"}), gate("S", K::Or, {"a", "b"})},
                {ev("a", 0.1), ev("b", 0.2), ev("c", 0.3), ev("d", 0.4), ev("e", 0.5), ev("f", 0.6)}),
      // The shared gate deeper, read by gates on both sides of the top and
      // by a gate the top does not reach.
      make_tree(
          "T",
          {gate("T", K::And, {"A", "B"}), gate("A", K::Or, {"M", "a"}), gate("M", K::And, {"S", "b"}),
           gate("B", K::Or, {"c", "N"}), gate("N", K::Vote, {"S", "d", "e"}, 2), gate("S", K::Or, {"f", "g", "a"}),
           gate("U", K::And, {"S", "M"})},
          {ev("a", 0.11), ev("b", 0.22), ev("c", 0.33), ev("d", 0.44), ev("e", 0.55), ev("f", 0.66), ev("g", 0.77)}),
  };
  for (const Tree& tree : trees) {
    const Built kept = build_every_gate(tree, BuildCollection{});
    const Built collected = build_every_gate(tree, kEveryGate);
    EXPECT_GT(collected.collections, 2u);
    expect_same(kept, collected);
  }
}

TEST(StoreCollection, ACollectedGateIsNotBuiltAgain) {
  const Tree tree =
      make_tree("T", {gate("T", K::Or, {"A", "b"}), gate("A", K::And, {"a", "c"})}, {ev("a"), ev("b"), ev("c")});
  const CompiledTree graph = compile_tree(tree);
  const ProbabilityVector q = event_probabilities(tree.events, tree.task_time);
  BddManager manager;
  BddBuilder builder(graph, manager, &q, kEveryGate);
  const NodeId top = builder.build_top();
  EXPECT_EQ(builder.build_top(), top);   // the top is always kept
  const GraphNode a = graph.events + 1;  // A, read by the top only
  ASSERT_TRUE(graph.is_gate(a));
  EXPECT_NEAR(builder.gate_probability(1), 0.01, 1e-15);
  EXPECT_THROW(builder.build_node(a), InternalError);
  builder.ensure_built(a);  // nothing to do: it was built
}

TEST(StoreCollection, RandomTreesCollectedManyTimesGiveTheSameDiagramsAndNumbers) {
  // Many shared gates (and votes, houses, repeated inputs): a collection
  // after every gate, and one only now and then, against none.
  const RandomTreeShape shapes[] = {{10, 24, 1, 5, true}, {16, 40, 2, 6, true}, {6, 30, 0, 4, false}};
  int collected_trees = 0;
  for (const RandomTreeShape& shape : shapes) {
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
      const Tree tree = random_static_tree(seed * 7919 + static_cast<std::uint64_t>(shape.gates), shape);
      const Built kept = build_every_gate(tree, BuildCollection{});
      for (const BuildCollection& collection : {kEveryGate, BuildCollection{true, 64, false}}) {
        const Built collected = build_every_gate(tree, collection);
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " gates " << shape.gates);
        expect_same(kept, collected);
        if (collected.collections > 0) ++collected_trees;
      }
    }
  }
  EXPECT_GT(collected_trees, 150);
}

}  // namespace
}  // namespace kolve
