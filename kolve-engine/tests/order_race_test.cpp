// The race of variable orders: the diagram it keeps is the tree's function
// whichever order wins and however often the builds were cut off and
// resumed; the same tree always wins with the same order; the budgets'
// failures are the first order's.
#include <gtest/gtest.h>

#include "kolve/engine_error.hpp"
#include "kolve/order_race.hpp"
#include "kolve/variable_order.hpp"
#include "random_trees.hpp"
#include "tree_builders.hpp"

namespace kolve {
namespace {

// The tree's value under one assignment of its own events (bit i: event i).
bool tree_value(const Tree& tree, const std::string& id, std::uint64_t bits) {
  for (std::size_t i = 0; i < tree.events.size(); ++i)
    if (tree.events[i].id == id) return (bits >> i) & 1;
  for (const HouseEvent& h : tree.houses)
    if (h.id == id) return h.state;
  for (const Gate& g : tree.gates) {
    if (g.id != id) continue;
    std::size_t on = 0;
    for (const std::string& in : g.inputs) on += tree_value(tree, in, bits) ? 1 : 0;
    if (g.gate.kind == GateKind::Or) return on > 0;
    if (g.gate.kind == GateKind::Vote) return on >= g.gate.k;
    return on == g.inputs.size();
  }
  return false;
}

// The kept diagram under the same assignment: variable k is event order[k].
bool diagram_value(const OrderedDiagram& d, std::uint64_t bits) {
  const BddManager& m = *d.bdd.manager;
  NodeId n = d.bdd.root;
  while (n > kTrue) n = (bits >> d.order[m.var(n)]) & 1 ? m.hi(n) : m.lo(n);
  return n == kTrue;
}

TEST(OrderRace, TheKeptDiagramIsTheTreesFunctionWhicheverOrderWins) {
  // Allowances of a few steps: every build is cut off and resumed many times.
  const RaceSteps tiny{2, 32};
  int second_won = 0, raced_past_the_last_round = 0;
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    const Tree tree = testing::random_static_tree(seed, testing::RandomTreeShape{13, 14, 1, 5, seed % 2 == 0});
    const std::vector<std::uint32_t> first = structural_event_order(tree);
    const auto kept = race_orders(tree, first, EngineSettings{}, tiny);
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << tree.events.size()); ++bits)
      ASSERT_EQ(diagram_value(*kept, bits), tree_value(tree, tree.top, bits)) << "seed " << seed << " bits " << bits;
    second_won += kept->order != first;
    raced_past_the_last_round += kept->budget.steps > tiny.last;
    // The same tree, the same order and the same diagram.
    const auto again = race_orders(tree, first, EngineSettings{}, tiny);
    ASSERT_EQ(again->order, kept->order);
    ASSERT_EQ(again->bdd.manager->size(), kept->bdd.manager->size());
  }
  // (On random trees of this size the two orders mostly build alike, so the
  // first, tried first in each round, mostly wins.)
  EXPECT_GT(second_won, 0);
  EXPECT_GT(raced_past_the_last_round, 10) << second_won;
}

TEST(OrderRace, BudgetsFailAsTheFirstOrdersBuild) {
  const Tree tree = testing::random_static_tree(7, testing::RandomTreeShape{12, 12, 0, 5, false});
  const std::vector<std::uint32_t> first = structural_event_order(tree);
  EngineSettings steps;
  steps.max_bdd_steps = 8;
  EXPECT_THROW(race_orders(tree, first, steps, RaceSteps{2, 64}), WorkBudgetExceeded);
  EngineSettings nodes;
  nodes.max_bdd_nodes = 3;
  EXPECT_THROW(race_orders(tree, first, nodes, RaceSteps{2, 64}), NodeBudgetExceeded);
}

}  // namespace
}  // namespace kolve
