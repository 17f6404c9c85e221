// The passes over the compiled graph, each on its own: what each rewrites on
// a small fixture where it fires, and on random trees that every gate keeps
// its Boolean function under every assignment of the events (so the tree
// keeps its cut and path sets and its numbers, whatever reads the graph).
#include <gtest/gtest.h>

#include "kolve/build.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/graph_pass_coalesce.hpp"
#include "kolve/graph_pass_normalise.hpp"
#include "kolve/mcs.hpp"
#include "random_trees.hpp"
#include "tree_builders.hpp"

namespace kolve {
namespace {

using testing::ev;
using testing::gate;
using testing::make_tree;
using K = GateKind;

std::vector<BasicEvent> events_named(const std::vector<std::string>& ids) {
  std::vector<BasicEvent> out;
  for (const std::string& id : ids) out.push_back(ev(id, 0.01));
  return out;
}

// The value of every node of the graph under one assignment of its events.
bool value(const CompiledTree& g, GraphNode n, std::uint64_t bits) {
  if (n == kGraphTrue) return true;
  if (n == kGraphFalse) return false;
  if (!g.is_gate(n)) return (bits >> n) & 1;
  const std::uint32_t j = g.gate_of(n);
  std::uint32_t on = 0;
  const std::uint32_t inputs = g.first_input[j + 1] - g.first_input[j];
  for (std::uint32_t i = g.first_input[j]; i < g.first_input[j + 1]; ++i) on += value(g, g.inputs[i], bits) ? 1 : 0;
  switch (g.kind[j]) {
    case K::Or: return on > 0;
    case K::Vote: return on >= g.k[j];
    default: return on == inputs;
  }
}

// Every gate's function the same in both graphs, under every assignment.
void expect_same_functions(const CompiledTree& before, const CompiledTree& after, const std::string& what) {
  ASSERT_EQ(before.events, after.events);
  ASSERT_EQ(before.gates, after.gates);
  ASSERT_EQ(before.top, after.top);
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << before.events); ++bits)
    for (std::uint32_t j = 0; j < before.gates; ++j)
      ASSERT_EQ(value(before, before.events + j, bits), value(after, after.events + j, bits))
          << what << ": gate " << j << ", assignment " << bits;
}

std::vector<GraphNode> inputs_of(const CompiledTree& g, std::uint32_t j) {
  return {g.inputs.begin() + g.first_input[j], g.inputs.begin() + g.first_input[j + 1]};
}

TEST(GraphPasses, NormalisationOfEachForm) {
  // Events a = 0, b = 1, c = 2; gates from 3 on in the order listed.
  const Tree tree = make_tree(
      "T",
      {gate("T", K::Or, {"I", "V1", "Vn", "Vh", "P", "C", "off"}), gate("I", K::Inhibit, {"a", "b"}),
       gate("V1", K::Vote, {"a", "b", "c"}, 1), gate("Vn", K::Vote, {"a", "b", "c"}, 3),
       gate("Vh", K::Vote, {"a", "on", "b", "c"}, 3), gate("P", K::And, {"c", "on"}), gate("C", K::And, {"a", "off"})},
      events_named({"a", "b", "c"}), {{"on", true}, {"off", false}});
  const CompiledTree before = compile_tree(tree);
  const CompiledTree g = normalise_gates(before);
  expect_same_functions(before, g, "normalised");
  // The top: the constant false C and the house "off" dropped, P (an and of
  // c alone once "on" is dropped) read as c itself.
  EXPECT_EQ(inputs_of(g, 0), (std::vector<GraphNode>{4, 5, 6, 7, 2}));
  EXPECT_EQ(g.kind[1], K::And);
  EXPECT_EQ(g.kind[2], K::Or);
  EXPECT_EQ(g.kind[3], K::And);
  // 3 of (a, true, b, c) is 2 of (a, b, c): a vote still.
  EXPECT_EQ(g.kind[4], K::Vote);
  EXPECT_EQ(g.k[4], 2u);
  EXPECT_EQ(inputs_of(g, 4), (std::vector<GraphNode>{0, 1, 2}));
  EXPECT_EQ(inputs_of(g, 5), (std::vector<GraphNode>{2}));
  // A constant gate: an or of nothing (false).
  EXPECT_EQ(g.kind[6], K::Or);
  EXPECT_TRUE(inputs_of(g, 6).empty());
}

TEST(GraphPasses, CoalescingOfNestedGatesOfOneType) {
  // T = or(A, S, x); A = or(a, B); B = or(b, C); C = and(c, D); D = and(d, e):
  // A and B fold into T, D into C (and under and), C stays (an and under an
  // or); S = or(f, g) is used twice (by T and by C) and stays whole.
  const Tree tree =
      make_tree("T",
                {gate("T", K::Or, {"A", "S", "x"}), gate("A", K::Or, {"a", "B"}), gate("B", K::Or, {"b", "C"}),
                 gate("C", K::And, {"c", "D", "S"}), gate("D", K::And, {"d", "e"}), gate("S", K::Or, {"f", "g"})},
                events_named({"a", "b", "c", "d", "e", "f", "g", "x"}));
  const CompiledTree before = compile_tree(tree);
  EXPECT_EQ(coalesced_gates(before), (std::vector<bool>{false, true, true, false, true, false}));
  const CompiledTree g = coalesce_nested_gates(before);
  expect_same_functions(before, g, "coalesced");
  const GraphNode a = 0, b = 1, c = 2, d = 3, e = 4, x = 7, C = 8 + 3, S = 8 + 5;
  EXPECT_EQ(inputs_of(g, 0), (std::vector<GraphNode>{a, b, C, S, x}));
  EXPECT_EQ(inputs_of(g, 3), (std::vector<GraphNode>{c, d, e, S}));
  // A folded gate keeps its own list, for its own diagram.
  EXPECT_EQ(inputs_of(g, 1), inputs_of(before, 1));
  EXPECT_EQ(inputs_of(g, 4), inputs_of(before, 4));
}

TEST(GraphPasses, ALongChainCoalescesIntoOneGate) {
  // or(e0, or(e1, or(e2, ...))) 3000 deep: one or of every event at the top,
  // each input of the tree listed at most twice in all.
  constexpr int kDepth = 3000;
  std::vector<Gate> gates;
  std::vector<std::string> ids;
  for (int i = 0; i < kDepth; ++i) {
    ids.push_back("e" + std::to_string(i));
    std::vector<std::string> in{ids.back()};
    if (i + 1 < kDepth) in.push_back("G" + std::to_string(i + 1));
    gates.push_back(gate("G" + std::to_string(i), K::Or, in));
  }
  const CompiledTree before = compile_tree(make_tree("G0", gates, events_named(ids)));
  const CompiledTree g = coalesce_nested_gates(normalise_gates(before));
  std::vector<GraphNode> all(kDepth);
  for (int i = 0; i < kDepth; ++i) all[i] = static_cast<GraphNode>(i);
  EXPECT_EQ(inputs_of(g, 0), all);
  EXPECT_LE(g.inputs.size(), 2 * before.inputs.size());
}

TEST(GraphPasses, RandomTreesKeepEveryGatesFunction) {
  int normalised = 0, coalesced = 0;
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    const Tree tree = testing::random_static_tree(seed, testing::RandomTreeShape{8, 9, 2, 4, seed % 2 == 0});
    const CompiledTree before = compile_tree(tree);
    const CompiledTree n = normalise_gates(before);
    const CompiledTree c = coalesce_nested_gates(before);
    const CompiledTree both = coalesce_nested_gates(n);
    const std::string at = "seed " + std::to_string(seed);
    expect_same_functions(before, n, at + " normalised");
    expect_same_functions(before, c, at + " coalesced");
    expect_same_functions(before, both, at + " normalised and coalesced");
    normalised += n.inputs != before.inputs || n.kind != before.kind;
    coalesced += both.inputs != n.inputs;
  }
  // The passes fire on the random trees, not only on the fixtures.
  EXPECT_GT(normalised, 100);
  EXPECT_GT(coalesced, 50);
}

}  // namespace
}  // namespace kolve
