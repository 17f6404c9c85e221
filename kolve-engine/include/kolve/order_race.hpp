// The top's diagram in the best of several variable orders, found by
// building them side by side with a growing step allowance.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kolve/analyze.hpp"
#include "kolve/bdd.hpp"
#include "kolve/build.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/model.hpp"
#include "kolve/prob.hpp"

namespace kolve {

// The graph a diagram is built on: the tree's own, or coalesced with its
// folded gates expanded (coalesce_nested_gates; each from its own inputs
// where the expanded lists would be more than twice the tree's), each group
// built right after the gate it is folded into (BddBuilder). Both give every gate the
// same diagram; the coalesced one builds the top without the diagrams of the
// gates folded into larger ones.
enum class BuildGraph : std::uint8_t { AsGiven, Coalesced };

// The tree in one order, with its diagrams (the top's and every gate's
// below it) built in a manager of its own. Not movable: the builder refers
// to the graph and the manager, and the manager to the budget.
struct OrderedDiagram {
  // size_hint: the manager's first tables (BddManager), by default the
  // tree's nodes.
  OrderedDiagram(const Tree& tree, const CompiledTree& graph, std::vector<std::uint32_t> order,
                 const EngineSettings& settings, std::size_t size_hint, BuildGraph shape = BuildGraph::AsGiven);
  OrderedDiagram(const OrderedDiagram&) = delete;
  OrderedDiagram& operator=(const OrderedDiagram&) = delete;

  std::vector<std::uint32_t> order;    // event order[k] of the tree is variable k
  Tree tree;                           // the tree with its events in that order
  CompiledTree graph;                  // its graph, renumbered the same way (and coalesced)
  FoldedGroups groups;                 // where coalesced, the groups of its folded gates
  NodeBudget budget;                   // the analysis's budget, for this order alone
  Bdd bdd;                             // root valid once built
  std::optional<ProbabilityVector> q;  // the events' probabilities, where every event has one
  BddBuilder builder;                  // reads the gates' probabilities, collects the store
};

// The two orders of variable_order.hpp raced, smallest first and largest
// first: in rounds of step allowances 2^14, 2^15, ... up to 2^20 (`steps`)
// (and never past the settings' step budget), each order's build resumes
// round after round (what it built stays memoised), and the first to finish
// wins, smallest first read first within a round, so the same tree always
// wins with the same order. Each order's rounds run on a thread of its own,
// without waiting for the other's: the race takes about the time of the
// order that wins, and which one wins, with which diagram, is what the
// rounds run in turn on one thread give (the threads only decide how soon
// each round's outcome is known). A tree that the first order builds
// within 2^15 steps makes no other order's diagram and starts no thread.
// Where none finishes within the last round, the first order still alive
// continues alone with the whole budget (its thread goes on at once; the
// other stops once its last round is read). (The rest of the analysis, the sets and the numbers, costs
// about what the build did, so the order that builds fastest is the one
// kept.) An order that passes the node or step budget drops out; when all
// do, the first order's failure is thrown. The analysis's cancel flag (of
// the calling thread) stops both threads. `first_order` is the first order,
// structural_event_order(graph).
struct RaceSteps {
  std::uint64_t first = std::uint64_t{1} << 14;  // the first round's allowance
  std::uint64_t last = std::uint64_t{1} << 20;   // the last round's
  // Each order on a thread of its own; false (or a machine of one core):
  // both in turn on the calling thread, with the same outcome.
  bool on_threads = true;
};
// `graphs`: the graph each order's diagram is built on; the orders are the
// tree's graph's either way.
struct RaceGraphs {
  BuildGraph first = BuildGraph::AsGiven;   // smallest first's
  BuildGraph second = BuildGraph::AsGiven;  // largest first's
};
std::unique_ptr<OrderedDiagram> race_orders(const Tree& tree, const CompiledTree& graph,
                                            std::vector<std::uint32_t> first_order, const EngineSettings& settings,
                                            RaceSteps steps = {}, RaceGraphs graphs = {});

}  // namespace kolve
