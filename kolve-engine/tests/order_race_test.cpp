// The race of variable orders: the diagram it keeps is the tree's function
// whichever order wins and however often the builds were cut off and
// resumed; the same tree always wins with the same order, and with the same
// diagram as the race run round by round on one thread; the budgets'
// failures are the first order's; a cancelled analysis stops it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "kolve/analysis_limits.hpp"
#include "kolve/analyze.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/order_race.hpp"
#include "kolve/static_analysis.hpp"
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

// T = or(S, B): S = or(x1 .. xn), B = and(or(x1, y1) .. or(xn, yn)). With
// the smaller input first, S places every x above every y, and B's diagram
// has 2^n nodes; with the larger first, B places x1 y1 x2 y2 .. and its
// diagram has 2n. The sets are small either way: n + 1 cut sets ({xi} and
// {y1 .. yn}), n path sets ({x1 .. xn, yi}).
Tree interleaved(int n) {
  std::vector<Gate> gates{testing::gate("T", GateKind::Or, {"S", "B"})};
  std::vector<std::string> xs, pairs;
  std::vector<BasicEvent> events;
  for (int i = 1; i <= n; ++i) {
    const std::string x = "x" + std::to_string(i), y = "y" + std::to_string(i);
    xs.push_back(x);
    pairs.push_back("P" + std::to_string(i));
    gates.push_back(testing::gate(pairs.back(), GateKind::Or, {x, y}));
    events.push_back(testing::ev(x, 0.01 * i));
    events.push_back(testing::ev(y, 0.2 + 0.01 * i));
  }
  gates.push_back(testing::gate("S", GateKind::Or, xs));
  gates.push_back(testing::gate("B", GateKind::And, pairs));
  return testing::make_tree("T", gates, events);
}

TEST(OrderRace, TheKeptDiagramIsTheTreesFunctionWhicheverOrderWins) {
  // Allowances of a few steps: every build is cut off and resumed many times.
  const RaceSteps tiny{2, 32};
  {
    const Tree tree = interleaved(8);
    const std::vector<std::uint32_t> first = structural_event_order(tree);
    const auto kept = race_orders(tree, compile_tree(tree), first, EngineSettings{}, RaceSteps{2, 4096});
    EXPECT_EQ(kept->order, structural_event_order(tree, OrderRule::LargestFirst));
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << tree.events.size()); ++bits)
      ASSERT_EQ(diagram_value(*kept, bits), tree_value(tree, tree.top, bits)) << "bits " << bits;
  }
  int raced_past_the_last_round = 0;
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    const Tree tree = testing::random_static_tree(seed, testing::RandomTreeShape{13, 14, 1, 5, seed % 2 == 0});
    const std::vector<std::uint32_t> first = structural_event_order(tree);
    const auto kept = race_orders(tree, compile_tree(tree), first, EngineSettings{}, tiny);
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << tree.events.size()); ++bits)
      ASSERT_EQ(diagram_value(*kept, bits), tree_value(tree, tree.top, bits)) << "seed " << seed << " bits " << bits;
    raced_past_the_last_round += kept->budget.steps > tiny.last;
    // The same tree, the same order and the same diagram.
    const auto again = race_orders(tree, compile_tree(tree), first, EngineSettings{}, tiny);
    ASSERT_EQ(again->order, kept->order);
    ASSERT_EQ(again->bdd.manager->size(), kept->bdd.manager->size());
  }
  EXPECT_GT(raced_past_the_last_round, 10);
}

// What a race kept: its order and diagram, or the budget it failed on.
struct Kept {
  std::vector<std::uint32_t> order;
  std::size_t nodes = 0;
  std::uint64_t steps = 0;
  NodeId root = kFalse;
  std::string failure;  // "steps" or "nodes"; empty when kept
  bool operator==(const Kept&) const = default;
};

Kept kept_of(const OrderedDiagram& d) { return {d.order, d.bdd.manager->size(), d.budget.steps, d.bdd.root, ""}; }
Kept failed_on(std::string budget) {
  Kept k;
  k.failure = std::move(budget);
  return k;
}

// The race as one thread runs it: in each round smallest first, then
// largest first, each build resumed where the last one was cut off; past
// the last round the first order alive alone.
Kept one_thread_race(const Tree& tree, const CompiledTree& graph, const EngineSettings& settings, RaceSteps steps) {
  const std::uint64_t whole = settings.max_bdd_steps;
  std::vector<std::unique_ptr<OrderedDiagram>> entrants;
  std::vector<std::string> failure{""};
  entrants.push_back(
      std::make_unique<OrderedDiagram>(tree, graph, structural_event_order(graph), settings, graph.size()));
  const auto advance = [&](std::size_t i, std::uint64_t allowance) {
    if (!failure[i].empty()) return false;
    OrderedDiagram& d = *entrants[i];
    d.budget.step_limit = std::min(allowance, whole);
    try {
      d.bdd.root = d.builder.build_top();
      d.budget.step_limit = whole;
      return true;
    } catch (const WorkBudgetExceeded&) {
      if (allowance >= whole) failure[i] = "steps";
    } catch (const NodeBudgetExceeded&) {
      failure[i] = "nodes";
    }
    return false;
  };
  for (std::uint64_t allowance = steps.first;; allowance *= 2) {
    if (allowance == steps.first * 2 && failure[0].empty()) {
      std::vector<std::uint32_t> second = structural_event_order(graph, OrderRule::LargestFirst);
      if (second != entrants[0]->order) {
        entrants.push_back(std::make_unique<OrderedDiagram>(tree, graph, second, settings, 0));
        failure.emplace_back();
      }
    }
    for (std::size_t i = 0; i < entrants.size(); ++i)
      if (advance(i, allowance)) return kept_of(*entrants[i]);
    if (std::all_of(failure.begin(), failure.end(), [](const std::string& f) { return !f.empty(); }))
      return failed_on(failure[0]);
    if (allowance >= steps.last || allowance >= whole) break;
  }
  const std::size_t alive = failure[0].empty() ? 0 : 1;
  if (advance(alive, whole)) return kept_of(*entrants[alive]);
  return failed_on(failure[0].empty() ? failure[alive] : failure[0]);
}

Kept threaded_race(const Tree& tree, const CompiledTree& graph, const EngineSettings& settings, RaceSteps steps) {
  try {
    return kept_of(*race_orders(tree, graph, structural_event_order(graph), settings, steps));
  } catch (const WorkBudgetExceeded&) {
    return failed_on("steps");
  } catch (const NodeBudgetExceeded&) {
    return failed_on("nodes");
  }
}

// The two orders build on threads of their own, ahead of the rounds being
// read: the kept order, its diagram (the same node ids), its steps, and the
// failures are still those of the rounds in turn, wherever a budget stops
// one order or both; so are they where the race runs on the calling thread.
TEST(OrderRace, KeepsWhatTheRoundsInTurnKeep) {
  struct Budgets {
    std::uint64_t nodes, steps;
  };
  const EngineSettings defaults;
  const Budgets budgets[] = {
      {defaults.max_bdd_nodes, defaults.max_bdd_steps},
      {20, defaults.max_bdd_steps},
      {40, defaults.max_bdd_steps},
      {defaults.max_bdd_nodes, 30},
      {defaults.max_bdd_nodes, 60},
      {30, 45},
  };

  std::map<std::string, int> seen;
  for (const Budgets& b : budgets) {
    EngineSettings settings;
    settings.max_bdd_nodes = b.nodes;
    settings.max_bdd_steps = b.steps;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
      const Tree tree = testing::random_static_tree(seed, testing::RandomTreeShape{13, 14, 1, 5, seed % 2 == 0});
      const CompiledTree graph = compile_tree(tree);
      for (const RaceSteps steps : {RaceSteps{2, 32}, RaceSteps{8, 1024}, RaceSteps{2, 32, false}}) {
        const Kept expected = one_thread_race(tree, graph, settings, steps);
        ASSERT_EQ(threaded_race(tree, graph, settings, steps), expected)
            << "seed " << seed << " budgets " << b.nodes << "/" << b.steps;
        ++seen[!expected.failure.empty()                         ? expected.failure
               : expected.order == structural_event_order(graph) ? "smallest first"
                                                                 : "largest first"];
      }
    }
  }
  // Each way a race ends is among the cases.
  for (const char* end : {"smallest first", "largest first", "steps", "nodes"}) EXPECT_GT(seen[end], 5) << end;
}

// The analysis's cancel flag, set before the race reads its first round
// from the threads, ends it with the cancel and leaves no thread behind.
TEST(OrderRace, ACancelStopsTheRace) {
  const Tree tree = interleaved(12);
  CancelFlag cancel{true};
  const CancelScope scope(&cancel);
  EXPECT_THROW(
      race_orders(tree, compile_tree(tree), structural_event_order(tree), EngineSettings{}, RaceSteps{2, 4096}),
      AnalysisCancelled);
}

// A tree whose diagram is large in both orders: or(S, B, C) with S and B as
// in `interleaved` (2^n nodes in the first order) and C = and(or(x1, yn),
// or(x2, yn-1) .. or(xn, y1)), large in the order x1 y1 x2 y2 .. as well.
Tree large_in_both_orders(int n) {
  Tree tree = interleaved(n);
  std::vector<std::string> crossed;
  for (int i = 1; i <= n; ++i) {
    crossed.push_back("Q" + std::to_string(i));
    tree.gates.push_back(
        testing::gate(crossed.back(), GateKind::Or, {"x" + std::to_string(i), "y" + std::to_string(n + 1 - i)}));
  }
  tree.gates.push_back(testing::gate("C", GateKind::And, crossed));
  tree.gates[0].inputs.push_back("C");
  return tree;
}

// A cancel while both orders build on their threads: the race ends with
// the cancel, not with the budget the builds would reach seconds later.
TEST(OrderRace, ACancelDuringTheRoundsStopsBothThreads) {
  const Tree tree = large_in_both_orders(30);
  CancelFlag cancel{false};
  const CancelScope scope(&cancel);
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel.store(true);
  });
  EXPECT_THROW(race_orders(tree, compile_tree(tree), structural_event_order(tree), EngineSettings{}),
               AnalysisCancelled);
  canceller.join();
}

TEST(OrderRace, BudgetsFailAsTheFirstOrdersBuild) {
  const Tree tree = testing::random_static_tree(7, testing::RandomTreeShape{12, 12, 0, 5, false});
  const std::vector<std::uint32_t> first = structural_event_order(tree);
  EngineSettings steps;
  steps.max_bdd_steps = 8;
  EXPECT_THROW(race_orders(tree, compile_tree(tree), first, steps, RaceSteps{2, 64}), WorkBudgetExceeded);
  EngineSettings nodes;
  nodes.max_bdd_nodes = 3;
  EXPECT_THROW(race_orders(tree, compile_tree(tree), first, nodes, RaceSteps{2, 64}), NodeBudgetExceeded);
}

// The whole analysis where the race changes the order (2^16 nodes in the
// first, 32 in the second): the same sets in the same order and the same
// numbers as the analysis in the first order alone.
TEST(OrderRace, TheAnalysisInTheWinningOrderGivesTheFirstOrdersAnswers) {
  const Tree tree = interleaved(16);
  EngineSettings settings;
  ASSERT_EQ(race_orders(tree, compile_tree(tree), structural_event_order(tree), settings)->order,
            structural_event_order(tree, OrderRule::LargestFirst));
  const auto raced = analyze_tree_engine(tree, settings);
  const Tree ordered = with_structural_event_order(tree);
  const auto alone = analyze_static_tree_bdd_in_event_order(ordered, compile_tree(ordered), settings);
  ASSERT_TRUE(raced.has_value() && alone.has_value());
  const TreeAnalysis& a = raced.value();
  const TreeAnalysis& b = alone.value();
  EXPECT_EQ(a.min_cut_sets, b.min_cut_sets);
  EXPECT_EQ(a.min_path_sets, b.min_path_sets);
  EXPECT_EQ(a.min_cut_sets.size(), 17u);
  EXPECT_EQ(a.min_path_sets.size(), 16u);
  ASSERT_TRUE(a.quantitative && b.quantitative);
  EXPECT_NEAR(a.quantitative->top_probability, b.quantitative->top_probability,
              1e-12 * b.quantitative->top_probability);
  // Per-event rows in the events list's order on the raced road, in the
  // first order's on the other: matched by id.
  std::map<std::string, double> birnbaum;
  for (const ImportanceEntry& e : b.quantitative->birnbaum) birnbaum[e.event] = e.value;
  ASSERT_EQ(a.quantitative->birnbaum.size(), tree.events.size());
  for (std::size_t i = 0; i < tree.events.size(); ++i) {
    const ImportanceEntry& e = a.quantitative->birnbaum[i];
    EXPECT_EQ(e.event, tree.events[i].id);
    EXPECT_NEAR(e.value, birnbaum.at(e.event), 1e-12) << e.event;
  }
  std::map<std::string, double> nodes;
  for (const NodeProbability& n : b.node_probabilities) nodes[n.node_id] = n.prob;
  ASSERT_EQ(a.node_probabilities.size(), nodes.size());
  for (const NodeProbability& n : a.node_probabilities)
    EXPECT_NEAR(n.prob, nodes.at(n.node_id), 1e-12 * nodes.at(n.node_id)) << n.node_id;
}

}  // namespace
}  // namespace kolve
