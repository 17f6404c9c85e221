// The top built on the coalesced graph, each folded gate from its group's
// inputs after the gate it is folded into: the same top diagram and, for
// every gate, the probability of the tree's own build (the same bits in
// the top's order, to rounding in an order of the gate's own).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "kolve/build.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/graph_pass_coalesce.hpp"
#include "kolve/order_race.hpp"
#include "kolve/prob.hpp"
#include "kolve/variable_order.hpp"
#include "random_trees.hpp"
#include "tree_builders.hpp"

namespace kolve {
namespace {

using testing::ev;
using testing::gate;
using testing::make_tree;
using K = GateKind;

constexpr RaceGraphs kBothCoalesced{BuildGraph::Coalesced, BuildGraph::Coalesced};

struct Built {
  std::vector<BddNode> nodes;  // the store with the top's diagram alone
  NodeId top = kFalse;
  std::vector<double> gate_probabilities;
  std::size_t own_orders = 0;
};

// Every gate built as the analysis builds them (the top first, then the
// rest in the gates' order), on the tree's graph or on its coalesced one.
Built build_every_gate(const CompiledTree& graph, const ProbabilityVector& q, bool coalesced,
                       std::uint64_t member_allowance = std::uint64_t{1} << 14, bool expand = true) {
  const CompiledTree built_on = coalesced ? coalesce_nested_gates(graph, expand) : graph;
  const FoldedGroups groups = folded_groups(graph);
  NodeBudget budget{std::uint64_t{1} << 30};
  BddManager manager(&budget);
  BddBuilder builder(built_on, manager, &q, BuildCollection{true, 1, true}, coalesced ? &groups : nullptr);
  builder.set_member_first_allowance(member_allowance);
  builder.build_top();
  for (std::uint32_t j = 0; j < graph.gates; ++j) builder.ensure_built(graph.events + j);
  Built out;
  for (std::uint32_t j = 0; j < graph.gates; ++j) out.gate_probabilities.push_back(builder.gate_probability(j));
  out.top = manager.keep_only(2, builder.build_top());
  for (NodeId id = 0; id < manager.size(); ++id) out.nodes.push_back(manager.node(id));
  out.own_orders = builder.members_in_own_order();
  return out;
}

// The same diagram, matched node by node from the root (the two stores may
// have made its nodes in another order).
void expect_same_top(const Built& a, const Built& b) {
  ASSERT_EQ(a.nodes.size(), b.nodes.size());
  std::vector<NodeId> image(a.nodes.size(), BddManager::kDropped);
  image[kFalse] = kFalse;
  image[kTrue] = kTrue;
  std::vector<std::pair<NodeId, NodeId>> stack{{a.top, b.top}};
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    stack.pop_back();
    if (image[x] != BddManager::kDropped) {
      ASSERT_EQ(image[x], y) << "node " << x;
      continue;
    }
    image[x] = y;
    ASSERT_EQ(a.nodes[x].var, b.nodes[y].var) << "node " << x;
    stack.push_back({a.nodes[x].lo, b.nodes[y].lo});
    stack.push_back({a.nodes[x].hi, b.nodes[y].hi});
  }
}

void expect_same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t j = 0; j < a.size(); ++j)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a[j]), std::bit_cast<std::uint64_t>(b[j]))
        << "gate " << j << ": " << a[j] << " vs " << b[j];
}

std::vector<GraphNode> inputs_of(const CompiledTree& g, std::uint32_t j) {
  return {g.inputs.begin() + g.first_input[j], g.inputs.begin() + g.first_input[j + 1]};
}

// T = or(A, S, x); A = or(a, B); B = or(b, C); C = and(c, D); D = and(d, e);
// S = or(f, g), used by T and C.
Tree nested_fixture() {
  std::vector<BasicEvent> events;
  for (const char* id : {"a", "b", "c", "d", "e", "f", "g", "x"}) events.push_back(ev(id, 0.05 + 0.1 * events.size()));
  return make_tree("T",
                   {gate("T", K::Or, {"A", "S", "x"}), gate("A", K::Or, {"a", "B"}), gate("B", K::Or, {"b", "C"}),
                    gate("C", K::And, {"c", "D", "S"}), gate("D", K::And, {"d", "e"}), gate("S", K::Or, {"f", "g"})},
                   events);
}

TEST(CoalescedBuild, GroupsAndExpandedInputsOfTheFixture) {
  const CompiledTree graph = compile_tree(nested_fixture());
  // A and B are folded into T, D into C; S is shared and stays whole.
  const FoldedGroups groups = folded_groups(graph);
  EXPECT_EQ(groups.first, (std::vector<std::uint32_t>{0, 2, 2, 2, 3, 3, 3}));
  EXPECT_EQ(groups.members, (std::vector<std::uint32_t>{1, 2, 4}));
  const CompiledTree expanded = coalesce_nested_gates(graph, true);
  const GraphNode a = 0, b = 1, c = 2, d = 3, e = 4, x = 7, C = 8 + 3, S = 8 + 5;
  EXPECT_EQ(inputs_of(expanded, 0), (std::vector<GraphNode>{a, b, C, S, x}));
  // A folded gate lists its own folded inputs' inputs too: no gate reads A,
  // B or D.
  EXPECT_EQ(inputs_of(expanded, 1), (std::vector<GraphNode>{a, b, C}));
  EXPECT_EQ(inputs_of(expanded, 2), (std::vector<GraphNode>{b, C}));
  EXPECT_EQ(inputs_of(expanded, 3), (std::vector<GraphNode>{c, d, e, S}));
  EXPECT_EQ(expanded_input_count(graph), expanded.inputs.size());
}

// or(e0, or(e1, or(e2, ...))) 3000 deep: expanded, each folded gate would
// list every event below it (4.5 M inputs); the race builds it on the
// coalesced graph with the folded gates' own lists instead.
TEST(CoalescedBuild, ALongChainIsNotExpanded) {
  constexpr int kDepth = 3000;
  std::vector<Gate> gates;
  std::vector<BasicEvent> events;
  for (int i = 0; i < kDepth; ++i) {
    events.push_back(ev("e" + std::to_string(i), 1e-4));
    std::vector<std::string> in{events.back().id};
    if (i + 1 < kDepth) in.push_back("G" + std::to_string(i + 1));
    gates.push_back(gate("G" + std::to_string(i), K::Or, in));
  }
  const Tree tree = make_tree("G0", gates, events);
  const CompiledTree graph = compile_tree(tree);
  EXPECT_EQ(expanded_input_count(graph), std::size_t{kDepth} * (kDepth + 1) / 2);
  const auto built =
      race_orders(tree, graph, structural_event_order(graph), EngineSettings{}, RaceSteps{}, kBothCoalesced);
  EXPECT_LE(built->graph.inputs.size(), 2 * graph.inputs.size());
  for (std::uint32_t j = 0; j < graph.gates; ++j) built->builder.ensure_built(graph.events + j);
  // G1 = or(e1 .. e2999)
  EXPECT_NEAR(built->builder.gate_probability(1), 1 - std::pow(1 - 1e-4, kDepth - 1), 1e-12);
}

TEST(CoalescedBuild, AFoldedGateHasTheProbabilityItHasBuiltInPlace) {
  const Tree tree = nested_fixture();
  const CompiledTree graph = compile_tree(tree);
  const ProbabilityVector q = event_probabilities(tree.events, tree.task_time);
  const Built plain = build_every_gate(graph, q, false);
  for (bool expand : {true, false}) {
    const Built coalesced = build_every_gate(graph, q, true, std::uint64_t{1} << 14, expand);
    expect_same_top(plain, coalesced);
    expect_same_bits(plain.gate_probabilities, coalesced.gate_probabilities);
    EXPECT_EQ(coalesced.own_orders, 0u);
  }
  // B = b or (c and d and e and (f or g)), by hand.
  const double fg = 1 - (1 - q[5]) * (1 - q[6]);
  EXPECT_NEAR(plain.gate_probabilities[2], 1 - (1 - q[1]) * (1 - q[2] * q[3] * q[4] * fg), 1e-15);
}

TEST(CoalescedBuild, RandomTreesGiveTheSameTopAndEveryGatesNumber) {
  // Many shared gates, votes, houses and repeated inputs; members built in
  // the top's order (the same bits), and with every member's build cut off
  // and raced against its own order from the first step (the same numbers;
  // where its own order wins, to rounding).
  const testing::RandomTreeShape shapes[] = {{10, 24, 1, 5, true}, {16, 40, 2, 6, true}, {6, 30, 0, 4, false}};
  std::size_t groups = 0;
  for (const testing::RandomTreeShape& shape : shapes) {
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
      const Tree tree = testing::random_static_tree(seed * 104729 + static_cast<std::uint64_t>(shape.gates), shape);
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " gates " << shape.gates);
      const CompiledTree graph = compile_tree(tree);
      const ProbabilityVector q = event_probabilities(tree.events, tree.task_time);
      const Built plain = build_every_gate(graph, q, false);
      const Built coalesced = build_every_gate(graph, q, true);
      expect_same_top(plain, coalesced);
      expect_same_bits(plain.gate_probabilities, coalesced.gate_probabilities);
      const Built raced = build_every_gate(graph, q, true, 1);
      expect_same_top(plain, raced);
      for (std::size_t j = 0; j < plain.gate_probabilities.size(); ++j)
        EXPECT_NEAR(raced.gate_probabilities[j], plain.gate_probabilities[j], 1e-12 * plain.gate_probabilities[j])
            << "gate " << j;
      groups += !folded_groups(graph).members.empty();
    }
  }
  EXPECT_GT(groups, 100u);
}

// T = and(M, v), M = and(P1 .. Pn) folded into T, Pi = or(xi, yi), in the
// order x1 .. xn y1 .. yn: M has 2^n nodes there, 2n in its own order
// (x1 y1 x2 y2 ..).
Tree pairs_tree(int n) {
  std::vector<Gate> gates{gate("T", K::And, {"M", "v"})};
  std::vector<std::string> pairs;
  std::vector<BasicEvent> xs, ys;
  for (int i = 1; i <= n; ++i) {
    pairs.push_back("P" + std::to_string(i));
    gates.push_back(gate(pairs.back(), K::Or, {"x" + std::to_string(i), "y" + std::to_string(i)}));
    xs.push_back(ev("x" + std::to_string(i), 0.01 * i));
    ys.push_back(ev("y" + std::to_string(i), 0.5 - 0.01 * i));
  }
  gates.push_back(gate("M", K::And, pairs));
  std::vector<BasicEvent> events = xs;
  events.insert(events.end(), ys.begin(), ys.end());
  events.push_back(ev("v", 0.9));
  return make_tree("T", gates, events);
}

TEST(CoalescedBuild, AMemberLargeInTheTopsOrderComesFromItsOwn) {
  constexpr int n = 16;
  const Tree tree = pairs_tree(n);
  const CompiledTree graph = compile_tree(tree);
  const ProbabilityVector q = event_probabilities(tree.events, tree.task_time);
  const Built coalesced = build_every_gate(graph, q, true);
  EXPECT_EQ(coalesced.own_orders, 1u);
  {
    // The own order's nodes are given back to the budget with its manager.
    const CompiledTree expanded = coalesce_nested_gates(graph, true);
    const FoldedGroups groups = folded_groups(graph);
    NodeBudget budget{std::uint64_t{1} << 30};
    BddManager manager(&budget);
    BddBuilder builder(expanded, manager, &q, BuildCollection{}, &groups);
    builder.build_top();
    EXPECT_EQ(builder.members_in_own_order(), 1u);
    EXPECT_EQ(budget.used, manager.size() - 2);
  }
  double m = 1;
  for (int i = 0; i < n; ++i) m *= 1 - (1 - q[i]) * (1 - q[n + i]);
  const std::uint32_t gate_m = n + 1;
  EXPECT_NEAR(coalesced.gate_probabilities[gate_m], m, 1e-12 * m);
  EXPECT_NEAR(coalesced.gate_probabilities[0], m * 0.9, 1e-12 * m);
}

// The step budget refuses a member's build as it refuses any other: with
// the budget's own limit, whether it runs out in the top's order or in the
// member's own.
TEST(CoalescedBuild, TheStepBudgetStopsAMembersRace) {
  const Tree tree = testing::random_static_tree(11, testing::RandomTreeShape{14, 30, 0, 5, false});
  const CompiledTree graph = compile_tree(tree);
  const ProbabilityVector q = event_probabilities(tree.events, tree.task_time);
  const CompiledTree expanded = coalesce_nested_gates(graph, true);
  const FoldedGroups groups = folded_groups(graph);
  ASSERT_FALSE(groups.members.empty());
  std::uint64_t whole = 0;
  {
    NodeBudget budget{std::uint64_t{1} << 30};
    BddManager manager(&budget);
    BddBuilder builder(expanded, manager, &q, BuildCollection{true}, &groups);
    builder.set_member_first_allowance(1);
    for (std::uint32_t j = 0; j < graph.gates; ++j) builder.ensure_built(graph.events + j);
    whole = budget.steps;
  }
  int refused = 0;
  for (std::uint64_t limit = 1; limit < whole; limit = limit * 3 / 2 + 1) {
    NodeBudget budget{std::uint64_t{1} << 30};
    budget.step_limit = limit;
    BddManager manager(&budget);
    BddBuilder builder(expanded, manager, &q, BuildCollection{true}, &groups);
    builder.set_member_first_allowance(1);
    try {
      for (std::uint32_t j = 0; j < graph.gates; ++j) builder.ensure_built(graph.events + j);
      ADD_FAILURE() << "built within " << limit << " of " << whole << " steps";
    } catch (const WorkBudgetExceeded& e) {
      EXPECT_EQ(e.budget, limit);
      EXPECT_EQ(budget.step_limit, limit);  // the member's allowances put back
      ++refused;
    }
  }
  EXPECT_GT(refused, 5);
}

// A build cut off inside a group (the race's rounds) resumes it: the same
// probabilities as one build without a cut.
TEST(CoalescedBuild, ABuildCutOffInsideAGroupResumesIt) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const Tree tree = testing::random_static_tree(seed * 31, testing::RandomTreeShape{12, 28, 1, 5, true});
    const CompiledTree graph = compile_tree(tree);
    const ProbabilityVector q = event_probabilities(tree.events, tree.task_time);
    const Built whole = build_every_gate(graph, q, true);
    const CompiledTree expanded = coalesce_nested_gates(graph, true);
    const FoldedGroups groups = folded_groups(graph);
    NodeBudget budget{std::uint64_t{1} << 30};
    BddManager manager(&budget);
    BddBuilder builder(expanded, manager, &q, BuildCollection{true, 1, true}, &groups);
    for (std::uint64_t allowance = 1;; allowance += 3) {
      budget.step_limit = allowance;
      try {
        builder.build_top();
        break;
      } catch (const WorkBudgetExceeded&) {
      }
    }
    budget.step_limit = ~std::uint64_t{0};
    for (std::uint32_t j = 0; j < graph.gates; ++j) builder.ensure_built(graph.events + j);
    std::vector<double> resumed;
    for (std::uint32_t j = 0; j < graph.gates; ++j) resumed.push_back(builder.gate_probability(j));
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    expect_same_bits(whole.gate_probabilities, resumed);
  }
}

// The race on the coalesced graph keeps the tree's function and every
// gate's number whichever order wins; a cancel still ends it.
TEST(CoalescedBuild, TheRaceOnTheCoalescedGraph) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const Tree tree = testing::random_static_tree(seed * 17, testing::RandomTreeShape{12, 20, 1, 5, true});
    const CompiledTree graph = compile_tree(tree);
    const std::vector<std::uint32_t> first = structural_event_order(graph);
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    for (const RaceSteps steps : {RaceSteps{2, 64}, RaceSteps{}}) {
      const auto given = race_orders(tree, graph, first, EngineSettings{}, steps);
      const auto coalesced = race_orders(tree, graph, first, EngineSettings{}, steps, kBothCoalesced);
      ASSERT_TRUE(given->q && coalesced->q);
      for (std::uint32_t j = 0; j < graph.gates; ++j) {
        given->builder.ensure_built(graph.events + j);
        coalesced->builder.ensure_built(graph.events + j);
      }
      for (std::uint32_t j = 0; j < graph.gates; ++j) {
        const double a = given->builder.gate_probability(j), b = coalesced->builder.gate_probability(j);
        EXPECT_NEAR(a, b, 1e-12 * std::max(a, b)) << "gate " << j;
      }
      if (given->order == coalesced->order)
        EXPECT_EQ(reachable_nodes(*given->bdd.manager, {given->bdd.root}).size(),
                  reachable_nodes(*coalesced->bdd.manager, {coalesced->bdd.root}).size());
    }
  }
  CancelFlag cancel{true};
  const CancelScope scope(&cancel);
  const Tree tree = pairs_tree(12);
  EXPECT_THROW(race_orders(tree, compile_tree(tree), structural_event_order(tree), EngineSettings{}, RaceSteps{2, 64},
                           kBothCoalesced),
               AnalysisCancelled);
}

}  // namespace
}  // namespace kolve
